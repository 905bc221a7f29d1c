/*
 * Connects the board's listed buttons to the letter voices. Creation looks up one component per
 * letter class, and start gives the listed buttons listeners that remember their position. A press
 * turns that position into a letter by comparing button objects, then asks the letter's component
 * to play. Problems are logged as errors and never thrown from here.
 */
#include "voice/voice_board.h"

#include "platform/core/engine.h"
#include "platform/media/ui.h"

namespace zibble {

// A letter without an active instance leaves an empty reference, which is reported only when a
// press needs it.
void voiceletter::on_create() {
    for (size_t k = 0; k < kVoiceLetterCount; ++k)
        letters[k] = ComponentRef<VoiceButton>(kVoiceLetters[k].find_first_active(engine()));
}

void voiceletter::start() {
    if (!buttons.set) return report("its buttons list is not set; no button is bound");
    ComponentRef<voiceletter> self(this);
    for (size_t i = 0; i < buttons.entries.size(); ++i) {
        const ObjectRef& entry = buttons.entries[i];
        Button* button = entry ? entry->get<Button>() : nullptr;
        // Binding stops at the first bad entry: if entry 3 is empty, 0 to 2 keep their listeners
        // and 3 onwards get none.
        if (!button)
            return report("buttons entry " + std::to_string(i) +
                          (entry ? " (\"" + entry->name() + "\") has no Button" : " is empty") +
                          "; it and the entries after it are not bound");
        int position = static_cast<int>(i);
        // The controller may go before its buttons do.
        button->add_listener([self, position] {
            if (self) self->letter_voices(position);
        });
    }
}

void voiceletter::letter_voices(int buttonIndex) {
    if (!buttons.set) return report("its buttons list is not set; nothing plays");
    const std::vector<ObjectRef>& list = buttons.entries;
    // Signed, so that a negative index is not turned into a huge unsigned one when compared.
    const auto size = static_cast<long long>(list.size());
    // The first position holding the pressed object decides the letter: if entries 2 and 5 are the
    // same button, pressing either plays C. An index past 25 plays only when its button also
    // stands among the first 26.
    for (size_t k = 0; k < kVoiceLetterCount; ++k) {
        if (buttonIndex < 0 || buttonIndex >= size)
            return report("button index " + std::to_string(buttonIndex) +
                          " is out of range for its " + std::to_string(size) +
                          " buttons; nothing plays");
        if (static_cast<long long>(k) >= size) return;
        if (list[static_cast<size_t>(buttonIndex)].get() != list[k].get()) continue;
        VoiceButton* letter = letters[k].get();
        if (!letter)
            return report(std::string("no active ") + kVoiceLetters[k].type_name + " (the letter " +
                          kVoiceLetters[k].letter +
                          ") was found when the board was made; nothing plays");
        return letter->play_voice();
    }
}

void voiceletter::report(const std::string& problem) const {
    engine().log(LogLevel::Error, engine().active_scene_name() + ": the voiceletter board on \"" +
                                      object().name() + "\": " + problem);
}

ZIBBLE_COMPONENT(voiceletter) {
    TypeBuilder<voiceletter> type("voiceletter");
    for (size_t k = 0; k < kVoiceLetterCount; ++k)
        type.element(kVoiceLetters[k].controller_field, &voiceletter::letters, k);
    return type.field("buttons", &voiceletter::buttons)
        .op("letter_voices", &voiceletter::letter_voices);
}

}  // namespace zibble
