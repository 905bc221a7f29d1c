// Start-up order: the page reports the first frame of the start scene once it is on screen, after
// the navigation and with the loading cover gone, on a first visit and after a reload. How long
// that takes is a figure of the machine: bench/web-first-frame measures it.
import assert from "node:assert/strict";
import { test } from "node:test";
import { withGame } from "./game_page.mjs";

async function navigationAndFirstFrame(game) {
    const firstFrame = await game.waitForFirstFrame();
    const navigation = (await game.page.evaluate(() => performance.timeOrigin)) / 1000;
    return { navigation, firstFrame };
}

test("the first frame of the start scene is reported after the navigation, the cover gone", { timeout: 240000 }, async (t) => {
    await withGame(async (game) => {
        await game.goto();
        const cold = await navigationAndFirstFrame(game);
        assert.ok(cold.firstFrame > cold.navigation, "a first frame came before its navigation");
        game.lines.length = 0;
        await game.page.reload();
        const warm = await navigationAndFirstFrame(game);
        assert.ok(warm.firstFrame > warm.navigation, "a first frame came before the reload's navigation");
        t.diagnostic(`first frame ${(cold.firstFrame - cold.navigation).toFixed(3)} s after a ` +
                     `first navigation, ${(warm.firstFrame - warm.navigation).toFixed(3)} s ` +
                     `after a reload (not held to a budget here)`);
    });
});
