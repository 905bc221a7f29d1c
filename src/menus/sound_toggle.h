#pragma once

#include <string_view>

#include "platform/core/component.h"

namespace zibble {

class Engine;
class UiImage;

/// The preference that keeps the player's sound choice from one run to the next: 1 while sound
/// is off, 0 once it was switched back on; none until the first press.
inline constexpr std::string_view kSoundOffKey = "soundOff";

/// Switches sound off at start when the player left it off in an earlier run; with no choice
/// kept it does nothing at all, so a run without preferences plays as it always did.
void apply_saved_sound_choice(Engine& engine);

/// The sound button: each press switches every sound of the game off or on through the app's
/// global audio pause, swaps the button's two pictures, and keeps the choice in the
/// preferences for the next start.
class Soundmanger : public Component {
  public:
    // Set in the scene.
    ComponentRef<UiImage> Sound_On;   // drawn while sound is on
    ComponentRef<UiImage> Sound_Off;  // drawn while sound is off

    /// A toggle made while sound is off shows so, and its first press brings sound back.
    void start() override;
    void OnButtonpress();

    /// True when sound is off as far as this toggle knows.
    bool muted() const { return multe; }

  private:
    void updatebuttomimage();

    bool multe = false;
};

}  // namespace zibble
