#pragma once

#include <exception>
#include <functional>
#include <utility>

#include "platform/core/compat.h"

namespace zibble {

/// A timed routine: a coroutine of steps separated by waits in game time.
///
/// Calling a routine function creates it without running anything; the owner starts it with
/// Component::start_routine, which runs the first step at once. The engine resumes routines
/// once a frame, after update: a wait ends on the first frame at which it is over, never in the
/// frame it began. A routine ends with its owning object.
class Routine {
  public:
    /// What the routine is waiting for between two steps.
    struct Wait {
        enum class Kind { None, Seconds, Until } kind = Kind::None;
        double seconds = 0;
        std::function<bool()> condition;
    };

    struct promise_type {
        Wait wait;

        Routine get_return_object() {
            return Routine{coroutine_handle<promise_type>::from_promise(*this)};
        }
        suspend_always initial_suspend() noexcept { return {}; }
        suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() { throw; }
    };
    using Handle = coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { reset(); }

    /// True while this value still holds a routine that has not been handed to the engine.
    bool valid() const { return static_cast<bool>(handle_); }
    Handle release() { return std::exchange(handle_, {}); }

  private:
    explicit Routine(Handle handle) : handle_(handle) {}
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

namespace detail {
struct WaitAwaiter {
    Routine::Wait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle handle) noexcept { handle.promise().wait = std::move(wait); }
    void await_resume() const noexcept {}
};
}  // namespace detail

/// `co_await seconds(0.5)`: resume on the first frame at which 0.5 s of game time have passed.
inline detail::WaitAwaiter seconds(double duration) {
    return {{Routine::Wait::Kind::Seconds, duration, {}}};
}

/// `co_await until(cond)`: resume on the first later frame at which cond() holds.
inline detail::WaitAwaiter until(std::function<bool()> condition) {
    return {{Routine::Wait::Kind::Until, 0, std::move(condition)}};
}

}  // namespace zibble
