#pragma once

#include "platform/core/component.h"

namespace zibble {

class UiImage;

/// The sound button: each press switches every sound of the game off or on through the app's
/// global audio pause, and swaps the button's two pictures.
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
