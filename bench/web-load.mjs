#!/usr/bin/env node
// A first visit of the web build as a phone on a slow line makes it: the page served from a
// folder (each file's .br or .gz beside it sent instead when the browser takes that encoding,
// as a static host set up for them does), Chromium's network held to a rate and its CPU slowed.
// Prints the bytes that crossed the line, when the first frame came, the longest task that held
// the page's main thread (and each task over 50 ms: when it began, how long it took), and what
// the page costs idle.
//
// Usage: node bench/web-load.mjs [--site DIR] [--mbit N] [--cpu N] [--idle-seconds N]
//                                [--max-bytes N] [--max-task-ms N]
//   --site          the folder to serve (default build/web)
//   --mbit          download rate in Mbit/s (default 9; 0: no limit)
//   --cpu           CPU slow-down factor (default 4; 1: none)
//   --idle-seconds  how long the idle page is watched after its first frame (default 10; 0: not)
//   --max-bytes     exit 1 when more bytes than this were transferred
//   --max-task-ms   exit 1 when a main-thread task took longer than this (in the slowed-down
//                   time the page sees); a loaded machine makes that figure move
// Needs npm ci --prefix tests/web and Debian's chromium (or ZIBBLE_CHROMIUM).
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const require = createRequire(path.join(repoRoot, "tests/web/package.json"));
const { chromium } = require("playwright-core");

function parseArguments(argv) {
    const options = { site: path.join(repoRoot, "build/web"), mbit: 9, cpu: 4, idleSeconds: 10, maxBytes: null, maxTaskMs: null };
    const names = { "--site": "site", "--mbit": "mbit", "--cpu": "cpu", "--idle-seconds": "idleSeconds", "--max-bytes": "maxBytes", "--max-task-ms": "maxTaskMs" };
    for (let i = 0; i < argv.length; ++i) {
        const name = names[argv[i]];
        if (!name || i + 1 >= argv.length) {
            console.error(`web-load: unknown option or missing value: ${argv[i]} (see the head of ${process.argv[1]})`);
            process.exit(2);
        }
        const value = argv[++i];
        if (name === "site") {
            options.site = path.resolve(value);
        } else {
            const number = Number(value);
            if (!Number.isFinite(number) || number < 0) {
                console.error(`web-load: ${argv[i - 1]} takes a number, not ${value}`);
                process.exit(2);
            }
            options[name] = number;
        }
    }
    return options;
}

const TYPES = {
    ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".wasm": "application/wasm",
    ".json": "application/json", ".png": "image/png", ".webmanifest": "application/manifest+json",
};

