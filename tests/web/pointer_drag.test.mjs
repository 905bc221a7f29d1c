// Level one played with the page's real pointer input: the mouse through the browser, and a
// finger through the browser's own touch events.
import assert from "node:assert/strict";
import { colours, gameTest, letterLevel, sleep, widgetCentre } from "./game_page.mjs";

const level = letterLevel("levelone");
const [firstPiece, secondPiece] = level.pieces; // the A, then the D
const start = level.revealPoint;
const PIECE_HALF = 0.6; // world units around a point where a piece's colour is looked for
const SHOWN = [0.2, 1];
const GONE = [0, 0.01];

function assertShare(picture, point, colour, [low, high], what) {
    const share = picture.worldShare(point, PIECE_HALF, colour);
    assert.ok(share >= low && share <= high,
              `${what}: share ${share.toFixed(3)} around (${point}) is outside ${low}..${high}`);
}

const redAt = (point) => (p) => p.worldShare(point, PIECE_HALF, colours.red);
const magentaAt = (point) => (p) => p.worldShare(point, PIECE_HALF, colours.magenta);

async function playLevelOne(game, step) {
    // Seed 1: the letters button's first draw opens level one.
    await game.goto({ seed: 1, trace: true });
    await game.waitForFirstFrame();
    await sleep(500);

    await step("the menu's letters button, clicked, opens level one with its first piece", async () => {
        const from = game.lines.length;
        await game.click(widgetCentre("main nemu", "letters button"));
        await game.waitForLine(/"ev":"scene","name":"levelone"/, 5000, from);
        const picture = await game.shotWhen((p) => redAt(start)(p) >= 0.2);
        assertShare(picture, start, colours.red, SHOWN, "the A waits where pieces come");
        assertShare(picture, firstPiece.outline, colours.red, GONE, "and is not on its outline yet");
    });

    await step("a drag that ends far away springs back", async () => {
        const far = [-2.5, -3.5]; // clear of the outlines and of the banner below
        await game.mouseDrag(start, far, { release: false });
        const held = await game.shot();
        assertShare(held, far, colours.red, SHOWN, "the A follows the held pointer");
        assertShare(held, start, colours.red, GONE, "and has left its start");
        await game.page.mouse.up();
        const back = await game.shotWhen((p) => redAt(far)(p) <= 0.01 && redAt(start)(p) >= 0.2);
        assertShare(back, start, colours.red, SHOWN, "let go far away, the A is back at its start");
        assertShare(back, far, colours.red, GONE, "and not where it was let go");
    });

    await step("a drag onto its outline places the piece, and the next one shows", async () => {
        await game.mouseDrag(start, firstPiece.outline);
        // On a busy machine the D may show while the A is still settling onto its outline.
        const placed = await game.shotWhen(
            (p) => magentaAt(start)(p) >= 0.2 && redAt(firstPiece.outline)(p) >= 0.2);
        assertShare(placed, firstPiece.outline, colours.red, SHOWN, "the A lies on its outline");
        assertShare(placed, start, colours.red, GONE, "and is gone from its start");
        assertShare(placed, start, colours.magenta, SHOWN, "where the D now waits");
    });

    await step("a touch drag places the next piece", async () => {
        await game.touchDrag(start, secondPiece.outline);
        const placed = await game.shotWhen((p) => magentaAt(secondPiece.outline)(p) >= 0.2);
        assertShare(placed, secondPiece.outline, colours.magenta, SHOWN, "the D lies on its outline");
        assertShare(placed, start, colours.magenta, GONE, "and is gone from its start");
        assertShare(placed, firstPiece.outline, colours.red, SHOWN, "the A stays on its own");
    });
}

// Tablets and phones have two or three device pixels to a page pixel: there the canvas is drawn
// at the device's resolution, and the pointer must still land where it is on screen.
for (const deviceScaleFactor of [1, 2])
    gameTest(`level one's pieces follow a real pointer (device pixel ratio ${deviceScaleFactor})`,
             playLevelOne, { deviceScaleFactor });
