#pragma once

#include <cmath>
#include <nlohmann/json.hpp>
#include <string_view>

namespace zibble {

using TraceFields = nlohmann::ordered_json;

/// Receives what the game did, one event at a time (the headless harness writes them out as
/// JSON Lines). The engine adds the game time and frame number to every event.
class Trace {
  public:
    virtual ~Trace() = default;
    virtual void record(double time, std::uint64_t frame, std::string_view event,
                        const TraceFields& fields) = 0;
    /// Whether removals of objects with this name are of interest, besides template copies.
    virtual bool watches(std::string_view /*object_name*/) const { return false; }
};

/// Rounds to at most four decimals, the precision of every number in a trace.
inline double trace_number(double value) {
    // Rounded in floating point: any value, however large, stays in range.
    double rounded = std::round(value * 10000.0) / 10000.0;
    return rounded == 0 ? 0.0 : rounded;
}

}  // namespace zibble
