#pragma once

#include <optional>

#include "platform/core/component.h"
#include "platform/core/input.h"
#include "platform/media/key_highlight.h"
#include "platform/physics/drop_target.h"
#include "platform/physics/physics.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_file.h"
#include "shared/sound_set.h"

namespace zibble {

/// What sets one letter class apart: its class-wide lock flag, the slot marker its placement
/// removes, and whether its spring stays on while it is dragged (true for the A class only; the
/// A class's late start sound is its own start hook).
struct LetterClass {
    bool& lock_flag;
    const char* slot_marker;
    bool spring_on_while_dragged = false;
};

/// A draggable piece that snaps onto its outline or springs back. Every letter class is one of
/// these with its own LetterClass; placement is told to the rest of the game only through the
/// class's lock flag.
class LetterPiece : public Component, public DropTarget, public KeyCarriable {
  public:
    // Fields, in the order the scene files know them.
    ObjectRef A_whiteLetter;
    const ObjectTemplate* matchingletterPF = nullptr;
    float deltaX = 0;
    float deltay = 0;
    bool anamallocked = false;
    bool letterhavebeenhatching = false;
    Vec2 installpos;
    Body* myrigibody = nullptr;
    SpringJoint* myspring = nullptr;
    bool movesoundhavebeenfinished = false;
    bool matchsoundhappen = false;
    const scritableobject* MYSOUNDSCRIPT = nullptr;

    void on_enable() override;
    void on_disable() override;
    void start() override;
    void update() override;

    /// The spring-back after a failed drop.
    Routine waitlettertoanimation();

    /// Whether the touch with this id has taken the piece and not yet ended.
    bool held_by(int touch_id) const { return holder_ == touch_id; }

    /// |piece - outline| <= 1.0 on both axes, edges included.
    static bool within_drop_tolerance(Vec2 piece, Vec2 outline);
    Vec2 drop_target_position() const override;
    const LetterClass& letter_class() const { return class_; }

    // Keys carry it as a finger does; the drop runs the same test as a lifted finger.
    /// Not placed, nor locked.
    bool can_carry() const override { return !class_.lock_flag && !anamallocked; }
    /// Its outline.
    SceneObject* carry_spot() const override { return A_whiteLetter.get(); }
    void key_pick_up() override;
    void key_carry_to(Vec2 point) override;
    void key_drop_at(Vec2 point) override;

  protected:
    explicit LetterPiece(LetterClass letter_class) : class_(letter_class) {}
    /// Start without the start sound: records the install position, finds the body and spring.
    void settle_at_start();

  private:
    void clear_piece_flags();
    void touch_began(const Touch& touch, Vec2 point);
    void touch_moved(const Touch& touch, Vec2 point);
    void touch_ended(const Touch& touch);
    static const Touch* find_touch(const InputFrame& input, int touch_id);
    void follow(const Touch& touch);
    /// Whether a finger still on the screen drags the piece (a placed piece drags nothing).
    bool drags_a_finger() const;
    bool another_piece_held() const;
    void take_hold();
    void carry_to(Vec2 point);
    void drop();
    bool held_by_another_piece(int touch_id) const;
    void place_on(Vec2 outline);
    bool touches_own_collider(Vec2 point) const;
    void play(const AudioClip* clip);

    LetterClass class_;
    /// The id of the touch that took the piece, until it lifts: it drags the piece wherever it
    /// goes, and only its end runs the drop test.
    std::optional<int> holder_;
    /// Where the holding touch last sent the piece.
    std::optional<Vec2> drag_target_;
    /// Picked up by the keys (KeyHighlight) and not yet dropped.
    bool key_held_ = false;
};

/// The fields and needs every letter class declares to the registry.
template <class T>
TypeBuilder<T> letter_piece_type(const char* name) {
    TypeBuilder<T> type(name);
    type.required("A_whiteLetter", &T::A_whiteLetter)
        .required("matchingletterPF", &T::matchingletterPF)
        .field("deltaX", &T::deltaX)
        .field("deltay", &T::deltay)
        .field("anamallocked", &T::anamallocked)
        .field("letterhavebeenhatching", &T::letterhavebeenhatching)
        .field("movesoundhavebeenfinished", &T::movesoundhavebeenfinished)
        .field("matchsoundhappen", &T::matchsoundhappen)
        .required("MYSOUNDSCRIPT", &T::MYSOUNDSCRIPT)
        .template needs<Body>("Body")
        .template needs<Collider>("collider")
        .template needs<SpringJoint>("SpringJoint");
    return type;
}

}  // namespace zibble
