#include "platform/core/backend.h"

#include "platform/core/engine.h"

namespace zibble {

Backend& no_backend() {
    // Holds no state, so every engine may share it.
    static NullBackend none;
    return none;
}

void EngineInput::touch(const TouchEvent& event) {
    engine_.input().push(event);
}

void EngineInput::key(Key key) {
    engine_.input().press(key);
}

void EngineInput::wheel(int notches) {
    engine_.input().turn_wheel(notches);
}

void EngineInput::focus(bool focused) {
    engine_.report_focus(focused);
}

}  // namespace zibble
