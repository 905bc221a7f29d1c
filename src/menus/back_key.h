#pragma once

#include "platform/core/component.h"

namespace zibble {

/// Answers the back key (Escape, or Android's back key) with an exit prompt. The first handler
/// lives for the whole run; copies that arrive with later scenes remove themselves. The prompt
/// has to travel with it, so it sits inside the handler's own top-level object.
class backandroidbutton : public Component {
  public:
    /// The exit prompt, with a yes and a no button; shown and hidden by switching it on and off.
    ObjectRef Panel;

    void on_create() override;
    void update() override;

    /// The prompt's no button.
    void makepanelfalsewhennobutton();
    /// The prompt's yes button: back to the start screen, without the prompt.
    void exitthegamewhenbuttonyes();

  private:
    void show_prompt(bool shown);
};

}  // namespace zibble
