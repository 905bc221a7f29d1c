#pragma once

#include "platform/core/math.h"

namespace zibble {

/// A component that a finger can carry to a target, such as a piece to its outline. Tools that
/// play the game (the harness's `place`) use it to find where to go.
class DropTarget {
  public:
    virtual ~DropTarget() = default;
    virtual Vec2 drop_target_position() const = 0;
};

}  // namespace zibble
