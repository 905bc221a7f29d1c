#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/scene/registry.h"
#include "voice/voice_buttons.h"

namespace zibble {

/// The board's list of buttons, which a file may leave out (not set) or give as a list whose
/// entries are objects or null (an empty entry).
struct ButtonList {
    bool set = false;
    std::vector<ObjectRef> entries;
};

template <>
struct FieldCodec<ButtonList> {
    static std::string decode(const nlohmann::json& j, ButtonList& out, DecodeContext& ctx) {
        out.set = !j.is_null();
        if (!out.set) {
            out.entries.clear();
            return {};
        }
        return FieldCodec<std::vector<ObjectRef>>::decode(j, out.entries, ctx);
    }
};

/// The voice-letters board: a click on the button at position i of `buttons` plays the voice
/// of the letter whose position first holds that same button, so a standard board (A..Z, each
/// once) plays the letter at i.
class voiceletter : public Component {
  public:
    /// Found when the controller is created, in board order ("playButtimsound" for A, then
    /// "play_animation_B" ... "play_animation_Z"); empty where no instance was active.
    std::array<ComponentRef<VoiceButton>, kVoiceLetterCount> letters;
    ButtonList buttons;

    void on_create() override;
    /// Gives each listed button a listener of its own that calls letter_voices(its position).
    void start() override;
    void letter_voices(int buttonIndex);

  private:
    void report(const std::string& problem) const;
};

}  // namespace zibble
