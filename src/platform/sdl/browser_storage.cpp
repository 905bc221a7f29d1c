#include "platform/sdl/browser_storage.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// The copy runs in the background; a failure only costs the newest change.
EM_JS(void, zibble_sync_files_to_storage, (), {
    FS.syncfs(
        false, function(error) {
            if (error) console.warn("zibble: the preferences could not be kept:", error);
        });
});
#endif

namespace zibble::sdl {

void keep_saved_files() {
#ifdef __EMSCRIPTEN__
    zibble_sync_files_to_storage();
#endif
}

}  // namespace zibble::sdl
