// Start-up time of the page: from the navigation to the first frame of the start scene on
// screen, as the game itself reports it ("first-frame <unix seconds>" on the console). Run it with
// bench/web-first-frame; it fails when the best first visit is over the budget.
import assert from "node:assert/strict";
import { test } from "node:test";
import { withGame } from "../tests/web/game_page.mjs";

const BUDGET_SECONDS = Number(process.env.ZIBBLE_FIRST_FRAME_BUDGET ?? 1.5);

async function secondsToFirstFrame(game) {
    const firstFrame = await game.waitForFirstFrame();
    const navigation = (await game.page.evaluate(() => performance.timeOrigin)) / 1000;
    return firstFrame - navigation;
}

// Each try is a first visit (a fresh browser profile, nothing cached); the best of them is held
// to the budget, so that one stall of a busy machine does not count as a slow game.
const TRIES = 3;

test(`the first frame comes within ${BUDGET_SECONDS} s of navigation`, { timeout: 240000 }, async (t) => {
    const cold = [];
    let warm = 0;
    for (let i = 0; i < TRIES; ++i) {
        await withGame(async (game) => {
            await game.goto();
            cold.push(await secondsToFirstFrame(game));
            if (i > 0) return;
            game.lines.length = 0;
            await game.page.reload();
            warm = await secondsToFirstFrame(game);
        });
    }
    t.diagnostic(`first frame ${cold.map((s) => s.toFixed(3)).join(", ")} s after a first ` +
                 `navigation, ${warm.toFixed(3)} s after a reload`);
    const best = Math.min(...cold);
    assert.ok(best <= BUDGET_SECONDS, `the first frame came ${best.toFixed(3)} s after the navigation at best`);
});
