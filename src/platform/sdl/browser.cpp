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

namespace {

// The frames the page calls (run_on_animation_frames).
std::function<bool()>& page_frame() {
    static std::function<bool()> frame;
    return frame;
}

}  // namespace

extern "C" {

void zibble_page_frame() {
    if (page_frame()()) return;
    emscripten_cancel_main_loop();
    page_frame() = nullptr;
    // The frames kept the runtime alive; ending them ends the program, as leaving main does.
    emscripten_force_exit(0);
}

// Called by the page when input or the deadline ends a skip.
EMSCRIPTEN_KEEPALIVE void zibble_resume_frames() {
    emscripten_resume_main_loop();
}

}  // extern "C"

// Listening in the capture phase, ahead of SDL's own handlers: the frames resume after the
// event has been dispatched, so SDL has queued it by the time the frame looks.
EM_JS(void, zibble_resume_frames_on_input, (double milliseconds), {
    const kinds = [
        "pointerdown", "pointermove", "pointerup", "pointercancel", "touchstart", "touchmove",
        "touchend", "touchcancel", "mousedown", "mousemove", "mouseup", "wheel", "keydown", "keyup",
        "resize", "visibilitychange", "focus", "blur"
    ];
    let timer = 0;
    function done() {
        clearTimeout(timer);
        for (const kind of kinds) window.removeEventListener(kind, done, true);
        _zibble_resume_frames();
    }
    for (const kind of kinds) window.addEventListener(kind, done, true);
    timer = setTimeout(done, milliseconds);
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
void run_on_animation_frames(std::function<bool()> frame) {
    page_frame() = std::move(frame);
    // 0 frames a second: the browser's own animation frames.
    emscripten_set_main_loop(zibble_page_frame, 0, /*simulate_infinite_loop=*/0);
}

void skip_frames_until_input(double seconds) {
    emscripten_pause_main_loop();
    zibble_resume_frames_on_input(seconds * 1000);
}
#endif

}  // namespace zibble::sdl
