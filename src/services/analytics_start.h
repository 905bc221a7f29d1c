#pragma once

#include "platform/core/component.h"

namespace zibble {

/// Switches analytics collection on when its scene starts: starts the dependency check and,
/// when it completes, enables collection whatever the check found. The callback runs on the
/// analytics worker thread and holds nothing of the component, only the analytics stand-in,
/// which outlives every scene.
class direbase : public Component {
  public:
    void start() override;
};

}  // namespace zibble
