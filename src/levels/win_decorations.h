#pragma once

#include "platform/core/component.h"

namespace zibble {

class Animator;
class UiImage;

/// The cup of a level: its win animation starts on the trigger "cupdown".
class mycupwin : public Component {
  public:
    Animator* myAnimator = nullptr;

    void start() override;
    void mycupmovedown();
};

/// The background fade: each call lowers the alpha of the object's UI image by one step.
class transparency : public Component {
  public:
    UiImage* image = nullptr;
    float time = 1;  // the current alpha

    void changecolor();
};

/// Spins its object about its own three axes, at a rate independent of the frame rate.
class RotateFlareHolder : public Component {
  public:
    void update() override;
};

}  // namespace zibble
