// Polling a backend into an engine outside a session, as a session does.
#pragma once

#include "platform/core/backend.h"

namespace zibble {

/// Polls `backend` into `engine`, as a session does; false once it says the app should end.
inline bool poll_open(Backend& backend, Engine& engine) {
    EngineInput sink(engine);
    backend.poll(sink);
    return !sink.quit_asked();
}

}  // namespace zibble
