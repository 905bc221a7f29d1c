#pragma once

#include <string_view>

#include "platform/core/log.h"
#include "platform/core/trace.h"

namespace zibble {

/// Where a subsystem that only reports tells what happened: log lines for people, trace events
/// for tests and tools. The engine is one; a subsystem holds this instead of the whole engine.
class Journal {
  public:
    virtual ~Journal() = default;
    /// Writes a line to standard error and, while a trace is attached, a `log` event.
    virtual void log(LogLevel level, std::string_view message) = 0;
    /// Records a trace event at the current game time; nothing while no trace is attached.
    virtual void trace(std::string_view event, const TraceFields& fields) = 0;
};

}  // namespace zibble
