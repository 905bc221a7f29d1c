#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/core/input.h"
#include "platform/core/math.h"

namespace zibble::sdl {

/// Turns the backend's finger reports (64-bit device ids, canvas points) into the engine's
/// touch events with small finger numbers. A finger that goes down outside the canvas is
/// ignored until it lifts; a finger that strays outside is held to the canvas edge.
class FingerTracker {
  public:
    std::optional<TouchEvent> down(std::int64_t device_finger, Vec2 canvas);
    std::optional<TouchEvent> move(std::int64_t device_finger, Vec2 canvas);
    std::optional<TouchEvent> up(std::int64_t device_finger, Vec2 canvas);
    /// Every finger still down, as cancel events; afterwards none is down.
    std::vector<TouchEvent> cancel_all();
    int fingers_down() const { return static_cast<int>(fingers_.size()); }

  private:
    struct Finger {
        std::int64_t device_finger;
        int number;
        Vec2 last;
    };
    Finger* find(std::int64_t device_finger);
    int first_free_number() const;

    std::vector<Finger> fingers_;
};

}  // namespace zibble::sdl
