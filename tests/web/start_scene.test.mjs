// The page starts the game and the menu is drawn as on the desktop, letterboxed into the tab.
import assert from "node:assert/strict";
import { colours, gameTest, letterbox, likeness, sleep, widgetCentre } from "./game_page.mjs";
import { nativeMissing, nativeShot } from "./native_shot.mjs";

// What the menu shows where its scene puts it: object, colour, least share around its centre.
const menuParts = [
    ["letters button", "red", 0.3],
    ["numbers button", "red", 0.1],
    ["title", "purple", 0.2],
    ["sound toggle", "blue", 0.15],
];

function checkMenuParts(picture, where) {
    for (const [object, colour, least] of menuParts) {
        const share = picture.share(widgetCentre("main nemu", object), 70, colours[colour]);
        assert.ok(share >= least,
                  `${where}: ${colour} around the ${object} ${share.toFixed(3)} < ${least}`);
    }
}

/** The bars beside the canvas, as page rectangles (none when the page is 16:9). */
function bars(viewport) {
    const box = letterbox(viewport);
    if (box.y >= 1)
        return [
            { x: 0, y: 0, width: viewport.width, height: box.y - 1 },
            { x: 0, y: box.y + box.height + 1, width: viewport.width, height: box.y - 1 },
        ];
    if (box.x >= 1)
        return [
            { x: 0, y: 0, width: box.x - 1, height: viewport.height },
            { x: box.x + box.width + 1, y: 0, width: box.x - 1, height: viewport.height },
        ];
    return [];
}

/** The menu fills a 16:9 box centred in the tab, with black bars on the spare sides. */
function checkLetterboxed(picture, viewport) {
    const size = `${viewport.width} x ${viewport.height}`;
    for (const bar of bars(viewport)) {
        const black = picture.pageShare(bar, colours.black);
        assert.ok(black > 0.99,
                  `in ${size}: the bar at ${JSON.stringify(bar)} is black at only ${black.toFixed(3)}`);
    }
    const box = letterbox(viewport);
    const canvas = { x: box.x + 1, y: box.y + 1, width: box.width - 2, height: box.height - 2 };
    const inside = picture.pageShare(canvas, colours.black);
    assert.ok(inside < 0.01, `in ${size}: ${inside.toFixed(3)} of the canvas is black`);
    checkMenuParts(picture, `in ${size}`);
}

gameTest("the start scene draws the menu, letterboxed into the tab", async (game, step, t) => {
    await game.goto({ seed: 1 });
    await game.waitForFirstFrame();
    // The desktop screenshot below is taken 1 s in.
    await sleep(1000);
    const menu = await game.shot();
    t.diagnostic(`renderer: ${await game.renderer()}`);

    await step("the page raised no error and the menu's parts are where its scene puts them", () => {
        assert.deepEqual(game.errors, []);
        checkMenuParts(menu, "the first look");
    });

    await step("it looks like the desktop game's own screenshot of the menu", (st) => {
        const missing = nativeMissing();
        if (missing) return st.skip(missing);
        const desktopMenu = nativeShot("wait 1\nshot shot.png\n");
        const alike = likeness(menu, desktopMenu);
        st.diagnostic(`the page and the desktop menu are alike at ${(alike * 100).toFixed(1)} %`);
        assert.ok(alike >= 0.9, `alike at only ${alike.toFixed(3)} of the canvas`);
        // The comparison tells scenes apart: against another scene it falls well short.
        const desktopLevel = nativeShot("wait 1\nshot shot.png\n", { start: ["--scene", "levelone"] });
        const unlike = likeness(menu, desktopLevel);
        assert.ok(unlike < 0.6, `the menu is alike a level's screenshot at ${unlike.toFixed(3)}`);
    });

    // Any shape of tab: bars on the spare sides, never a stretched canvas, after each resize.
    const shapes = [
        { width: 1000, height: 400 },
        { width: 1280, height: 720 },
        { width: 1000, height: 950 },
        { width: 1200, height: 800 },
    ];
    for (const viewport of shapes) {
        const size = `${viewport.width} x ${viewport.height}`;
        await step(`a ${size} tab shows the whole canvas at 16:9`, async () => {
            await game.page.setViewportSize(viewport);
            await sleep(500);
            checkLetterboxed(await game.shot(), viewport);
        });
    }
});

// The same drawing on a screen of two device pixels to a page pixel (tablets, phones), and
// without WebGL, where the game falls back to SDL's software renderer.
const webgl = { name: "WebGL", renderer: /^WebGL/, flags: [] };
const software = { name: "SDL's software renderer", renderer: /software/, flags: ["--disable-webgl"] };
const drawings = [
    { ...webgl, deviceScaleFactor: 2 },
    { ...software, deviceScaleFactor: 1 },
    { ...software, deviceScaleFactor: 2 },
];
for (const { name, renderer, flags, deviceScaleFactor } of drawings) {
    const title = `${name} draws the menu letterboxed at device pixel ratio ${deviceScaleFactor}`;
    gameTest(title, async (game) => {
        await game.goto({ seed: 1 });
        await game.waitForFirstFrame();
        await sleep(1000);
        assert.match(await game.renderer(), renderer);
        checkLetterboxed(await game.shot(), game.viewport());
    }, { deviceScaleFactor, flags });
}
