// The installable app: its manifest, the offline copy that the first visit keeps, a level
// played through with the network gone, and the page shown when loading fails.
import assert from "node:assert/strict";
import { gameTest, letterLevel, sleep, widgetCentre } from "./game_page.mjs";

const level = letterLevel("levelone");
const start = level.revealPoint;
const placed = /"ev":"flag","name":"[^"]+","value":true/;

/** Waits until the page is served by its worker, with every file of the build in one cache. */
async function waitForOfflineCopy(game) {
    return game.page.evaluate(async () => {
        await navigator.serviceWorker.ready;
        while (!navigator.serviceWorker.controller) await new Promise((r) => setTimeout(r, 50));
        const names = await caches.keys();
        const kept = [];
        for (const name of names)
            for (const request of await (await caches.open(name)).keys())
                kept.push(new URL(request.url).pathname.replace(/^.*\//, ""));
        return { names, kept };
    });
}

gameTest("a visited game plays a level to its win offline", async (game, step) => {
    await game.goto({ seed: 1, trace: true });
    await game.waitForFirstFrame();

    await step("the page names its manifest: full screen, landscape, with icons", async () => {
        const manifest = await game.page.evaluate(async () => {
            const link = document.querySelector('link[rel="manifest"]');
            return (await fetch(link.href)).json();
        });
        assert.equal(manifest.display, "fullscreen");
        assert.equal(manifest.orientation, "landscape");
        assert.equal(manifest.name, "ZIBBLE");
        const sizes = manifest.icons.map((icon) => icon.sizes);
        assert.ok(sizes.includes("192x192") && sizes.includes("512x512"), `icons: ${sizes}`);
        for (const icon of manifest.icons) {
            const status = await game.page.evaluate(async (src) => (await fetch(src)).status, icon.src);
            assert.equal(status, 200, `the icon ${icon.src}`);
        }
    });

    await step("the first visit keeps every file of the build in a cache of its own", async () => {
        const { names, kept } = await waitForOfflineCopy(game);
        assert.equal(names.length, 1, `caches: ${names}`);
        assert.match(names[0], /^zibble-[0-9a-f]{16}$/);
        for (const file of ["", "index.html", "zibble.js", "zibble.wasm", "zibble.data", "page.js",
                            "manifest.webmanifest"])
            assert.ok(kept.includes(file), `${file || "the page's address"} is not kept: ${kept}`);
    });

    await step("a worker taking over deletes the caches of other builds", async () => {
        const left = await game.page.evaluate(async () => {
            const old = await caches.open("zibble-0000000000000000");
            await old.put("zibble.js", new Response("an older build"));
            // Another address for the same script: the browser installs it as a new worker.
            const again = await navigator.serviceWorker.register("service-worker.js?again");
            const worker = again.installing || again.waiting;
            if (!worker) throw new Error("no new worker was installed");
            while (worker.state !== "activated") await new Promise((r) => setTimeout(r, 50));
            return caches.keys();
        });
        assert.equal(left.length, 1, `caches after the new worker took over: ${left}`);
        assert.notEqual(left[0], "zibble-0000000000000000");
    });

    await step("offline, a reload starts the game and level one is played to its win", async () => {
        await game.context.setOffline(true);
        await game.page.reload();
        await game.waitForFirstFrame(30000);
        await sleep(500);
        const from = game.lines.length;
        await game.click(widgetCentre("main nemu", "letters button"));
        await game.waitForLine(/"ev":"scene","name":"levelone"/, 5000, from);
        for (const [i, piece] of level.pieces.entries()) {
            await sleep(800); // the piece comes out at the reveal point
            const before = game.lines.length;
            await game.mouseDrag(start, piece.outline);
            await game.waitForLine(placed, 5000, before).catch((error) => {
                throw new Error(`piece ${i + 1} (${piece.name}) was not placed: ${error.message}`);
            });
        }
        const next = await game.waitForLine(/"ev":"scene","name":"(?!levelone")/, 15000, from);
        assert.match(next, /"ev":"scene"/);
        assert.deepEqual(game.errors, []);
    });
});

gameTest("a load that fails shows a friendly page whose button tries again", async (game, step) => {
    // The packed pictures and sounds cannot be fetched, as on a train losing its network.
    const blocked = (url) => url.pathname.endsWith("/zibble.data");
    await game.page.route(blocked, (route) => route.abort("internetdisconnected"));
    await game.goto({ seed: 1 });

    await step("the page says so in friendly words, with a button to try again", async () => {
        const retry = game.page.locator("#retry");
        await retry.waitFor({ state: "visible", timeout: 20000 });
        const text = await game.page.evaluate(() => document.body.innerText);
        assert.match(text, /could not load/i);
        assert.doesNotMatch(text, /NetworkError|Uncaught|Error:/, `the page shows: ${text}`);
        const box = await retry.boundingBox();
        const viewport = game.viewport();
        assert.ok(box.x > viewport.width * 0.2 && box.x + box.width < viewport.width * 0.8,
                  `the button is not in the middle of the page: ${JSON.stringify(box)}`);
    });

    await step("with the network back, the button starts the game", async () => {
        await game.page.unroute(blocked);
        game.lines.length = 0;
        await game.page.locator("#retry").click();
        await game.waitForFirstFrame(30000);
    });
});
