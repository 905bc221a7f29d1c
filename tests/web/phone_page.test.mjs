// The page as a phone has it: the back button, no quit button, the picture that asks for
// landscape, a page away from sight or focus, a lost drawing context, and a long press on the
// loading screen.
import assert from "node:assert/strict";
import { colours, gameTest, likeness, sleep, widgetCentre } from "./game_page.mjs";

const yes = widgetCentre("main nemu", "yes button");
const promptShown = (p) => p.share(yes, 60, colours.green) > 0.3;

gameTest("the browser's back button is the game's back key, and the page stays", async (game, step) => {
    await game.goto({ seed: 1 });
    await game.waitForFirstFrame();
    await sleep(1000);
    const address = game.page.url();

    await step("after a tap, back shows the exit prompt instead of leaving", async () => {
        await game.click([960, 1000]); // the bottom of the menu, on nothing that answers
        await sleep(300);
        assert.ok(!promptShown(await game.shot()), "a prompt showed before the back button");
        await game.page.goBack();
        const picture = await game.shotWhen(promptShown);
        assert.ok(promptShown(picture), "no exit prompt after the back button");
        assert.equal(game.page.url(), address, "the page was left");
    });

    await step("No keeps the game, and back works again after the next tap", async () => {
        await game.click(widgetCentre("main nemu", "no button"));
        await game.shotWhen((p) => !promptShown(p));
        await game.page.goBack();
        assert.ok(promptShown(await game.shotWhen(promptShown)), "no prompt the second time");
        assert.equal(game.page.url(), address, "the page was left the second time");
    });
});

gameTest("the web menu has no quit button", async (game) => {
    await game.goto({ seed: 1 });
    await game.waitForFirstFrame();
    await sleep(1000);
    const picture = await game.shot();
    const quit = picture.share(widgetCentre("main nemu", "quit button"), 70, colours.red);
    assert.ok(quit < 0.02, `red where the quit button would be: ${quit.toFixed(3)}`);
    const letters = picture.share(widgetCentre("main nemu", "letters button"), 70, colours.red);
    assert.ok(letters >= 0.3, `the menu itself is not drawn: ${letters.toFixed(3)}`);
});

gameTest("held upright the page asks to be turned sideways", async (game, step) => {
    await game.goto({ seed: 1 });
    await game.waitForFirstFrame();
    const turn = game.page.locator("#turn-sideways");
    for (const [viewport, upright] of [[{ width: 390, height: 844 }, true],
                                       [{ width: 844, height: 390 }, false],
                                       [{ width: 768, height: 1024 }, true]]) {
        const size = `${viewport.width} x ${viewport.height}`;
        await step(`${size}: ${upright ? "the picture shows" : "the game shows"}`, async () => {
            await game.page.setViewportSize(viewport);
            await sleep(300);
            assert.equal(await turn.isVisible(), upright);
            if (!upright) return;
            assert.match(await turn.innerText(), /turn me sideways/i);
            const box = await turn.boundingBox();
            assert.ok(box.width >= viewport.width - 1 && box.height >= viewport.height - 1,
                      `the picture covers only ${JSON.stringify(box)}`);
        });
    }
});

gameTest("full screen, the page asks the browser to keep landscape", async (game, step) => {
    // What the page asks of the screen's orientation, kept instead of done.
    await game.page.addInitScript(() => {
        window.zibbleLocks = [];
        screen.orientation.lock = (orientation) => {
            window.zibbleLocks.push(orientation);
            return Promise.resolve();
        };
    });
    await game.goto({ seed: 1 });
    await game.waitForFirstFrame();
    const locks = () => game.page.evaluate(() => window.zibbleLocks);

    await step("in a plain tab it asks nothing", async () => {
        assert.deepEqual(await locks(), []);
    });
    await step("gone full screen it asks for landscape", async () => {
        await game.page.evaluate(() => document.documentElement.requestFullscreen());
        for (let i = 0; i < 50 && (await locks()).length === 0; ++i) await sleep(50);
        assert.deepEqual(await locks(), ["landscape"]);
    });
});

