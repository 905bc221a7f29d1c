// The preferences live in the page's IndexedDB (/prefs, synced after each save): what is kept
// there must still be there after a reload, and the game must find it.
import assert from "node:assert/strict";
import { gameTest, sleep } from "./game_page.mjs";

const PREFERENCES = "/prefs/preferences.json";
const readPreferences = `(() => { try { return FS.readFile("${PREFERENCES}", { encoding: "utf8" }); }
                                  catch (e) { return null; } })()`;

async function reload(game) {
    game.lines.length = 0;
    await game.page.reload();
    await game.waitForFirstFrame();
    await sleep(700);
}

gameTest("a preferences file kept in IndexedDB is there after a reload", async (game) => {
    await game.goto({ seed: 1 });
    await game.waitForFirstFrame();
    const kept = JSON.stringify({ "kept across a reload": 7 });
    // Written and copied to IndexedDB the way the game's own saves are.
    await game.page.evaluate(([file, text]) => new Promise((resolve, reject) => {
        FS.writeFile(file, text);
        FS.syncfs(false, (error) => (error ? reject(error) : resolve()));
    }), [PREFERENCES, kept]);
    await reload(game);
    assert.equal(await game.page.evaluate(readPreferences), kept);
    assert.ok(!game.lines.some((l) => /preferences/i.test(l) && /could not|unreadable/i.test(l)),
              `the game had trouble with the kept file:\n${game.lines.join("\n")}`);
});

// The one preference the game reads is "Consent" (it only asks whether the key is there):
// without it every ad request carries the extra npa=1, with it none does.
gameTest("a Consent kept in IndexedDB reaches the game after a reload", async (game, step) => {
    const bannerLoad = /"ev":"ad","kind":"banner","op":"load"/;
    await step("a first visit has no preferences, and the banner asks for npa=1", async () => {
        await game.goto({ trace: true });
        const line = await game.waitForLine(bannerLoad);
        assert.match(line, /"extras":\{"npa":"1"\}/);
        assert.equal(await game.page.evaluate(readPreferences), null);
    });
    await step("after Consent is stored and the page reloaded, the request has no extras", async () => {
        await game.page.evaluate((file) => new Promise((resolve, reject) => {
            FS.writeFile(file, JSON.stringify({ Consent: "" }));
            FS.syncfs(false, (error) => (error ? reject(error) : resolve()));
        }), PREFERENCES);
        game.lines.length = 0;
        await game.page.reload();
        const line = await game.waitForLine(bannerLoad);
        assert.match(line, /"extras":\{\}/);
    });
});
