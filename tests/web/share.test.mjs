// The share button of a main menu loaded after the start: each share ends and the next press
// shares again, whether the page keeps its focus or loses it and gets it back.
import assert from "node:assert/strict";
import { gameTest, sleep, widgetCentre } from "./game_page.mjs";

const share = widgetCentre("main nemu", "share button");
const SHARE_LINE = /"ev":"android","call":"[^"]*\.startActivity"/;
const isShare = (line) => SHARE_LINE.test(line);

gameTest("the share button of a main menu loaded again shares at every press after a share", async (game, step) => {
    await game.goto({ seed: 1, trace: true, storeHost: "store.example.invalid" });
    await game.waitForFirstFrame();
    await sleep(500);
    const shares = () => game.lines.filter(isShare).length;
    const focus = (kind) => game.page.evaluate((k) => window.dispatchEvent(new Event(k)), kind);

    await step("the category menu, then the back key's yes, load the main menu again", async () => {
        let from = game.lines.length;
        await game.click(widgetCentre("main nemu", "category menu button"));
        await game.waitForLine(/"ev":"scene","name":"scroller main menu"/, 5000, from);
        await sleep(300);
        from = game.lines.length;
        await game.page.keyboard.press("Escape");
        await sleep(300);
        await game.click(widgetCentre("main nemu", "yes button"));
        await game.waitForLine(/"ev":"scene","name":"main nemu"/, 5000, from);
        await sleep(500);
    });

    await step("a share, and after 2 s with the focus kept another", async () => {
        await game.click(share);
        await game.waitForLine(SHARE_LINE, 5000);
        assert.equal(shares(), 1);
        await sleep(3000);
        // Each share's mail link waits behind the grown-up gate, which Escape closes unopened.
        await game.page.keyboard.press("Escape");
        await sleep(300);
        await game.click(share);
        await sleep(500);
        assert.equal(shares(), 2, "the press after the wait was ignored");
        await game.page.keyboard.press("Escape");
        await sleep(300);
    });

    await step("while the page is away the press waits; back, the next one shares", async () => {
        await focus("blur");
        await sleep(2500); // past the 2 s a share lasts when nothing takes the focus
        await game.click(share);
        await sleep(500);
        assert.equal(shares(), 2, "a press while the page was away shared");
        await focus("focus");
        await sleep(300);
        await game.click(share);
        await sleep(500);
        assert.equal(shares(), 3, "the press after the focus came back was ignored");
    });
});
