/*
 * Samples the process's memory and open files from /proc and joins them with the frame totals
 * gathered so far. Taking a report resets those totals, so each one covers only its own interval.
 */
#include "app/soak_report.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace zibble {

ProcessResources process_resources() {
    ProcessResources out;
    long size_pages = 0, resident_pages = 0;
    // statm counts pages: with 4096-byte pages, 500 resident ones give 500 * 4 = 2000 kB.
    if (std::ifstream statm("/proc/self/statm"); statm >> size_pages >> resident_pages)
        out.resident_kb = resident_pages * (::sysconf(_SC_PAGESIZE) / 1024);
    std::error_code ec;
    int entries = 0;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end;
         it.increment(ec))
        ++entries;
    // The listing itself holds one open while it runs.
    if (!ec && entries > 0) out.open_files = entries - 1;
    return out;
}

TraceFields SoakReport::take(int levels, int textures) {
    ProcessResources resources = process_resources();
    // With no frames counted the mean is 0, not a division by zero.
    double mean_ms = frames_ ? work_seconds_ * 1000 / static_cast<double>(frames_) : 0;
    TraceFields fields{{"levels", levels},
                       {"rss_kb", resources.resident_kb},
                       {"fds", resources.open_files},
                       {"textures", textures},
                       {"frames", frames_},
                       {"frame_ms", trace_number(mean_ms)}};
    frames_ = 0;
    work_seconds_ = 0;
    return fields;
}

}  // namespace zibble
