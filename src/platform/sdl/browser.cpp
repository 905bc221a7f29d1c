#include "platform/sdl/browser.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <emscripten/html5.h>

// The copy runs in the background; a failure only costs the newest change.
EM_JS(void, zibble_sync_files_to_storage, (), {
    FS.syncfs(
        false, function(error) {
            if (error) console.warn("zibble: the preferences could not be kept:", error);
        });
});

// Listening in the capture phase, ahead of SDL's own handlers: the wait ends after the event
// has been dispatched, so SDL has queued it by the time the game looks.
EM_ASYNC_JS(void, zibble_wait_for_input, (double milliseconds), {
    await new Promise(function(resolve) {
        const kinds = [
            "pointerdown", "pointermove", "pointerup", "pointercancel", "touchstart", "touchmove",
            "touchend", "touchcancel", "mousedown", "mousemove", "mouseup", "wheel", "keydown",
            "keyup", "resize", "visibilitychange", "focus", "blur", "webglcontextrestored"
        ];
        let timer = 0;
        function done() {
            clearTimeout(timer);
            for (const kind of kinds) window.removeEventListener(kind, done, true);
            resolve();
        }
        for (const kind of kinds) window.addEventListener(kind, done, true);
        timer = setTimeout(done, milliseconds);
    });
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
void wait_for_input(double seconds) {
    zibble_wait_for_input(seconds * 1000);
}
#endif

}  // namespace zibble::sdl
