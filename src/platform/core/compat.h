#pragma once

// The few places where the game's toolchains differ: the native compilers with their standard
// library, and the web build's compiler with an older library and no threads.

#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>  // the web build's library has coroutines only here
// The compiler warns at every coroutine that these are its last release with the earlier
// names; for a library that has no others that says nothing about our code.
#pragma clang diagnostic ignored "-Wdeprecated-experimental-coroutine"
#endif

namespace zibble {

#if __has_include(<coroutine>)
using std::coroutine_handle;
using std::suspend_always;
#else
using std::experimental::coroutine_handle;  // the same types under their earlier names
using std::experimental::suspend_always;
#endif

/// Whether workers can run beside the main thread. Where they cannot, the stand-ins that would
/// use one do the work on the calling thread, at the point a worker would have done it.
#ifdef __EMSCRIPTEN__
inline constexpr bool kThreadsAvailable = false;  // the web build runs on one thread
#else
inline constexpr bool kThreadsAvailable = true;
#endif

}  // namespace zibble
