#pragma once

#include <string>

namespace zibble {

/// Writes "zibble: refused: MESSAGE" to standard error and aborts.
[[noreturn]] void stop_refused(const std::string& message);

}  // namespace zibble

/// True when `broken` holds: code asked the engine for a change that the running pass does not
/// allow. A debug build stops there with `message`, which says what to do instead (the message
/// is only built when it is needed); a release build goes on, and the caller does what is safe.
#ifdef NDEBUG
#define ZIBBLE_REFUSED(broken, message) static_cast<bool>(broken)
#else
#define ZIBBLE_REFUSED(broken, message) ((broken) ? (::zibble::stop_refused(message), true) : false)
#endif
