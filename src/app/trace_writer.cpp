#include "app/trace_writer.h"

namespace zibble {

void TraceWriter::record(double time, std::uint64_t frame, std::string_view event,
                         const TraceFields& fields) {
    TraceFields line{{"t", trace_number(time)}, {"frame", frame}, {"ev", event}};
    for (const auto& [key, value] : fields.items()) line[key] = value;
    out_ << line.dump() << '\n';
}

}  // namespace zibble
