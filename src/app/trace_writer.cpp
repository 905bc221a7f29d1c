/*
 * Writes trace events as lines of JSON and finds flag changes by comparing current values with
 * those last seen, so a flag that flips and flips back between two calls goes unreported.
 */
#include "app/trace_writer.h"

#include "platform/core/flags.h"

namespace zibble {

FlagChangeReporter::FlagChangeReporter() {
    for (const WatchedFlag& flag : watched_flags()) values_.push_back(*flag.value);
}

void FlagChangeReporter::report(Trace& trace, double time, std::uint64_t frame) {
    const auto& flags = watched_flags();
    // Entries added here start as false, so a new flag that is already true counts as changed.
    values_.resize(flags.size(), false);
    for (size_t i = 0; i < flags.size(); ++i)
        if (*flags[i].value != values_[i]) {
            values_[i] = *flags[i].value;
            trace.record(time, frame, "flag", {{"name", flags[i].name}, {"value", values_[i]}});
        }
}

void TraceWriter::record(double time, std::uint64_t frame, std::string_view event,
                         const TraceFields& fields) {
    TraceFields line{{"t", trace_number(time)}, {"frame", frame}, {"ev", event}};
    for (const auto& [key, value] : fields.items()) line[key] = value;
    out_ << line.dump() << '\n';
}

}  // namespace zibble
