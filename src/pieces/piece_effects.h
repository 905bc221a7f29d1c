#pragma once

#include "platform/core/component.h"
#include "platform/scene/assets.h"
#include "platform/scene/scene_file.h"

namespace zibble {

/// Spawns an effect at its own place the first time it sees the A piece placed.
class PF_A : public Component {
  public:
    const ObjectTemplate* particaleffect1 = nullptr;
    bool PFdone = false;

    void start() override { PFdone = false; }
    void update() override;
};

/// Plays an appearing sound four times in the first three seconds.
class letterapper : public Component {
  public:
    const AudioClip* letterapperinside = nullptr;

    void start() override { start_routine(startletter()); }
    Routine startletter();
};

}  // namespace zibble
