/*
 * Gives a level its win effects: a cup animation and a background fade that run when called, and a
 * flare holder that turns by itself every frame. The first two log an error and do nothing visible
 * when the component they act on is missing.
 */
#include "levels/win_decorations.h"

#include "platform/core/engine.h"
#include "platform/media/graphics.h"
#include "platform/media/ui.h"
#include "platform/scene/registry.h"

namespace zibble {

namespace {
void report_missing(Component& self, const char* type, const char* what) {
    Engine& engine = self.engine();
    engine.log(LogLevel::Error, engine.active_scene_name() + ": object \"" + self.object().name() +
                                    "\" has no " + type + "; " + what);
}
}  // namespace

void mycupwin::start() {
    myAnimator = object().get<Animator>();
}

void mycupwin::mycupmovedown() {
    if (!myAnimator) return report_missing(*this, "Animator", "the cup does not move");
    myAnimator->set_trigger("cupdown");
}

void transparency::changecolor() {
    // Each call takes off 0.1 times the frame time, so the fade's speed depends on how many calls
    // a frame makes: ten calls at 0.02 s lower the alpha by 0.02.
    time -= 0.1f * static_cast<float>(engine().frame_time());
    image = object().get<UiImage>();
    if (!image) return report_missing(*this, "UiImage", "the background does not fade");
    image->color = {1, 1, 1, time};
}

void RotateFlareHolder::update() {
    float dt = static_cast<float>(engine().frame_time());
    // Turns about different axes do not commute, so reordering these three changes the motion.
    object().turn({0, 1, 0}, -60 * dt);
    object().turn({1, 0, 0}, -30 * dt);
    object().turn({0, 0, 1}, -12 * dt);
}

ZIBBLE_COMPONENT(mycupwin) {
    return TypeBuilder<mycupwin>("mycupwin")
        .needs<Animator>("Animator")
        .op("mycupmovedown", &mycupwin::mycupmovedown);
}

ZIBBLE_COMPONENT(transparency) {
    return TypeBuilder<transparency>("transparency")
        .field("time", &transparency::time)
        .needs<UiImage>("UiImage")
        .op("changecolor", &transparency::changecolor);
}

ZIBBLE_COMPONENT(RotateFlareHolder) {
    return TypeBuilder<RotateFlareHolder>("RotateFlareHolder");
}

}  // namespace zibble
