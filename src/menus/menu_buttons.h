#pragma once

#include "platform/core/component.h"

namespace zibble {

/// Buttons into the first letters level and the voice-letters board.
class startlevels : public Component {
  public:
    void startlevelss();
    void startvoicelettres();
};

/// A button back to the scrolling main menu.
class returnback : public Component {
  public:
    void returnmainmenu();
};

}  // namespace zibble
