#pragma once

#include <string_view>
#include <vector>

namespace zibble {

/// A class-wide boolean whose changes the trace reports (event `flag`).
struct WatchedFlag {
    std::string_view name;
    const bool* value;
};

inline std::vector<WatchedFlag>& watched_flags() {
    static std::vector<WatchedFlag> flags;
    return flags;
}

/// For static initialisers: `static const bool watched = watch_flag("Locked_A", &Locked_A);`
inline bool watch_flag(std::string_view name, const bool* value) {
    watched_flags().push_back({name, value});
    return true;
}

}  // namespace zibble
