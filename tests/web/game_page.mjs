// The game's page in headless Chromium, seen as a player sees it: screenshots read as pictures,
// positions worked out from the scene files and the letterbox, real mouse, keys and touches.
import { test } from "node:test";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { PNG } from "pngjs";

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");

// The game draws a 1920 x 1080 canvas; its scenes' cameras show 10 world units of height.
export const CANVAS_WIDTH = 1920;
export const CANVAS_HEIGHT = 1080;
const PIXELS_PER_UNIT = CANVAS_HEIGHT / 10;

/** A world point (scene units, y up) as a canvas point (pixels, y down). */
export function worldToCanvas([x, y]) {
    return [CANVAS_WIDTH / 2 + x * PIXELS_PER_UNIT, CANVAS_HEIGHT / 2 - y * PIXELS_PER_UNIT];
}

/** Where the canvas should land in a page of this size: scaled to fit, 16:9, centred. */
export function letterbox({ width, height }) {
    const scale = Math.min(width / CANVAS_WIDTH, height / CANVAS_HEIGHT);
    return {
        scale,
        x: (width - CANVAS_WIDTH * scale) / 2,
        y: (height - CANVAS_HEIGHT * scale) / 2,
        width: CANVAS_WIDTH * scale,
        height: CANVAS_HEIGHT * scale,
    };
}

export function readScene(name) {
    const file = path.join(repoRoot, "assets/scenes", `${name}.json`);
    return JSON.parse(fs.readFileSync(file, "utf8"));
}

function findObject(objects, name) {
    for (const object of objects) {
        if (object.name === name) return object;
        const inside = findObject(object.children ?? [], name);
        if (inside) return inside;
    }
    return null;
}

/** A UI element's canvas centre: its anchor in the canvas plus its offset (y down). */
export function widgetCentre(sceneName, objectName) {
    const object = findObject(readScene(sceneName).objects, objectName);
    if (!object) throw new Error(`no ${objectName} in ${sceneName}`);
    const widget = object.components.find((c) => ["Button", "UiImage", "Text"].includes(c.type));
    const [ax, ay] = widget.anchor ?? [0.5, 0.5];
    const [ox, oy] = widget.offset ?? [0, 0];
    return [ax * CANVAS_WIDTH + ox, ay * CANVAS_HEIGHT + oy];
}

/**
 * A letters level as its scene file lays it out: the point where each piece is revealed (the
 * level controller's) and, in reveal order, each piece's outline.
 */
export function letterLevel(sceneName) {
    const scene = readScene(sceneName);
    const isController = (c) => Object.keys(c).some((k) => k.endsWith("_middleletter"));
    const controllerObject = scene.objects.find((o) => o.components?.some(isController));
    const controller = controllerObject.components.find(isController);
    const pieces = Object.keys(controller)
        .filter((k) => k.endsWith("_middleletter"))
        .map((field) => {
            const template = scene.templates.find((t) => t.name === controller[field]);
            const outline = template.components.find((c) => c.A_whiteLetter).A_whiteLetter;
            return { name: template.name, outline: findObject(scene.objects, outline).position.slice(0, 2) };
        });
    return { revealPoint: controllerObject.position.slice(0, 2), pieces };
}

/** A screenshot of the page, read through the letterbox the page had when it was taken. */
export class Picture {
    constructor(png, viewport) {
        this.png = png;
        this.width = png.width;
        this.height = png.height;
        this.box = letterbox(viewport);
    }

    pixel(x, y) {
        const i = (this.width * y + x) * 4;
        const d = this.png.data;
        return [d[i], d[i + 1], d[i + 2]];
    }

    /** The page pixels of a square of canvas pixels, `half` on each side of a canvas point. */
    *canvasSquare([cx, cy], half) {
        const { scale, x, y } = this.box;
        const x0 = Math.max(0, Math.round(x + (cx - half) * scale));
        const x1 = Math.min(this.width, Math.round(x + (cx + half) * scale));
        const y0 = Math.max(0, Math.round(y + (cy - half) * scale));
        const y1 = Math.min(this.height, Math.round(y + (cy + half) * scale));
        for (let py = y0; py < y1; ++py) for (let px = x0; px < x1; ++px) yield this.pixel(px, py);
    }

    /** Share of the pixels around a canvas point that pass `test`. */
    share(canvasPoint, half, test) {
        let hits = 0;
        let all = 0;
        for (const colour of this.canvasSquare(canvasPoint, half)) {
            ++all;
            if (test(colour)) ++hits;
        }
        return all ? hits / all : 0;
    }