// Only files inside the site, by name: a request never reaches past the folder.
function serve(site) {
    const server = http.createServer((request, response) => {
        let name = decodeURIComponent(new URL(request.url, "http://host").pathname);
        if (name.endsWith("/")) name += "index.html";
        const file = path.join(site, path.normalize(name));
        if (!file.startsWith(site + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
            response.writeHead(404).end("not found");
            return;
        }
        const accepts = String(request.headers["accept-encoding"] || "");
        const headers = { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream", "Vary": "Accept-Encoding" };
        let body = file;
        for (const [encoding, suffix] of [["br", ".br"], ["gzip", ".gz"]]) {
            if (accepts.includes(encoding) && fs.existsSync(file + suffix)) {
                body = file + suffix;
                headers["Content-Encoding"] = encoding;
                break;
            }
        }
        headers["Content-Length"] = fs.statSync(body).size;
        response.writeHead(200, headers);
        fs.createReadStream(body).pipe(response);
    });
    return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

async function measure(options) {
    for (const f of ["index.html", "zibble.js", "zibble.wasm", "zibble.data"]) {
        if (!fs.existsSync(path.join(options.site, f))) throw new Error(`${path.join(options.site, f)} is missing (run tools/build-web)`);
    }
    const server = await serve(options.site);
    const url = `http://127.0.0.1:${server.address().port}/?first-frame`;
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "zibble-web-load-"));
    const context = await chromium.launchPersistentContext(profile, {
        executablePath: process.env.ZIBBLE_CHROMIUM || "/usr/bin/chromium",
        headless: true,
        args: ["--disable-background-networking", "--disable-component-update", "--no-first-run",
               "--use-angle=swiftshader", "--enable-unsafe-swiftshader"],
        viewport: { width: 1200, height: 800 },
    });
    try {
        const page = context.pages()[0] || (await context.newPage());
        // Every task over 50 ms that the main thread ran, from the first one.
        await page.addInitScript(() => {
            window.zibbleLongTasks = [];
            new PerformanceObserver((list) => {
                for (const entry of list.getEntries()) window.zibbleLongTasks.push([entry.startTime, entry.duration]);
            }).observe({ type: "longtask", buffered: true });
        });
        const cdp = await context.newCDPSession(page);
        await cdp.send("Network.enable");
        await cdp.send("Network.setCacheDisabled", { cacheDisabled: true });
        if (options.mbit > 0) {
            const bytesPerSecond = (options.mbit * 1e6) / 8;
            await cdp.send("Network.emulateNetworkConditions", {
                offline: false, latency: 40, downloadThroughput: bytesPerSecond, uploadThroughput: bytesPerSecond,
            });
        }
        if (options.cpu > 1) await cdp.send("Emulation.setCPUThrottlingRate", { rate: options.cpu });
        const files = new Map();
        const urls = new Map();
        cdp.on("Network.responseReceived", (e) => urls.set(e.requestId, new URL(e.response.url).pathname));
        cdp.on("Network.loadingFinished", (e) => {
            const name = urls.get(e.requestId) || "?";
            files.set(name, (files.get(name) || 0) + e.encodedDataLength);
        });
        const firstFrame = new Promise((resolve) => {
            page.on("console", (message) => {
                const m = /^first-frame ([0-9.]+)/.exec(message.text());
                if (m) resolve(Number(m[1]));
            });
        });
        await page.goto(url);
        const timeout = new Promise((_, reject) => setTimeout(() => reject(new Error("no first frame within 120 s")), 120000));
        const frameAt = await Promise.race([firstFrame, timeout]);
        const origin = (await page.evaluate(() => performance.timeOrigin)) / 1000;
        await page.waitForTimeout(1000);
        const longTasks = await page.evaluate(() => window.zibbleLongTasks);
        let idleShare = null;
        if (options.idleSeconds > 0) {
            if (options.cpu > 1) await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
            await page.waitForTimeout(2000);
            await cdp.send("Performance.enable");
            const busy = async () => (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "TaskDuration").value;
            const before = await busy();
            await page.waitForTimeout(options.idleSeconds * 1000);
            idleShare = (await busy() - before) / options.idleSeconds;
        }
        return {
            transferred: [...files.values()].reduce((a, b) => a + b, 0),
            files: Object.fromEntries([...files.entries()].sort((a, b) => b[1] - a[1])),
            firstFrameSeconds: frameAt - origin,
            longTasks,
            longestTaskMs: longTasks.length ? Math.max(...longTasks.map(([, d]) => d)) : 0,
            longTasksOver200Ms: longTasks.filter(([, d]) => d > 200).length,
            idleShare,
        };
    } finally {
        await context.close();
        server.close();
        fs.rmSync(profile, { recursive: true, force: true });
    }
}

const options = parseArguments(process.argv.slice(2));
try {
    const r = await measure(options);
    console.log(`web-load: ${options.site}, ${options.mbit || "unlimited"} Mbit/s, CPU x${options.cpu}`);
    for (const [name, bytes] of Object.entries(r.files)) console.log(`  ${name.padEnd(16)} ${bytes} bytes`);
    console.log(`transferred ${r.transferred} bytes (${(r.transferred / 1e6).toFixed(2)} MB)`);
    console.log(`first frame ${r.firstFrameSeconds.toFixed(2)} s after navigation`);
    const tasks = r.longTasks.map(([start, d]) => `${(start / 1000).toFixed(2)} s: ${d.toFixed(0)}`);
    console.log(`tasks over 50 ms (began: lasted ms) ${tasks.join(", ") || "none"}`);
    console.log(`longest main-thread task ${r.longestTaskMs.toFixed(0)} ms (${r.longTasksOver200Ms} over 200 ms)`);
    if (r.idleShare !== null) console.log(`idle ${(r.idleShare * 100).toFixed(2)} % of a core (main thread, no slow-down)`);
    let over = false;
    if (options.maxBytes !== null && r.transferred > options.maxBytes) {
        console.error(`web-load: ${r.transferred} bytes transferred, over the ${options.maxBytes} allowed`);
        over = true;
    }
    if (options.maxTaskMs !== null && r.longestTaskMs > options.maxTaskMs) {
        console.error(`web-load: a main-thread task took ${r.longestTaskMs.toFixed(0)} ms, over the ${options.maxTaskMs} allowed`);
        over = true;
    }
    if (over) process.exit(1);
} catch (error) {
    console.error(`web-load: ${error.message}`);
    process.exit(1);
}
