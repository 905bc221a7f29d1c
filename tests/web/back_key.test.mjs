// Escape is the back key: on the menu it asks whether to leave, and No keeps the menu.
import assert from "node:assert/strict";
import { colours, gameTest, likeness, sleep, widgetCentre } from "./game_page.mjs";

const white = ([r, g, b]) => r > 235 && g > 235 && b > 235;
const yes = widgetCentre("main nemu", "yes button");
const no = widgetCentre("main nemu", "no button");
// On the question's text, right of its middle: the menu has a white cloud behind the middle.
const [questionX, questionY] = widgetCentre("main nemu", "exit question");
const question = [questionX + 340, questionY];

function promptParts(picture) {
    return {
        yes: picture.share(yes, 60, colours.green),
        no: picture.share(no, 60, colours.red),
        question: picture.share(question, 60, white),
    };
}

gameTest("the back key on the menu asks before leaving, and No keeps the menu", async (game, step) => {
    await game.goto({ seed: 1 });
    await game.waitForFirstFrame();
    await sleep(1500); // settled: nothing but the prompt changes the picture now
    const before = await game.shot();
    const shown = (p) => promptParts(p).yes > 0.3;

    await step("before the key there is no prompt", () => {
        const parts = promptParts(before);
        assert.ok(parts.yes < 0.01 && parts.no < 0.05 && parts.question < 0.01,
                  `the prompt's parts on the menu: ${JSON.stringify(parts)}`);
    });

    await step("Escape shows the prompt over a darkened menu", async () => {
        await game.page.keyboard.press("Escape");
        const prompt = await game.shotWhen(shown);
        const parts = promptParts(prompt);
        assert.ok(parts.yes > 0.3 && parts.no > 0.3, `the yes and no buttons: ${JSON.stringify(parts)}`);
        assert.ok(parts.question > 0.1, `the question's white text: ${JSON.stringify(parts)}`);
        const alike = likeness(before, prompt);
        assert.ok(alike < 0.3, `the menu behind is not darkened: alike the menu at ${alike.toFixed(3)}`);
    });

    await step("No hides it and the menu is as before", async () => {
        assert.ok(shown(await game.shot()), "there is no prompt to answer");
        await game.click(no);
        const after = await game.shotWhen((p) => !shown(p) && likeness(before, p) > 0.95);
        const parts = promptParts(after);
        assert.ok(parts.yes < 0.01, `the prompt stays: ${JSON.stringify(parts)}`);
        const alike = likeness(before, after);
        assert.ok(alike > 0.95, `the menu is alike itself before the key at only ${alike.toFixed(3)}`);
    });
});