/** Makes the page hidden or visible again as a phone's switch to another app does. */
async function setHidden(game, hidden) {
    await game.page.evaluate((h) => {
        Object.defineProperty(document, "hidden", { configurable: true, get: () => h });
        Object.defineProperty(document, "visibilityState", {
            configurable: true, get: () => (h ? "hidden" : "visible"),
        });
        document.dispatchEvent(new Event("visibilitychange"));
    }, hidden);
}

const focusLine = (on) => new RegExp(`"ev":"focus","on":${on}`);
const gameTime = (line) => JSON.parse(line).t;

for (const [how, leave, come] of [
    ["hidden", (g) => setHidden(g, true), (g) => setHidden(g, false)],
    ["without the focus", (g) => g.page.evaluate(() => window.dispatchEvent(new Event("blur"))),
     (g) => g.page.evaluate(() => window.dispatchEvent(new Event("focus")))],
]) {
    gameTest(`a page ${how} holds its sound and its clock until it is back`, async (game, step) => {
        await game.goto({ seed: 1, trace: true });
        await game.waitForFirstFrame();
        await game.click([960, 1000]); // a gesture: the sound starts
        const sound = () => game.peek("Module.SDL2 && Module.SDL2.audioContext.state");
        for (let i = 0; i < 50 && (await sound()) !== "running"; ++i) await sleep(100);
        assert.equal(await sound(), "running");

        let off;
        await step("away: the game hears the focus go and the sound stops", async () => {
            const from = game.lines.length;
            await leave(game);
            off = await game.waitForLine(focusLine(false), 5000, from);
            for (let i = 0; i < 20 && (await sound()) !== "suspended"; ++i) await sleep(50);
            assert.equal(await sound(), "suspended");
        });

        await step("back: the focus and the sound return, and no game time passed", async () => {
            await sleep(1500);
            const from = game.lines.length;
            await come(game);
            const on = await game.waitForLine(focusLine(true), 5000, from);
            const away = gameTime(on) - gameTime(off);
            assert.ok(away < 0.3, `the game's clock ran on for ${away} s while the page was away`);
            for (let i = 0; i < 20 && (await sound()) !== "running"; ++i) await sleep(50);
            assert.equal(await sound(), "running");
        });
    });
}

gameTest("a lost drawing context comes back without a reload", async (game, step) => {
    await game.goto({ seed: 1 });
    await game.waitForFirstFrame();
    await sleep(1000);
    const before = await game.shot();
    await game.page.evaluate(() => {
        window.zibbleTestLoss = GLctx.getExtension("WEBGL_lose_context");
        window.zibbleTestLoss.loseContext();
    });
    await sleep(500);

    await step("restored, the menu is drawn again as before", async () => {
        const from = game.lines.length;
        await game.page.evaluate(() => window.zibbleTestLoss.restoreContext());
        await game.waitForLine(/drawing context came back/, 5000, from);
        const after = await game.shotWhen((p) => likeness(before, p) > 0.9);
        const alike = likeness(before, after);
        assert.ok(alike > 0.9, `the menu after the loss is alike the one before at ${alike.toFixed(3)}`);
        assert.ok(!(await game.peek("GLctx.isContextLost()")), "the context is still lost");
    });

    await step("and the game still answers the back key", async () => {
        await game.page.keyboard.press("Escape");
        assert.ok(promptShown(await game.shotWhen(promptShown)), "no prompt after the loss");
    });
});

gameTest("a long press on the loading screen selects no text", async (game) => {
    // The packed assets never arrive, so the loading screen stays.
    await game.page.route((url) => url.pathname.endsWith("/zibble.data"), () => {});
    await game.goto({ seed: 1 });
    const status = game.page.locator("#status");
    await status.waitFor({ state: "visible" });
    await status.click({ clickCount: 3 }); // what a long press does to text: select it
    const box = await status.boundingBox();
    await game.page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    const selected = await game.page.evaluate(() => String(getSelection()));
    assert.equal(selected, "", "text was selected");
});
