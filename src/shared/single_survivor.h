#pragma once

#include "platform/core/engine.h"

namespace zibble {

/// For components of which one instance lives for the whole run: when `self` is created,
/// count the loaded, active instances of its class; below two it is kept across scene loads,
/// otherwise its object is destroyed (an older one already survives).
template <class T>
void keep_single_survivor(T& self) {
    Engine& engine = self.engine();
    if (engine.template count_active<T>() < 2)
        engine.keep_across_scene_loads(self.object());
    else
        engine.destroy(&self.object());
}

}  // namespace zibble
