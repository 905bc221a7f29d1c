/*
 * Turns two moments of play into effects: one component watches the A class's lock flag every
 * frame and spawns a short-lived object once, the other plays a clip at fixed pauses through a
 * routine.
 */
#include "pieces/piece_effects.h"

#include "pieces/letter_family.h"
#include "platform/core/engine.h"
#include "platform/media/audio.h"
#include "platform/scene/scene_builder.h"

namespace zibble {

void PF_A::update() {
    if (!Aletter::Locked_A || PFdone) return;
    SceneObject& effect = spawn(engine(), *particaleffect1, object().position());
    PFdone = true;
    engine().destroy(&effect, 3);
}

Routine letterapper::startletter() {
    // The pauses add up: the clip sounds about 0.8, 1.6, 2.3 and 3.0 seconds after start().
    for (double pause : {0.8, 0.8, 0.7, 0.7}) {
        co_await seconds(pause);
        engine().system<Audio>().play_at(letterapperinside, object().position(), object());
    }
}

ZIBBLE_COMPONENT(PF_A) {
    return TypeBuilder<PF_A>("PF_A")
        .required("particaleffect1", &PF_A::particaleffect1)
        .field("PFdone", &PF_A::PFdone);
}

ZIBBLE_COMPONENT(letterapper) {
    return TypeBuilder<letterapper>("letterapper")
        .required("letterapperinside", &letterapper::letterapperinside);
}

}  // namespace zibble
