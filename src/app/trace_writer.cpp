/*
 * Turns trace events into lines of JSON and reports watched flags whose value changed between two
 * calls. The first write failure is kept and ends further output.
 */
#include "app/trace_writer.h"

#include <cerrno>
#include <ostream>
#include <system_error>

#include "platform/core/flags.h"

namespace zibble {

FlagChangeReporter::FlagChangeReporter() {
    for (const WatchedFlag& flag : watched_flags()) values_.push_back(*flag.value);
}

void FlagChangeReporter::report(Trace& trace, double time, std::uint64_t frame) {
    const auto& flags = watched_flags();
    // Flags added to the list since the last call start as false here, so one that is already true
    // is reported as a change.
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
    // A field named t, frame or ev would replace the standard one.
    for (const auto& [key, value] : fields.items()) line[key] = value;
    if (!failure_.empty()) return;
    // Cleared first, so that an older error is not taken for the reason of this write.
    errno = 0;
    out_ << line.dump() << '\n';
    note_failure();
}

std::string TraceWriter::finish() {
    if (failure_.empty()) {
        errno = 0;
        // Buffered lines may only reach the system here, so a failure can first show at the flush.
        out_.flush();
        note_failure();
    }
    return failure_;
}

void TraceWriter::note_failure() {
    if (out_ || !failure_.empty()) return;
    // A stream keeps no reason; the system's is still in errno right after the write.
    failure_ = errno != 0 ? std::generic_category().message(errno) : "the write failed";
}

}  // namespace zibble
