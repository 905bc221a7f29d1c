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
            "keyup", "resize", "visibilitychange", "focus", "blur"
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

#ifdef __EMSCRIPTEN__
void wait_for_input(double seconds) {
    zibble_wait_for_input(seconds * 1000);
}
#endif

}  // namespace zibble::sdl
