// The browser keeps sound off until the player first touches, clicks or presses something; the
// game's sound must then start at that first gesture, whichever kind it is.
import assert from "node:assert/strict";
import { gameTest, letterbox, sleep, widgetCentre } from "./game_page.mjs";

const SOUND_STATE = "Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'no sound'";

/** A page point on the bar above the canvas: a gesture there presses nothing in the game. */
function onTheBar(game) {
    const viewport = game.viewport();
    return [viewport.width / 2, letterbox(viewport).y / 2];
}

const gestures = [
    ["a click", (game) => game.page.mouse.click(...onTheBar(game))],
    ["a key", (game) => game.page.keyboard.press("a")],
    ["a tap", async (game) => {
        const cdp = await game.context.newCDPSession(game.page);
        const [x, y] = onTheBar(game);
        await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y, id: 1 }] });
        await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
        await cdp.detach();
    }],
];

for (const [name, gesture] of gestures)
    gameTest(`sound is suspended until the first gesture and runs after ${name}`, async (game) => {
        await game.goto({ seed: 1 });
        // Nothing here may use playwright's evaluate: it counts as a gesture of the user.
        await game.waitForLine(/^first-frame /, 20000);
        assert.equal(await game.peek(SOUND_STATE), "suspended", "the sound before any input");
        await sleep(1000);
        assert.equal(await game.peek(SOUND_STATE), "suspended", "the sound a second later, with no input");

        await gesture(game);
        // The context starts as the browser gets to it; the limit only stops a hung page.
        const end = Date.now() + 20000;
        let state = await game.peek(SOUND_STATE);
        while (state !== "running" && Date.now() < end) {
            await sleep(50);
            state = await game.peek(SOUND_STATE);
        }
        assert.equal(state, "running", `the sound after ${name}`);
    });

// What the speakers get: the loudest sample SDL has handed the page's audio output since this was
// installed. Looked at through peek, which is no gesture.
const LISTEN = `(() => {
    const node = Module.SDL2.audio.scriptProcessorNode;
    const play = node.onaudioprocess;
    window.zibbleLoudest = 0;
    node.onaudioprocess = (event) => {
        play(event);
        for (let c = 0; c < event.outputBuffer.numberOfChannels; ++c)
            for (const sample of event.outputBuffer.getChannelData(c))
                window.zibbleLoudest = Math.max(window.zibbleLoudest, Math.abs(sample));
    };
    return true;
})()`;

gameTest("the sounds a level starts with are decoded and reach the speakers", async (game) => {
    // Seed 1: the letters button's first draw opens level one, which starts with its whoosh.
    await game.goto({ seed: 1, trace: true });
    await game.waitForFirstFrame();
    assert.equal(await game.peek(LISTEN), true);
    assert.equal(await game.peek("window.zibbleLoudest"), 0, "silence before any sound");
    const from = game.lines.length;
    await game.click(widgetCentre("main nemu", "letters button"));
    await game.waitForLine(/"ev":"scene","name":"levelone"/, 5000, from);
    // The output runs as the browser gets to it; the limit only stops a page that stays silent.
    const end = Date.now() + 10000;
    let loudest = 0;
    while (loudest < 0.05 && Date.now() < end) {
        await sleep(50);
        loudest = await game.peek("window.zibbleLoudest");
    }
    const failed = game.lines.filter((line) => /could not load sound/.test(line));
    assert.deepEqual(failed, [], "every sound decodes");
    assert.ok(loudest >= 0.05, `the speakers got sound (loudest sample ${loudest})`);
});