    /** The same around a world point, with `half` in world units. */
    worldShare(worldPoint, half, test) {
        return this.share(worldToCanvas(worldPoint), half * PIXELS_PER_UNIT, test);
    }

    /** The mean colour around a canvas point. */
    mean(canvasPoint, half) {
        const sum = [0, 0, 0];
        let all = 0;
        for (const colour of this.canvasSquare(canvasPoint, half)) {
            for (let k = 0; k < 3; ++k) sum[k] += colour[k];
            ++all;
        }
        return sum.map((s) => (all ? s / all : 0));
    }

    /** Share of the pixels of a page rectangle that pass `test`. */
    pageShare({ x, y, width, height }, test) {
        let hits = 0;
        let all = 0;
        for (let py = Math.round(y); py < Math.round(y + height); ++py)
            for (let px = Math.round(x); px < Math.round(x + width); ++px, ++all)
                if (test(this.pixel(px, py))) ++hits;
        return all ? hits / all : 0;
    }
}

/**
 * How much of the canvas two pictures show alike: the share of points of a grid over the canvas
 * (every `step` canvas pixels) whose mean colours around them differ by at most `tolerance` in
 * every channel. Pictures of any size and letterbox compare, through canvas points.
 */
export function likeness(a, b, { step = 24, half = 8, tolerance = 40 } = {}) {
    let alike = 0;
    let all = 0;
    for (let cy = step / 2; cy < CANVAS_HEIGHT; cy += step)
        for (let cx = step / 2; cx < CANVAS_WIDTH; cx += step, ++all)
            if (colourDistance(a.mean([cx, cy], half), b.mean([cx, cy], half)) <= tolerance) ++alike;
    return alike / all;
}

/** The largest difference of two colours in any channel. */
export function colourDistance(a, b) {
    return Math.max(...a.map((v, k) => Math.abs(v - b[k])));
}

export function readPicture(file, viewport) {
    const png = PNG.sync.read(fs.readFileSync(file));
    return new Picture(png, viewport ?? { width: png.width, height: png.height });
}

// Colours the game's pictures are drawn in.
export const colours = {
    black: ([r, g, b]) => r < 6 && g < 6 && b < 6,
    red: ([r, g, b]) => r > 150 && g < 90 && b < 90, // the A
    magenta: ([r, g, b]) => r > 180 && g < 110 && b > 150, // the D
    purple: ([r, g, b]) => r > 80 && r < 130 && g > 40 && g < 85 && b > 130 && b < 180, // the title
    green: ([r, g, b]) => g > 140 && r < 110 && b < 110, // the prompt's yes button
    blue: ([r, g, b]) => b > 180 && r < 90 && g < 160, // the sound button
};

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function findOnPath(name) {
    for (const dir of (process.env.PATH ?? "").split(path.delimiter)) {
        const file = path.join(dir, name);
        if (fs.existsSync(file)) return file;
    }
    return null;
}

const BROWSER_FLAGS = [
    // A closed network: nothing of the browser's own to fetch or sync.
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--no-first-run",
    "--disable-quic",
    // WebGL drawn in software, the same on every machine, GPU or not.
    "--use-angle=swiftshader",
    "--enable-unsafe-swiftshader",
];

// Not 16:9, so that the canvas has bars above and below.
export const DEFAULT_VIEWPORT = { width: 1200, height: 800 };

/**
 * Chromium with a fresh profile of its own (removed by `gameTest` once the test is done), with
 * `deviceScaleFactor` device pixels to a page pixel and any further command-line `flags`.
 */
export async function launchBrowser({ deviceScaleFactor = 1, flags = [] } = {}) {
    const executablePath = process.env.ZIBBLE_CHROMIUM || findOnPath("chromium");
    if (!executablePath) throw new Error("no chromium: install it or set ZIBBLE_CHROMIUM");
    const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), "zibble-web-profile-"));
    const context = await chromium.launchPersistentContext(userDataDir, {
        executablePath,
        headless: true,
        args: [...BROWSER_FLAGS, ...flags],
        viewport: DEFAULT_VIEWPORT,
        deviceScaleFactor,
        hasTouch: true,
    });
    context.userDataDir = userDataDir;
    return context;
}

function siteUrl() {
    const url = process.env.ZIBBLE_WEB_URL;
    if (!url) throw new Error("ZIBBLE_WEB_URL is not set: run the tests through tests/web/run-browser");
    return url;
}

function failureDir() {
    if (!process.env.ZIBBLE_WEB_FAILURES)
        process.env.ZIBBLE_WEB_FAILURES = fs.mkdtempSync(path.join(os.tmpdir(), "zibble-web-failures-"));
    fs.mkdirSync(process.env.ZIBBLE_WEB_FAILURES, { recursive: true });
    return process.env.ZIBBLE_WEB_FAILURES;
}

