#pragma once

#include "levels/level_controller.h"

namespace zibble {

// The seven controller classes, one for each place a level can hold in its category; each is the
// one design of LevelController with its own data (see level_controllers.cpp).
#define ZIBBLE_LEVEL_CONTROLLERS(X) \
    X(firstlevelinvoke)             \
    X(Secondlevelinvoke)            \
    X(threelevelinvoke)             \
    X(levelFourinvokee)             \
    X(fivelevelinvoke)              \
    X(levelsexinvoke)               \
    X(Levelseveninvole)

#define ZIBBLE_DECLARE_LEVEL_CONTROLLER(Class) \
    class Class : public LevelController {     \
      public:                                  \
        static const LevelKind kKind;          \
        Class() : LevelController(kKind) {}    \
    };
ZIBBLE_LEVEL_CONTROLLERS(ZIBBLE_DECLARE_LEVEL_CONTROLLER)
#undef ZIBBLE_DECLARE_LEVEL_CONTROLLER

}  // namespace zibble
