// Two fingers on a phone: a thumb resting on the edge of the screen while another finger drags
// a piece, through the browser's own touch events.
import assert from "node:assert/strict";
import { colours, gameTest, letterLevel, sleep, widgetCentre, worldToCanvas } from "./game_page.mjs";

const level = letterLevel("levelone");
const [firstPiece] = level.pieces; // the A
const start = level.revealPoint;
const THUMB = [-8.3, -1.5]; // the left edge, clear of the buttons

gameTest("a thumb resting on the edge does not stop a drag with another finger", async (game, step) => {
    await game.goto({ seed: 1, trace: true });
    await game.waitForFirstFrame();
    await sleep(500);
    const from = game.lines.length;
    await game.click(widgetCentre("main nemu", "letters button"));
    await game.waitForLine(/"ev":"scene","name":"levelone"/, 5000, from);
    await sleep(800);

    const cdp = await game.context.newCDPSession(game.page);
    // Every event lists the fingers on the screen; one missing from the list has lifted.
    const send = (type, fingers) => cdp.send("Input.dispatchTouchEvent", {
        type,
        touchPoints: fingers.map(([id, world]) => {
            const [x, y] = game.pagePoint(worldToCanvas(world));
            return { x, y, id };
        }),
    });
    const thumb = [1, THUMB];

    await step("with the thumb down, a second finger carries the A onto its outline", async () => {
        const before = game.lines.length;
        await send("touchStart", [thumb]);
        await sleep(100);
        const to = firstPiece.outline;
        const steps = Math.ceil(Math.hypot(to[0] - start[0], to[1] - start[1]) / 0.15);
        const worlds = Array.from({ length: steps + 1 }, (_, i) =>
            start.map((s, k) => s + ((to[k] - s) * i) / steps));
        await send("touchStart", [thumb, [2, worlds[0]]]);
        await sleep(60);
        for (const world of worlds.slice(1)) {
            await send("touchMove", [thumb, [2, world]]);
            await sleep(30);
        }
        await sleep(100);
        const held = await game.shot();
        const share = held.worldShare(to, 0.6, colours.red);
        assert.ok(share >= 0.2, `the A is not over its outline with the thumb down: ${share.toFixed(3)}`);
        // The protocol lifts every finger at once, the thumb's first.
        await send("touchEnd", []);
        await game.waitForLine(/"ev":"flag","name":"Locked_A","value":true/, 5000, before);
        const misses = game.lines.slice(before).filter((l) => /"clip":"notmatch"/.test(l));
        assert.deepEqual(misses, [], "no wrong-answer sound played");
    });
    await cdp.detach();
});
