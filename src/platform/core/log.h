/*
 * Gives each log level its lower-case name; a value outside the enumerators comes out as "info".
 */
#pragma once

#include <string_view>

namespace zibble {

enum class LogLevel { Info, Warning, Error };

inline std::string_view log_level_name(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "info";
}

}  // namespace zibble
