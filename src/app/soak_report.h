#pragma once

#include <cstdint>

#include "platform/core/trace.h"

namespace zibble {

/// What a long run watches for leaks: the process's resident memory and its open files.
struct ProcessResources {
    long resident_kb = -1;  // -1: unknown (no /proc)
    int open_files = -1;
};
ProcessResources process_resources();

/// The figures of a long autoplay run (--soak-report): every so many levels a `stats` line with
/// the resources held and the mean cost of the frames since the line before.
class SoakReport {
  public:
    /// Counts one frame that took `work_seconds` of wall time to run and draw.
    void frame_done(double work_seconds) {
        ++frames_;
        work_seconds_ += work_seconds;
    }
    /// The fields of a `stats` line after `levels` completed levels; the frame count starts
    /// again from here.
    TraceFields take(int levels, int textures);

  private:
    std::uint64_t frames_ = 0;
    double work_seconds_ = 0;
};

}  // namespace zibble
