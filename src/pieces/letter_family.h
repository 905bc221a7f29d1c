/*
 * Declares one piece class per letter, each differing from the shared LetterPiece behaviour only
 * in the data it passes to the base constructor. A is written by hand because it also changes the
 * start; the rest are generated from one list, which the source file expands again to register
 * them. Each class has its own static lock flag, shared by all instances of that letter.
 */
#pragma once

#include "pieces/letter_piece.h"

namespace zibble {

/// The A piece: its start sound comes 0.3 s late, and its spring stays on while it is dragged.
class Aletter : public LetterPiece {
  public:
    // Static, so it outlives a single piece; clear_piece_flags resets the per-piece flags and
    // leaves this one alone.
    static inline bool Locked_A = false;
    // The third value is the spring setting that touch_moved applies during a drag; the generated
    // classes leave it at its default.
    Aletter() : LetterPiece({Locked_A, "whitechoose (4)", true}) {}
    void start() override;
    Routine soundofstartscene();
};

// The other 25 letter classes: class name, class-wide lock flag, slot marker it removes.
#define ZIBBLE_LETTER_CLASSES(X)                 \
    X(B_letter, B_LOcked, "whitechoose (2)")     \
    X(C_letter, Locked_C, "whitechoose (3)")     \
    X(D_lettereyes, Locked_D, "whitechoose (1)") \
    X(E_letter, LOcked_E, "whitechoose (2)")     \
    X(F_letter, Locked_f, "whitechoose (3)")     \
    X(G_letter, LOcked_G, "whitechoose (1)")     \
    X(H_letter, Locked_H, "whitechoose (4)")     \
    X(I_letter, I_Locked, "whitechoose (2)")     \
    X(J_letter, J_Locked, "whitechoose (3)")     \
    X(K_letter, K_Locked, "whitechoose (2)")     \
    X(L_letter, Locked_L, "whitechoose (3)")     \
    X(M_letter, Locked_M, "whitechoose (4)")     \
    X(N_letter, Locked_N, "whitechoose (1)")     \
    X(O_letter, Locked_o, "whitechoose (1)")     \
    X(P_letter, Locked_P, "whitechoose (3)")     \
    X(Q_letter, Locked_Q, "whitechoose (2)")     \
    X(R_letter, R_Locked, "whitechoose (1)")     \
    X(S_letter, S_Locked, "whitechoose (2)")     \
    X(T_letter, Locked_T, "whitechoose (4)")     \
    X(U_letter, U_Locked, "whitechoose (1)")     \
    X(V_letter, V_Locked, "whitechoose (3)")     \
    X(W_letter, W_Locked, "whitechoose (1)")     \
    X(X_letter, X_Locked, "whitechoose (4)")     \
    X(Y_letter, Locked_Y, "whitechoose (4)")     \
    X(Z__letter, Z_locked, "whitechoose (2)")

// The row X(B_letter, B_LOcked, "whitechoose (2)") becomes class B_letter with a static flag
// B_LOcked, starting false, and a constructor that passes the flag and the marker to the base.
// Flag names are spelled differently from row to row, and the source file registers them under
// exactly this spelling.
#define ZIBBLE_DECLARE_LETTER_CLASS(Class, Flag, Marker) \
    class Class : public LetterPiece {                   \
      public:                                            \
        static inline bool Flag = false;                 \
        Class() : LetterPiece({Flag, Marker}) {}         \
    };
ZIBBLE_LETTER_CLASSES(ZIBBLE_DECLARE_LETTER_CLASS)
#undef ZIBBLE_DECLARE_LETTER_CLASS

}  // namespace zibble
