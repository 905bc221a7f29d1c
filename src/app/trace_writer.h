#pragma once

#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>
#include <string_view>

#include "platform/core/trace.h"

namespace zibble {

/// Writes trace events as JSON Lines.
class TraceWriter : public Trace {
  public:
    explicit TraceWriter(std::ostream& out) : out_(out) {}
    void record(double time, std::uint64_t frame, std::string_view event,
                const TraceFields& fields) override;
    bool watches(std::string_view name) const override { return watched_.count(std::string(name)); }
    void watch(const std::string& name) { watched_.insert(name); }

  private:
    std::ostream& out_;
    std::set<std::string> watched_;
};

}  // namespace zibble
