/*
 * Keeps the audio pause, the saved preference and the two pictures in step.
 * apply_saved_sound_choice carries the preference into the pause, and start reads the pause, not
 * the preference; the saved choice must therefore be applied before a toggle starts, or its
 * picture shows the wrong state.
 */
#include "menus/sound_toggle.h"

#include "platform/core/engine.h"
#include "platform/device/preferences.h"
#include "platform/device/services.h"
#include "platform/media/audio.h"
#include "platform/media/ui.h"
#include "platform/scene/registry.h"

namespace zibble {

void Soundmanger::start() {
    multe = engine().system<Audio>().paused();
    updatebuttomimage();
}

void apply_saved_sound_choice(Engine& engine) {
    const Preferences& preferences = engine.system<Services>().preferences();
    // A saved 0 does not lift a pause; it only leaves the current state alone.
    if (preferences.has_key(kSoundOffKey) && preferences.get_int(kSoundOffKey) != 0)
        engine.system<Audio>().set_paused(true);
}

void Soundmanger::OnButtonpress() {
    multe = !multe;
    engine().system<Audio>().set_paused(multe);
    // A parent who muted the game finds it muted the next day; saved by the frame's end.
    engine().system<Services>().preferences().set_int(kSoundOffKey, multe ? 1 : 0);
    updatebuttomimage();
}

void Soundmanger::updatebuttomimage() {
    // One flag drives both pictures in opposite ways, so they never show together.
    if (Sound_On) Sound_On->set_enabled(!multe);
    if (Sound_Off) Sound_Off->set_enabled(multe);
}

ZIBBLE_COMPONENT(Soundmanger) {
    return TypeBuilder<Soundmanger>("Soundmanger")
        .required("Sound_On", &Soundmanger::Sound_On)
        .required("Sound_Off", &Soundmanger::Sound_Off)
        .op("OnButtonpress", &Soundmanger::OnButtonpress);
}

}  // namespace zibble
