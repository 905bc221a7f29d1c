#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/engine_system.h"
#include "platform/core/math.h"
#include "platform/media/graphics.h"

namespace zibble {

class Engine;
class SceneObject;

/// A piece that keys can pick up and carry to a spot, as a finger drags it: the highlight moves
/// between the spots while it is carried, and a drop there runs the piece's own drop test.
class KeyCarriable {
  public:
    virtual ~KeyCarriable() = default;
    /// Whether it may be picked up now (not placed yet).
    virtual bool can_carry() const = 0;
    /// The object that marks where it belongs (its outline), or null.
    virtual SceneObject* carry_spot() const = 0;
    /// Takes hold of it, as a finger that goes down on it does.
    virtual void key_pick_up() = 0;
    /// While held: moves it over `point` (world units), as a finger that moves there does.
    virtual void key_carry_to(Vec2 point) = 0;
    /// While held: lets go of it at `point` (world units), as a finger that lifts there does.
    virtual void key_drop_at(Vec2 point) = 0;
};

/// A component that lays out children the highlight may move between (a row of pages that
/// scrolls): it shows the one the highlight moves to, and says where the highlight starts.
class HighlightFollower {
  public:
    virtual ~HighlightFollower() = default;
    /// The highlight moved to `chosen`, which may lie anywhere in the scene.
    virtual void highlight_moved_to(const SceneObject& chosen) = 0;
    /// The object a highlight that turns on steps from, or null.
    virtual const SceneObject* highlight_start() const = 0;
    /// Whether `object` is one of what it lays out: the side arrows do not leave those.
    virtual bool shows(const SceneObject& object) const = 0;
};

/// The keyboard and switch highlight: a ring around one thing that can be chosen (a button, a
/// piece, or while a piece is carried, an outline), moved by Tab and the arrow keys, and chosen
/// by Space or Enter. It is off until one of those keys is used, so a pointer user sees nothing
/// of it; in switch mode it is always on and steps forward by itself, so one key does all.
/// While a modal object is shown only its buttons can be chosen, and only its keys count.
/// An engine system: it takes the keys just before the update pass and draws the ring above
/// the game, before the ad pages.
class KeyHighlight : public EngineSystem, public DrawnAbove {
  public:
    /// The highlight of `engine`, off.
    explicit KeyHighlight(Engine& engine) : engine_(&engine) {}
    /// Switch mode steps no faster and no slower than this.
    static constexpr double kShortestSwitchStep = 0.25;
    static constexpr double kLongestSwitchStep = 600;
    /// 0 (off), or a step within kShortestSwitchStep..kLongestSwitchStep seconds.
    static bool valid_switch_step(double seconds) {
        return seconds == 0 || (seconds >= kShortestSwitchStep && seconds <= kLongestSwitchStep);
    }
    /// Seconds between the steps of switch mode; 0 (the default) turns it off.
    void set_switch_step(double seconds);
    double switch_step() const { return switch_step_; }
    /// Whether the ring shows.
    bool shown() const { return shown_; }
    /// The object the ring is around, or null.
    const SceneObject* chosen() const;
    /// The piece that keys have picked up, or null.
    const Component* carried() const { return carried_.get(); }
    /// Moves the ring to `object` if it can be chosen (a follower that scrolled by itself).
    void move_to(Engine& engine, const SceneObject& object);
    /// Takes this frame's keys and, in switch mode, the step that fell due. The engine calls it
    /// once a frame, before the update pass.
    void frame(Engine& engine);
    /// Seconds of game time until switch mode's next step; infinity when none is coming.
    double due_in(double now) const;
    /// The ring, above everything the game draws.
    void draw(const Engine& engine, DrawList& out) const;

    /// frame() for the engine it belongs to.
    void before_update() override { frame(*engine_); }
    /// When switch mode's next step falls due; infinity when none is coming.
    double next_due() const override;
    /// draw() for the engine it belongs to.
    void draw_above(DrawList& out) const override { draw(*engine_, out); }

  private:
    struct Choice {
        ComponentRef<Component> owner;  // the button, or the piece (of the spot)
        bool spot = false;              // the piece's outline rather than the piece
        const SceneObject* object() const;
        friend bool operator==(const Choice& a, const Choice& b) {
            return a.owner.get() == b.owner.get() && a.spot == b.spot;
        }
    };
    std::vector<Choice> choices(const Engine& engine) const;
    int index_of_chosen(const std::vector<Choice>& list) const;
    int start_index(const Engine& engine, const std::vector<Choice>& list) const;
    void land(Engine& engine, const Choice& choice);
    void choose(Engine& engine, const std::vector<Choice>& list, int index);
    /// Moves the ring `direction` places on in reading order; `round` goes on from the end to
    /// the start and back.
    void step(Engine& engine, int direction, bool round);
    /// The follower that lays `object` out, or null.
    static const HighlightFollower* follower_showing(const Engine& engine,
                                                     const SceneObject* object);

    Engine* engine_;
    bool shown_ = false;
    Choice chosen_;
    ComponentRef<Component> carried_;
    double switch_step_ = 0;
    double next_step_at_ = 0;
};

}  // namespace zibble