/** The game's page in one browser with its own profile. */
export class GamePage {
    constructor(context, page) {
        this.context = context;
        this.page = page;
        this.lines = []; // what the game and the page wrote to the console, in order
        this.errors = []; // uncaught errors of the page
        page.on("console", (message) => this.lines.push(message.text()));
        page.on("pageerror", (error) => this.errors.push(String(error)));
    }

    static async open(context) {
        const page = context.pages()[0] ?? (await context.newPage());
        return new GamePage(context, page);
    }

    /**
     * Navigates to the game with these test settings: `seed` fixes the random draws, `trace`
     * writes the game's trace to the console, `testAds` fills the ads with test ads, `storeHost` names a store; the first
     * frame is always reported there.
     */
    async goto({ seed, trace = false, testAds = false, storeHost } = {}) {
        if (storeHost !== undefined) await this.serveWithArguments(["--store-host", storeHost]);
        const query = new URLSearchParams({ "first-frame": "1" });
        if (seed !== undefined) query.set("seed", String(seed));
        if (trace) query.set("trace", "1");
        if (testAds) query.set("test-ads", "");
        this.lines.length = 0;
        await this.page.goto(`${siteUrl()}?${query}`);
    }

    /**
     * Serves the page with more options on the game's command line, as a distributor's own copy
     * of the page has them (the page's address cannot add any).
     */
    async serveWithArguments(args) {
        const isPage = (url) => url.pathname.endsWith("/") || url.pathname.endsWith("/index.html");
        await this.page.route(isPage, async (route) => {
            const response = await route.fetch();
            const page = await response.text();
            const marker = ".concat(testArguments)";
            if (!page.includes(marker)) throw new Error(`the page has no ${marker} to extend`);
            const body = page.replace(marker, `${marker}.concat(${JSON.stringify(args)})`);
            await route.fulfill({ response, body });
        });
    }

    /**
     * Waits for the first frame of the start scene and for the loading overlay to be gone;
     * returns the game's time of that frame (unix seconds).
     */
    async waitForFirstFrame(timeoutMs = 20000) {
        const line = await this.waitForLine(/^first-frame /, timeoutMs);
        await this.page.waitForSelector("#loading", { state: "hidden", timeout: 5000 });
        return Number(line.split(" ")[1]);
    }

    /** The first console line from `from` on that matches, waiting for it. */
    async waitForLine(pattern, timeoutMs = 10000, from = 0) {
        const end = Date.now() + timeoutMs;
        for (;;) {
            const line = this.lines.slice(from).find((l) => pattern.test(l));
            if (line !== undefined) return line;
            if (Date.now() > end)
                throw new Error(`no console line like ${pattern} within ${timeoutMs} ms; ` +
                                `the last lines:\n${this.lines.slice(-15).join("\n")}`);
            await sleep(50);
        }
    }

    viewport() {
        return this.page.viewportSize();
    }

    /** A screenshot in page pixels, whatever the device's pixel ratio. */
    async shot() {
        const png = PNG.sync.read(await this.page.screenshot({ scale: "css" }));
        return new Picture(png, this.viewport());
    }

    /**
     * Screenshots until one passes `test` or the time is up; returns the last one either way,
     * for the caller's checks to say what is wrong with it.
     */
    async shotWhen(test, timeoutMs = 5000) {
        const end = Date.now() + timeoutMs;
        for (;;) {
            const picture = await this.shot();
            if (test(picture) || Date.now() > end) return picture;
            await sleep(100);
        }
    }

    /** Which renderer draws the canvas: WebGL's (and its driver), or SDL's software one. */
    async renderer() {
        return this.peek(`(() => {
            const gl = typeof GLctx !== "undefined" ? GLctx : null;
            if (!gl) return "no WebGL context: SDL's software renderer";
            const info = gl.getExtension("WEBGL_debug_renderer_info");
            return "WebGL: " + gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER);
        })()`);
    }

    /** A canvas point as a point of the page, through the letterbox. */
    pagePoint([cx, cy]) {
        const box = letterbox(this.viewport());
        return [box.x + cx * box.scale, box.y + cy * box.scale];
    }

    async click(canvasPoint) {
        const [x, y] = this.pagePoint(canvasPoint);
        await this.page.mouse.click(x, y);
    }

