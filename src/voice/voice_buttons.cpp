/*
 * Makes the letter buttons play, registers their classes and builds the table the board controller
 * reads. Both the registrations and the table expand from the one list in the header, so a class
 * and its table row cannot drift apart. A press runs the class's own play operation, which leads
 * to the shared `play_voice`.
 */
#include "voice/voice_buttons.h"

#include <string>

#include "platform/core/engine.h"
#include "platform/scene/registry.h"

namespace zibble {

void VoiceButton::play_voice() {
    AudioSource* source = object().get<AudioSource>();
    // Stored before the null test, so a press that finds no source also clears what an earlier
    // press kept.
    voice = ComponentRef<AudioSource>(source);
    if (!source) {
        engine().log(LogLevel::Error, engine().active_scene_name() + ": object \"" +
                                          object().name() + "\" has no AudioSource, so its " +
                                          type_name() + " cannot say the letter " +
                                          std::string(1, letter()));
        return;
    }
    source->play();
}

namespace {
// Shared registration for each letter; `ad` is null for letters without an ad-named operation.
template <class T>
TypeBuilder<T> voice_button_type(const char* name, const char* voice_field, const char* play,
                                 void (T::*play_operation)(), const char* ad) {
    TypeBuilder<T> type(name);
    type.field(voice_field, &T::voice).op(play, play_operation);
    if (ad) type.op(ad, &T::no_ad);
    return type;
}
}  // namespace

#define ZIBBLE_REGISTER_VOICE_BUTTON(Class, Letter, Play, ControllerField, Ad)              \
    ZIBBLE_COMPONENT(Class) {                                                               \
        return voice_button_type<Class>(#Class, #Letter "_voice", #Play, &Class::Play, Ad); \
    }
// For the letter A this registers `buttonAnimation` with the field "A_voice" and the operation
// "Button_touch".
ZIBBLE_VOICE_BUTTONS(ZIBBLE_REGISTER_VOICE_BUTTON)
#undef ZIBBLE_REGISTER_VOICE_BUTTON

#define ZIBBLE_VOICE_LETTER(Class, Letter, Play, ControllerField, Ad)                           \
    VoiceLetter{#Letter[0], #Class, ControllerField, [](const Engine& engine) -> VoiceButton* { \
                    return engine.find_first_active<Class>();                                   \
                }},
// Constant, so that types registered from other files may read it while they register.
constinit const std::array<VoiceLetter, kVoiceLetterCount> kVoiceLetters{
    {ZIBBLE_VOICE_BUTTONS(ZIBBLE_VOICE_LETTER)}};
#undef ZIBBLE_VOICE_LETTER

}  // namespace zibble
