// A hurried finger in level one: a few long jumps between touch events still carry the piece.
import assert from "node:assert/strict";
import { colours, gameTest, letterLevel, sleep, widgetCentre } from "./game_page.mjs";

const level = letterLevel("levelone");
const [firstPiece] = level.pieces; // the A
const start = level.revealPoint;
const PIECE_HALF = 0.6; // world units around a point where a piece's colour is looked for

gameTest("a touch drag of three long jumps places level one's first piece", async (game, step) => {
    // Seed 1: the letters button's first draw opens level one.
    await game.goto({ seed: 1, trace: true });
    await game.waitForFirstFrame();
    await sleep(500);
    const from = game.lines.length;
    await game.click(widgetCentre("main nemu", "letters button"));
    await game.waitForLine(/"ev":"scene","name":"levelone"/, 5000, from);
    await game.shotWhen((p) => p.worldShare(start, PIECE_HALF, colours.red) >= 0.2);

    await step("three jumps of nearly two world units each take the A onto its outline", async () => {
        const before = game.lines.length;
        await game.touchDrag(start, firstPiece.outline, { steps: 3 });
        await game.waitForLine(/"ev":"flag","name":"Locked_A","value":true/, 5000, before);
        // On a busy machine the D may show while the A is still settling onto its outline.
        const placed = await game.shotWhen(
            (p) => p.worldShare(start, PIECE_HALF, colours.magenta) >= 0.2 &&
                   p.worldShare(firstPiece.outline, PIECE_HALF, colours.red) >= 0.2);
        const share = placed.worldShare(firstPiece.outline, PIECE_HALF, colours.red);
        assert.ok(share >= 0.2, `the A lies on its outline: share ${share.toFixed(3)}`);
        const misses = game.lines.slice(before).filter((l) => /"clip":"notmatch"/.test(l));
        assert.deepEqual(misses, [], "and no wrong-answer sound played");
    });
});
