// Keys in the page: Tab brings the highlight onto the exit prompt that Escape shows, and Enter
// answers it, as in the window.
import assert from "node:assert/strict";
import { gameTest, sleep, widgetCentre } from "./game_page.mjs";

const yes = widgetCentre("main nemu", "yes button");
const no = widgetCentre("main nemu", "no button");
const middle = [(yes[0] + no[0]) / 2, (yes[1] + no[1]) / 2];
const half = Math.abs(no[0] - yes[0]) / 2 + 200;
// The ring's yellow.
const ring = ([r, g, b]) => r > 225 && g > 170 && g < 235 && b < 90;

gameTest("Tab and Enter answer the exit prompt in the page", async (game, step) => {
    await game.goto({ seed: 1, trace: true });
    await game.waitForFirstFrame();

    const prompt = /"ev":"active","obj":"exit prompt","on":true/;
    await game.page.keyboard.press("Escape");
    await game.waitForLine(prompt);
    await sleep(1500); // the prompt settled: only the ring changes the picture now
    const before = (await game.shot()).share(middle, half, ring);

    await step("Tab draws the ring on the prompt", async () => {
        await game.page.keyboard.press("Tab");
        const picture = await game.shotWhen((p) => p.share(middle, half, ring) > before + 0.005);
        const after = picture.share(middle, half, ring);
        assert.ok(after > before + 0.005, `the ring's share ${after} against ${before} before Tab`);
    });

    await step("Enter answers it", async () => {
        const from = game.lines.length;
        await game.page.keyboard.press("Enter");
        const click = await game.waitForLine(/"ev":"click","obj":"(yes|no) button"/, 5000, from);
        assert.ok(click, "no button of the prompt was pressed");
        await game.waitForLine(/"ev":"active","obj":"exit prompt","on":false/, 5000, from);
    });
});
