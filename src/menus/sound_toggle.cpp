#include "menus/sound_toggle.h"

#include "platform/core/engine.h"
#include "platform/media/audio.h"
#include "platform/media/ui.h"
#include "platform/scene/registry.h"

namespace zibble {

void Soundmanger::start() {
    multe = engine().system<Audio>().paused();
    updatebuttomimage();
}

void Soundmanger::OnButtonpress() {
    multe = !multe;
    engine().system<Audio>().set_paused(multe);
    updatebuttomimage();
}

void Soundmanger::updatebuttomimage() {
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
