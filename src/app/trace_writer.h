#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/trace.h"

namespace zibble {

/// Reports each change of a watched class-wide flag (see core/flags.h) as a `flag` event with
/// the flag's `name` and new `value`. The engine does not know the flags: whoever runs the
/// frames asks after each one.
class FlagChangeReporter {
  public:
    /// The flags' values now are what later changes are measured from.
    FlagChangeReporter();
    /// Records a `flag` event on `trace` for every flag that changed since the last call.
    void report(Trace& trace, double time, std::uint64_t frame);

  private:
    std::vector<bool> values_;
};

/// Writes trace events as JSON Lines.
class TraceWriter : public Trace {
  public:
    explicit TraceWriter(std::ostream& out) : out_(out) {}
    void record(double time, std::uint64_t frame, std::string_view event,
                const TraceFields& fields) override;
    bool watches(std::string_view name) const override { return watched_.contains(name); }
    void watch(const std::string& name) { watched_.insert(name); }
    /// Call after every frame, with the engine's time and frame number: writes the frame's
    /// flag changes.
    void after_frame(double time, std::uint64_t frame) { flags_.report(*this, time, frame); }
    /// Writes out what is still buffered. "" when every line reached the stream, else the
    /// system's reason for the first write that failed.
    std::string finish();

  private:
    /// Keeps the reason of the first failed write; later lines are dropped.
    void note_failure();

    std::ostream& out_;
    std::string failure_;
    std::set<std::string, std::less<>> watched_;
    FlagChangeReporter flags_;
};

}  // namespace zibble