    /**
     * A mouse drag between two world points: down, short moves with a pause after each so that
     * the piece under the pointer keeps up (it moves at the game's physics steps), then up unless
     * `release` is false.
     */
    async mouseDrag(fromWorld, toWorld, { release = true } = {}) {
        const mouse = this.page.mouse;
        const points = this.dragPath(fromWorld, toWorld);
        await mouse.move(...points[0]);
        await mouse.down();
        await sleep(60);
        for (const point of points.slice(1)) {
            await mouse.move(...point);
            await sleep(30);
        }
        await sleep(100);
        if (release) await mouse.up();
    }

    /** The same with one finger, through the browser's own touch input. */
    /** A finger from one world point to another; `steps` even moves, or short ones. */
    async touchDrag(fromWorld, toWorld, { steps } = {}) {
        const cdp = await this.context.newCDPSession(this.page);
        const touch = (type, [x, y]) => cdp.send("Input.dispatchTouchEvent", {
            type,
            touchPoints: type === "touchEnd" ? [] : [{ x, y, id: 1 }],
        });
        const points = this.dragPath(fromWorld, toWorld, steps);
        await touch("touchStart", points[0]);
        await sleep(60);
        for (const point of points.slice(1)) {
            await touch("touchMove", point);
            await sleep(30);
        }
        await sleep(100);
        await touch("touchEnd", points.at(-1));
        await cdp.detach();
    }

    /**
     * Page points from one world point to another: `steps` even moves, or moves of at most
     * 0.15 world units.
     */
    dragPath(fromWorld, toWorld, steps) {
        const length = Math.hypot(toWorld[0] - fromWorld[0], toWorld[1] - fromWorld[1]);
        steps ??= Math.max(1, Math.ceil(length / 0.15));
        const points = [];
        for (let i = 0; i <= steps; ++i) {
            const world = [0, 1].map((k) => fromWorld[k] + ((toWorld[k] - fromWorld[k]) * i) / steps);
            points.push(this.pagePoint(worldToCanvas(world)));
        }
        return points;
    }

    /**
     * Evaluates an expression in the page without the user activation that playwright's own
     * evaluate grants: for looking at the sound's state before the first real gesture.
     */
    async peek(expression) {
        const cdp = await this.context.newCDPSession(this.page);
        try {
            const { result, exceptionDetails } = await cdp.send("Runtime.evaluate", {
                expression,
                returnByValue: true,
                userGesture: false,
                awaitPromise: true,
            });
            if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.text}`);
            return result.value;
        } finally {
            await cdp.detach();
        }
    }

    /** Writes a screenshot and the console of the page for a failure; returns the picture's path. */
    async keepForFailure(name) {
        const base = path.join(failureDir(), name.replace(/[^A-Za-z0-9]+/g, "-").replace(/^-|-$/g, ""));
        fs.writeFileSync(`${base}.console.txt`, this.lines.concat(this.errors).join("\n") + "\n");
        await this.page.screenshot({ path: `${base}.png`, scale: "css" });
        return `${base}.png`;
    }
}

/** Runs `body`; on failure writes a screenshot of the page and adds its path to the error. */
async function keepingFailures(game, name, body) {
    try {
        await body();
    } catch (error) {
        const file = await game.keepForFailure(name).catch((e) => `(no screenshot: ${e.message})`);
        if (error instanceof Error && error.stack)
            error.stack = error.stack.replace(/^.*$/m, (first) => `${first}\n    screenshot: ${file}`);
        console.error(`screenshot of the failure of "${name}": ${file}`);
        throw error;
    }
}

/**
 * A test on the game's page in a browser of its own. `body(game, step, t)` may split the test
 * into steps, `step(name, fn)`, each a subtest (`fn(subtest)`) that keeps a screenshot of its
 * own failure; the steps run in order on the same page. `deviceScaleFactor` and `flags` as for
 * `launchBrowser`.
 */
/** Runs `body(game)` on the game's page in a browser of its own, closed and removed after. */
export async function withGame(body, { deviceScaleFactor, flags } = {}) {
    const context = await launchBrowser({ deviceScaleFactor, flags });
    try {
        return await body(await GamePage.open(context));
    } finally {
        await context.close();
        fs.rmSync(context.userDataDir, { recursive: true, force: true, maxRetries: 5 });
    }
}

export function gameTest(name, body, { deviceScaleFactor, flags, ...options } = {}) {
    test(name, { timeout: 120000, ...options }, (t) =>
        withGame((game) => {
            const step = (stepName, fn) =>
                t.test(stepName, (st) => keepingFailures(game, `${name} ${stepName}`, () => fn(st)));
            return keepingFailures(game, name, () => body(game, step, t));
        }, { deviceScaleFactor, flags }));
}
