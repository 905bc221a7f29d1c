#include "platform/sdl/browser.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <emscripten/html5.h>

#include <exception>
#include <iostream>

// The copy runs in the background; a failure only costs the newest change.
EM_JS(void, zibble_sync_files_to_storage, (), {
    FS.syncfs(
        false, function(error) {
            if (error) console.warn("zibble: the preferences could not be kept:", error);
        });
});

namespace {

// The frame the page calls (run_on_animation_frames).
std::function<double()>& page_frame() {
    static std::function<double()> frame;
    return frame;
}

}  // namespace

extern "C" {

// One animation frame: what the game's frame returns, or -4 (code 3) when it threw, as main
// would end.
EMSCRIPTEN_KEEPALIVE double zibble_page_frame() {
    try {
        return page_frame()();
    } catch (const std::exception& e) {
        std::cerr << "zibble: unexpected error: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "zibble: unexpected error\n";
    }
    return -1 - 3;
}

// The frames kept the program alive after main; ending them ends it with `code`.
EMSCRIPTEN_KEEPALIVE void zibble_end_run(int code) {
    page_frame() = nullptr;
    emscripten_force_exit(code);
}

}  // extern "C"

// The page's own animation frames call the game; while it may wait, none is asked for until
// input comes or the wait is over. Listening in the capture phase, ahead of SDL's handlers: the
// next frame comes after the event has been dispatched, so SDL has queued it by then.
EM_JS(void, zibble_start_animation_frames, (), {
    const kinds = [
        "pointerdown", "pointermove", "pointerup", "pointercancel", "touchstart", "touchmove",
        "touchend", "touchcancel", "mousedown", "mousemove", "mouseup", "wheel", "keydown", "keyup",
        "resize", "visibilitychange", "focus", "blur", "webglcontextrestored"
    ];
    function next() {
        requestAnimationFrame(tick);
    }
    function tick() {
        const wait = _zibble_page_frame();
        if (wait < 0) {
            try {
                _zibble_end_run(-1 - wait);
            } catch (e) {
                if (!(e instanceof ExitStatus)) throw e;
            }
            return;
        }
        if (wait <= 0) return next();
        let timer = 0;
        function done() {
            clearTimeout(timer);
            for (const kind of kinds) window.removeEventListener(kind, done, true);
            next();
        }
        for (const kind of kinds) window.addEventListener(kind, done, true);
        timer = setTimeout(done, wait * 1000);
    }
    next();
});

// A lost context comes back only if its loss is prevented from being final; the restored one
// has none of the old textures or shaders, so the window is then made again.
EM_JS(void, zibble_watch_context, (), {
    const canvas = Module.canvas;
    canvas.addEventListener(
        "webglcontextlost", function(event) { event.preventDefault(); });
    canvas.addEventListener(
        "webglcontextrestored", function() { Module.zibbleContextBack = true; });
});

EM_JS(void, zibble_hide_loading_cover, (), {
    const cover = document.getElementById("loading");
    if (cover) cover.hidden = true;
});

EM_JS(int, zibble_take_context_back, (), {
    const back = !!Module.zibbleContextBack;
    Module.zibbleContextBack = false;
    return back ? 1 : 0;
});
#endif

namespace zibble::sdl {

void keep_saved_files() {
#ifdef __EMSCRIPTEN__
    zibble_sync_files_to_storage();
#endif
}

bool page_has_dense_pixels() {
#ifdef __EMSCRIPTEN__
    return emscripten_get_device_pixel_ratio() != 1.0;
#else
    return false;
#endif
}

void page_shows_game() {
#ifdef __EMSCRIPTEN__
    zibble_hide_loading_cover();
#endif
}

void watch_for_context_loss() {
#ifdef __EMSCRIPTEN__
    zibble_watch_context();
#endif
}

bool take_context_restored() {
#ifdef __EMSCRIPTEN__
    return zibble_take_context_back() != 0;
#else
    return false;
#endif
}

#ifdef __EMSCRIPTEN__
void run_on_animation_frames(std::function<double()> frame) {
    page_frame() = std::move(frame);
    zibble_start_animation_frames();
    // Leaves main without ending the program: the page's frames go on.
    emscripten_exit_with_live_runtime();
}
#endif

}  // namespace zibble::sdl
