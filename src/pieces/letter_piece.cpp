#include "pieces/letter_piece.h"

#include <cmath>
#include <utility>

#include "platform/core/engine.h"
#include "platform/media/audio.h"
#include "platform/scene/scene_builder.h"

namespace zibble {

// Each axis is tested alone, limits included, so the area is a square. For an outline at (2, 3), a
// piece at (3, 2) matches and one at (3.1, 3) does not.
bool LetterPiece::within_drop_tolerance(Vec2 piece, Vec2 outline) {
    return std::abs(piece.x - outline.x) <= 1.0f && std::abs(piece.y - outline.y) <= 1.0f;
}

// Falls back to the piece's own position when the outline is gone, so callers get a usable point
// either way.
Vec2 LetterPiece::drop_target_position() const {
    return A_whiteLetter ? A_whiteLetter->position().xy() : object().position().xy();
}

void LetterPiece::clear_piece_flags() {
    anamallocked = false;
    letterhavebeenhatching = false;
    movesoundhavebeenfinished = false;
    matchsoundhappen = false;
}

void LetterPiece::on_enable() {
    clear_piece_flags();
}

void LetterPiece::on_disable() {
    holder_.reset();  // a piece switched off lets go of the finger
    key_held_ = false;
}

void LetterPiece::start() {
    clear_piece_flags();
    play(MYSOUNDSCRIPT->levelstart);
    settle_at_start();
}

// installpos is taken before any drag, because a missed drop returns the piece to it. The spring
// starts disabled so it does not pull on a resting piece.
void LetterPiece::settle_at_start() {
    installpos = object().position().xy();
    myrigibody = object().get<Body>();
    myspring = object().get<SpringJoint>();
    myspring->set_enabled(false);
}

void LetterPiece::play(const AudioClip* clip) {
    engine().system<Audio>().play_at(clip, object().position(), object());
}

bool LetterPiece::touches_own_collider(Vec2 point) const {
    Collider* hit = engine().system<PhysicsScene>().collider_at(point);
    return hit && &hit->object() == &object();
}

void LetterPiece::update() {
    const InputFrame& input = this->input();
    if (input.touch_count() == 0) {
        holder_.reset();
        return;
    }
    if (anamallocked) return;
    // The finger that holds the piece drives it alone; a free piece listens to every finger, so
    // a thumb resting on the edge of the screen does not stop a drag with another one.
    if (holder_) {
        const Touch* held = find_touch(input, *holder_);
        if (held) return follow(*held);
        holder_.reset();
    }
    if (another_piece_held()) return;  // one piece in the hand at a time
    for (int i = 0; i < input.touch_count() && !holder_; ++i)
        if (!held_by_another_piece(input.touch(i).id)) follow(input.touch(i));
}

const Touch* LetterPiece::find_touch(const InputFrame& input, int touch_id) {
    for (int i = 0; i < input.touch_count(); ++i)
        if (input.touch(i).id == touch_id) return &input.touch(i);
    return nullptr;
}

void LetterPiece::follow(const Touch& touch) {
    Vec2 point = engine().camera().screen_to_world(touch.position);
    switch (touch.phase) {
        case TouchPhase::Began:
            touch_began(touch, point);
            break;
        case TouchPhase::Moved:
            touch_moved(touch, point);
            break;
        case TouchPhase::Ended:
            touch_ended(touch);
            break;
        case TouchPhase::Cancelled:
            if (held_by(touch.id)) holder_.reset();
            break;
        case TouchPhase::Stationary:
            break;
    }
}

bool LetterPiece::drags_a_finger() const {
    if (!holder_ || class_.lock_flag) return false;  // a placed piece under a finger holds nothing
    const Touch* held = find_touch(input(), *holder_);
    return held && held->phase != TouchPhase::Ended && held->phase != TouchPhase::Cancelled;
}

bool LetterPiece::held_by_another_piece(int touch_id) const {
    bool held = false;
    engine().for_each_component(ComponentFilter::Started, [&](const Component& component) {
        const auto* piece = dynamic_cast<const LetterPiece*>(&component);
        held = held || (piece && piece != this && piece->held_by(touch_id));
    });
    return held;
}

bool LetterPiece::another_piece_held() const {
    bool held = false;
    engine().for_each_component(ComponentFilter::Started, [&](const Component& component) {
        const auto* piece = dynamic_cast<const LetterPiece*>(&component);
        held = held || (piece && piece != this && piece->drags_a_finger());
    });
    return held;
}

void LetterPiece::touch_began(const Touch& touch, Vec2 point) {
    holder_.reset();  // a touch that begins is a new one, whatever its id
    if (!touches_own_collider(point)) return;
    holder_ = touch.id;  // a placed piece too: it cannot be dragged, and its drop test passes
    Vec3 position = object().position();
    deltaX = point.x - position.x;
    deltay = point.y - position.y;
    take_hold();
}

void LetterPiece::take_hold() {
    drag_target_.reset();
    myrigibody->set_kinematic(true);
    myspring->set_enabled(false);
    if (!movesoundhavebeenfinished) play(MYSOUNDSCRIPT->whenplayertouchletter);
}

void LetterPiece::touch_moved(const Touch& touch, Vec2 point) {
    if (!held_by(touch.id)) {
        if (class_.lock_flag || !touches_own_collider(point)) return;
        holder_ = touch.id;  // moved onto the piece
    }
    if (class_.lock_flag) return;
    // The piece's origin goes to the finger itself, not to the finger less the offset.
    carry_to(point);
}

void LetterPiece::carry_to(Vec2 point) {
    myrigibody->set_kinematic(true);
    myspring->set_enabled(class_.spring_on_while_dragged);
    myrigibody->move_position(point);
    drag_target_ = point;
}

void LetterPiece::touch_ended(const Touch& touch) {
    if (!held_by(touch.id)) return;
    holder_.reset();
    drop();
}

void LetterPiece::key_pick_up() {
    if (!can_carry()) return;
    key_held_ = true;
    take_hold();
}

void LetterPiece::key_carry_to(Vec2 point) {
    if (key_held_ && can_carry()) carry_to(point);
}

void LetterPiece::key_drop_at(Vec2 point) {
    if (!std::exchange(key_held_, false) || !can_carry()) return;
    // Where the move under way would have taken it, at once: the test reads the transform.
    object().set_position({point.x, point.y, object().position().z});
    drop();
}

void LetterPiece::drop() {
    // The outline is only missing when the scene has removed it; the piece then stays put.
    if (!A_whiteLetter) return;
    Vec2 outline = A_whiteLetter->position().xy();
    if (within_drop_tolerance(object().position().xy(), outline)) {
        place_on(outline);
    } else {
        play(MYSOUNDSCRIPT->notmatch);
        start_routine(waitlettertoanimation());
    }
}

void LetterPiece::place_on(Vec2 outline) {
    movesoundhavebeenfinished = true;
    if (!matchsoundhappen) {
        play(MYSOUNDSCRIPT->whenplayermathletter);  // still where the finger left it
        matchsoundhappen = true;
    }
    object().set_position({outline.x, outline.y, 0});
    class_.lock_flag = true;
    if (!letterhavebeenhatching) {
        SceneObject& effect = spawn(engine(), *matchingletterPF, object().position());
        letterhavebeenhatching = true;
        engine().destroy(&effect, 3);
    }
    if (SceneObject* marker = engine().find_active(class_.slot_marker)) engine().destroy(marker);
}

Routine LetterPiece::waitlettertoanimation() {
    myrigibody->set_kinematic(false);
    myspring->set_enabled(true);
    co_await seconds(0.5);
    if (holder_) {  // caught on its way back: it stays under the finger
        object().set_rotation({0, 0, 0});
        // Setting the transform cancels the move under way: put it where that move was going.
        if (drag_target_)
            object().set_position({drag_target_->x, drag_target_->y, object().position().z});
        co_return;
    }
    myspring->set_enabled(false);
    myrigibody->set_type(BodyType::Static);
    myrigibody->set_kinematic(true);
    object().set_rotation({0, 0, 0});
    object().set_position({installpos.x, installpos.y, 0});
}

}  // namespace zibble
