#pragma once

#include <string_view>

#include "platform/core/component.h"

namespace zibble {

/// The scene of the category menu: where the back button leads, and where a won level goes
/// when its next level cannot be loaded.
inline constexpr std::string_view kCategoryMenuScene = "scroller main menu";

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

/// The quit button: the only way the game ends itself. Where the app cannot end itself (a
/// browser tab) the button's object switches itself off at start.
class exitbutton : public Component {
  public:
    void start() override;
    void Exitgame();
};

/// Switches the button on its own object off and on again.
class hidebutton : public Component {
  public:
    void disbale_Button();
    void enablebutton();

  private:
    void set_interactable(bool interactable);
};

}  // namespace zibble
