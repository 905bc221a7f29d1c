#pragma once

#include <array>

#include "platform/core/component.h"
#include "platform/media/audio.h"

namespace zibble {

/// One letter button of the voice board: a press plays the audio source on its own object.
/// The 26 letter classes below differ only in their names.
class VoiceButton : public Component {
  public:
    /// The audio source last played; found again on its object at every press.
    ComponentRef<AudioSource> voice;

    char letter() const { return letter_; }
    const char* type_name() const { return type_name_; }

    /// What each class's play operation does: finds, keeps and plays its object's audio source.
    void play_voice();
    /// Behind the ad-named operations a few letters keep for scenes that bind them: the board
    /// shows no ads.
    void no_ad() {}

  protected:
    VoiceButton(char letter, const char* type_name) : letter_(letter), type_name_(type_name) {}

  private:
    char letter_;
    const char* type_name_;
};

// The 26 letter classes in board order (A = position 0): class name, letter, play operation,
// the controller field that refers to it, and the name of its ad-named operation (or none).
// The parameter is not called X: the letter X is an argument.
#define ZIBBLE_VOICE_BUTTONS(ENTRY)                                                \
    ENTRY(buttonAnimation, A, Button_touch, "playButtimsound", nullptr)            \
    ENTRY(B_BUtton_animation, B, B_PLay_Animtion, "play_animation_B", nullptr)     \
    ENTRY(C_Button_Animation, C, C_PLay_Animtion, "play_animation_C", "openad")    \
    ENTRY(D_Button_Animation, D, D_PLay_Animtion, "play_animation_D", nullptr)     \
    ENTRY(E_Button_Animation, E, E_PLay_Animtion, "play_animation_E", "playads_E") \
    ENTRY(F_Button_Animation, F, F_PLay_Animtion, "play_animation_F", nullptr)     \
    ENTRY(G_Button_Animation, G, G_PLay_Animtion, "play_animation_G", nullptr)     \
    ENTRY(H_Button_Animation, H, H_PLay_Animtion, "play_animation_H", "playAD_H")  \
    ENTRY(I_Button_Animation, I, I_PLay_Animtion, "play_animation_I", nullptr)     \
    ENTRY(J_Button_Animation, J, J_PLay_Animtion, "play_animation_J", nullptr)     \
    ENTRY(K_Button_Animation, K, K_PLay_Animtion, "play_animation_K", nullptr)     \
    ENTRY(L_Button_Animation, L, L_PLay_Animtion, "play_animation_L", nullptr)     \
    ENTRY(M_Button_Animation, M, M_PLay_Animtion, "play_animation_M", "playAD_M")  \
    ENTRY(N_Button_Animation, N, N_PLay_Animtion, "play_animation_N", nullptr)     \
    ENTRY(O_Button_Animation, O, O_PLay_Animtion, "play_animation_O", nullptr)     \
    ENTRY(P_Button_Animation, P, P_PLay_Animtion, "play_animation_P", nullptr)     \
    ENTRY(Q_Button_Animation, Q, Q_PLay_Animtion, "play_animation_Q", nullptr)     \
    ENTRY(R_Button_Animation, R, R_PLay_Animtion, "play_animation_R", nullptr)     \
    ENTRY(S_Button_Animation, S, S_PLay_Animtion, "play_animation_S", "playADS_S") \
    ENTRY(T_Button_Animation, T, T_PLay_Animtion, "play_animation_T", nullptr)     \
    ENTRY(U_Button_Animation, U, U_PLay_Animtion, "play_animation_U", nullptr)     \
    ENTRY(V_Button_Animation, V, V_PLay_Animtion, "play_animation_V", nullptr)     \
    ENTRY(W_Button_Animation, W, W_PLay_Animtion, "play_animation_W", nullptr)     \
    ENTRY(X_Button_Animation, X, X_PLay_Animtion, "play_animation_X", nullptr)     \
    ENTRY(Y_Button_Animation, Y, Y_PLay_Animtion, "play_animation_Y", nullptr)     \
    ENTRY(Z_Button_Animation, Z, Z_PLay_Animtion, "play_animation_Z", "playAD_Z")

#define ZIBBLE_DECLARE_VOICE_BUTTON(Class, Letter, Play, ControllerField, Ad) \
    class Class : public VoiceButton {                                        \
      public:                                                                 \
        Class() : VoiceButton(#Letter[0], #Class) {}                          \
        void Play() { play_voice(); }                                         \
    };
ZIBBLE_VOICE_BUTTONS(ZIBBLE_DECLARE_VOICE_BUTTON)
#undef ZIBBLE_DECLARE_VOICE_BUTTON

/// What the board controller knows of one letter position.
struct VoiceLetter {
    char letter;
    const char* type_name;
    const char* controller_field;
    /// The first active instance of the letter's class, or null.
    VoiceButton* (*find_first_active)(const Engine& engine);
};

constexpr size_t kVoiceLetterCount = 26;
/// Board order: position k holds letter k (A = 0).
extern const std::array<VoiceLetter, kVoiceLetterCount> kVoiceLetters;

}  // namespace zibble
