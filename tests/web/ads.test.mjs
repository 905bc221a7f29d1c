// A player's page fills no ad: nothing is drawn over the menu. ?test-ads fills them with the test
// ads, whose banner strip sits at the bottom of the canvas.
import assert from "node:assert/strict";
import { CANVAS_HEIGHT, CANVAS_WIDTH, gameTest } from "./game_page.mjs";

// The test banner: 320 x 50 canvas pixels at the bottom centre, a pale strip.
// Left of its label, on the strip itself.
const bannerMiddle = [CANVAS_WIDTH / 2 - 130, CANVAS_HEIGHT - 25];
const strip = ([r, g, b]) => r > 225 && g > 225 && b > 195 && b < 235 && r - b > 10;

/** Waits for the trace line of the banner's answer ("loaded" or "failed"). */
function bannerAnswer(game) {
    return game.waitForLine(/"ev":"ad".*"kind":"banner".*"op":"(loaded|failed)"/, 15000);
}

gameTest("the page fills no ad: no banner strip comes over the menu", async (game) => {
    await game.goto({ seed: 1, trace: true });
    await game.waitForFirstFrame();
    const answer = await bannerAnswer(game);
    assert.match(answer, /"op":"failed"/, `the banner got an ad: ${answer}`);
    // A frame or two after the answer, the strip would be there if it ever came.
    const picture = await game.shotWhen((p) => p.share(bannerMiddle, 15, strip) > 0.5, 1500);
    const share = picture.share(bannerMiddle, 15, strip);
    assert.ok(share < 0.05, `${share.toFixed(3)} of the banner's place is the test strip`);
});

gameTest("?test-ads fills the banner with the test strip", async (game) => {
    await game.goto({ seed: 1, trace: true, testAds: true });
    await game.waitForFirstFrame();
    const answer = await bannerAnswer(game);
    assert.match(answer, /"op":"loaded"/, `the banner got no test ad: ${answer}`);
    const picture = await game.shotWhen((p) => p.share(bannerMiddle, 15, strip) > 0.5);
    const share = picture.share(bannerMiddle, 15, strip);
    assert.ok(share > 0.5, `only ${share.toFixed(3)} of the banner's place is the test strip`);
});
