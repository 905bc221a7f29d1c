// The desktop game's own screenshot of a scene, for comparing the page's drawing with: the
// desktop build run in a 1920 x 1080 window on its own X server, driven by a script.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { readPicture, repoRoot } from "./game_page.mjs";

function onPath(name) {
    return (process.env.PATH ?? "").split(path.delimiter).some((dir) => fs.existsSync(path.join(dir, name)));
}

/** Why no desktop screenshot can be taken here, or null when one can. */
export function nativeMissing() {
    if (!fs.existsSync(nativeBinary())) return `no desktop build at ${nativeBinary()} (set ZIBBLE_NATIVE)`;
    if (!onPath("xvfb-run")) return "xvfb-run is not installed";
    return null;
}

function nativeBinary() {
    return process.env.ZIBBLE_NATIVE || path.join(repoRoot, "build/default/src/zibble");
}

/**
 * Runs the desktop game from its start scene with `--seed seed` and `script` (which should end
 * with `shot shot.png`); returns that screenshot as a picture.
 */
export function nativeShot(script, { seed = 1, start = [] } = {}) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "zibble-web-native-"));
    try {
        fs.writeFileSync(path.join(dir, "script.txt"), script);
        execFileSync("xvfb-run", [
            "-a", "-s", "-screen 0 1920x1080x24", nativeBinary(),
            ...start, "--seed", String(seed), "--size", "1920x1080",
            "--prefs", path.join(dir, "preferences.json"), "--script", "script.txt",
        ], { cwd: dir, env: { ...process.env, SDL_AUDIODRIVER: "dummy" }, stdio: "pipe", timeout: 60000 });
        return readPicture(path.join(dir, "shot.png"));
    } finally {
        fs.rmSync(dir, { recursive: true, force: true });
    }
}
