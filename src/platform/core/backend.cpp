#include "platform/core/backend.h"

namespace zibble {

Backend& no_backend() {
    // Holds no state, so every engine may share it.
    static NullBackend none;
    return none;
}

}  // namespace zibble
