#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/orientation.h"
#include "platform/scene/assets.h"

namespace zibble {

/// One thing to draw, in canvas pixels. A quad without an image is a solid rectangle.
struct DrawItem {
    /// A picture or rectangle between `corners`, or a line of text.
    enum class Kind { Quad, Text } kind = Kind::Quad;
    /// Quad: the picture; null for a solid rectangle.
    const Image* image = nullptr;
    /// Top-left, top-right, bottom-right, bottom-left of the picture as it lands on the canvas.
    std::array<Vec2, 4> corners{};
    /// Multiplies the picture's colours; the fill of a solid rectangle; the text's colour.
    Color color;
    /// Solid rectangle: its corners rounded to this radius, in canvas pixels (at most half its
    /// shorter side, which makes a pill).
    float corner_radius = 0;
    std::string text;  ///< Text: the string, drawn centred on corners[0]
    std::string font;  ///< Text: font path relative to the asset folder
    /// Text: the font size, in canvas pixels.
    float text_size = 0;
    int layer = 0;    ///< the sorting order of the sprite or widget; lower layers draw first
    float depth = 0;  ///< within a layer, larger depth (farther) draws first
    /// Same in every field (the tests compare drawings).
    friend bool operator==(const DrawItem&, const DrawItem&) = default;
};

/// One frame's drawing: what a backend presents, and what tells whether the picture changed.
struct DrawList {
    /// Fills the canvas before the items; its alpha is ignored.
    Color background{0.1f, 0.1f, 0.15f, 1};
    /// Back to front: the first is drawn first.
    std::vector<DrawItem> items;
    /// Which scene this draws (Engine::scenes_loaded() when collected): a backend may let go of
    /// what only an earlier scene drew.
    std::uint64_t scene = 0;
    /// Same background, items and scene.
    friend bool operator==(const DrawList&, const DrawList&) = default;
};

/// An engine system that draws above the game (the pages of the ad stand-ins): collect_drawing
/// adds its drawing after the game's, in the systems' order.
class DrawnAbove {
  public:
    virtual ~DrawnAbove() = default;
    /// Adds what the system shows above the game to `out`.
    virtual void draw_above(DrawList& out) const = 0;
};

/// Everything visible in `engine`, in drawing order: the enabled visuals by layer and depth,
/// then what systems draw above the game. What a session presents after each frame.
void collect_drawing(const Engine& engine, DrawList& out);

/// A component that shows something.
class Visual : public Component {
  public:
    /// Adds what it shows to `out`; called on enabled visuals by collect_drawing().
    virtual void draw(DrawList& out) const = 0;
};

/// A picture in the world, centred on its object, turned by its orientation.
class Sprite : public Visual {
  public:
    /// Null: a solid rectangle of `color`.
    const Image* image = nullptr;
    /// Multiplies the picture's colours.
    Color color;
    /// Size in world units; zero: the picture's pixels at pixelsPerUnit.
    Vec2 size;
    /// Picture pixels to a world unit, when `size` is zero.
    float pixelsPerUnit = 100;
    /// The layer it draws in; higher draws over lower.
    int sortingOrder = 0;

    /// Width and height in world units, before the object's scale.
    Vec2 world_size() const;
    /// One quad, placed by the camera.
    void draw(DrawList& out) const override;
};

/// A fill colour behind everything (the scene's backdrop colour).
class Backdrop : public Visual {
  public:
    /// The colour the canvas is cleared to.
    Color color{0.1f, 0.1f, 0.15f, 1};
    /// Sets the list's background; the last enabled backdrop wins.
    void draw(DrawList& out) const override { out.background = color; }
};

/// Plays keyframe clips on named triggers, moving its object's local transform.
class Animator : public Component {
  public:
    /// The local transform at one moment of a clip; between keys it is blended linearly.
    struct Key {
        float time = 0;  ///< seconds since the clip started
        Vec3 position;
        Vec3 rotation;  ///< degrees, as SceneObject::set_local_rotation takes them
        Vec3 scale{1, 1, 1};
    };
    /// Keys in time order, played when `trigger` is set.
    struct Clip {
        std::string trigger;    ///< the name set_trigger() starts it by
        std::vector<Key> keys;  ///< in time order; a clip without keys never plays
    };
    /// The clips it can play.
    std::vector<Clip> clips;

    /// Starts the clip of this trigger from its beginning (traced as `trigger`); none: no change.
    void set_trigger(const std::string& name);
    /// Moves the object to the clip's pose at this time; the last key is held when it ends.
    void update() override;
    /// The trigger of the clip started last, or "".
    const std::string& playing() const { return playing_; }
    /// While a clip runs.
    bool animating() const override { return clip_ != nullptr; }

  private:
    const Clip* clip_ = nullptr;
    std::string playing_;
    double started_at_ = 0;
};

/// A burst of particles from the object's position when it is enabled.
class ParticleBurst : public Visual {
  public:
    /// Null: solid squares.
    const Image* image = nullptr;
    /// Particles in one burst.
    int count = 30;
    /// Fastest start speed in units a second; each particle gets half to all of it.
    float speed = 4;
    /// Seconds a particle lives.
    float lifetime = 1;
    /// Vertical acceleration in units a second squared; negative pulls down.
    float gravity = -6;
    /// Side of a particle's square, in world units.
    float size = 0.25f;
    /// The colour at birth; it fades to `endColor` over the lifetime.
    Color color;
    Color endColor{1, 1, 1, 0};  ///< the colour at the end of the lifetime
    /// The layer it draws in.
    int sortingOrder = 10;

    /// Starts a new burst, the same every time for the same object.
    void on_enable() override;
    /// Moves and ages the particles; removes those past their lifetime.
    void update() override;
    /// One quad per particle.
    void draw(DrawList& out) const override;
    /// Particles still alive.
    int alive() const { return static_cast<int>(particles_.size()); }
    /// While any particle is alive.
    bool animating() const override { return !particles_.empty(); }

  private:
    struct Particle {
        Vec2 position;
        Vec2 velocity;
        float age = 0;
    };
    std::vector<Particle> particles_;
    std::minstd_rand random_;
    double last_time_ = 0;
};

/// Points the main camera: its object's position is the centre of the view.
class MainCamera : public Component {
  public:
    float size = 10;  ///< world units of height
    /// Points the camera at once.
    void on_enable() override { apply(); }
    /// Points the camera every frame, so it follows its object.
    void update() override { apply(); }

  private:
    void apply();
};

/// Corners of a w x h rectangle centred on `center`, turned by `orientation`, projected
/// orthographically onto the plane, in world units. A rectangle turned about x or y looks
/// foreshortened; turned a quarter about either it is a line.
std::array<Vec2, 4> project_rectangle(Vec3 center, Vec2 size, const glm::quat& orientation);

}  // namespace zibble
