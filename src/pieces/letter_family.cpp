/*
 * Registers the letter piece classes and has their lock flags watched by name. Aletter is written
 * out by hand because its start sound is delayed; the others come from ZIBBLE_LETTER_CLASSES.
 */
#include "pieces/letter_family.h"

#include "platform/core/engine.h"
#include "platform/core/flags.h"
#include "platform/media/audio.h"

namespace zibble {

// Replaces LetterPiece::start without calling it, as that would play levelstart at once.
void Aletter::start() {
    // The enabling just before has cleared the piece's own flags.
    start_routine(soundofstartscene());
    settle_at_start();
}

Routine Aletter::soundofstartscene() {
    co_await seconds(0.3);
    engine().system<Audio>().play_at(MYSOUNDSCRIPT->levelstart, object().position(), object());
}

ZIBBLE_COMPONENT(Aletter) {
    return letter_piece_type<Aletter>("Aletter");
}
// The variable exists only so that watch_flag runs during static initialisation.
[[maybe_unused]] static const bool watched_Locked_A = watch_flag("Locked_A", &Aletter::Locked_A);

// Flag also forms a variable name, so each entry needs its own.
#define ZIBBLE_REGISTER_LETTER_CLASS(Class, Flag, Marker) \
    ZIBBLE_COMPONENT(Class) {                             \
        return letter_piece_type<Class>(#Class);          \
    }                                                     \
    [[maybe_unused]] static const bool watched_##Flag = watch_flag(#Flag, &Class::Flag);
ZIBBLE_LETTER_CLASSES(ZIBBLE_REGISTER_LETTER_CLASS)
#undef ZIBBLE_REGISTER_LETTER_CLASS

}  // namespace zibble
