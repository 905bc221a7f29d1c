#pragma once

#include <array>
#include <random>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/orientation.h"
#include "platform/scene/assets.h"

namespace zibble {

/// One thing to draw, in canvas pixels. A quad without an image is a solid rectangle.
struct DrawItem {
    enum class Kind { Quad, Text } kind = Kind::Quad;
    const Image* image = nullptr;
    /// Top-left, top-right, bottom-right, bottom-left of the picture as it lands on the canvas.
    std::array<Vec2, 4> corners{};
    Color color;
    std::string text;  // Text: the string, drawn centred on corners[0]
    std::string font;  // Text: font path relative to the asset folder
    float text_size = 0;
    int layer = 0;    // the sorting order of the sprite or widget; lower layers draw first
    float depth = 0;  // within a layer, larger depth (farther) draws first
    friend bool operator==(const DrawItem&, const DrawItem&) = default;
};

struct DrawList {
    Color background{0.1f, 0.1f, 0.15f, 1};
    std::vector<DrawItem> items;
    friend bool operator==(const DrawList&, const DrawList&) = default;
};

/// A component that shows something.
class Visual : public Component {
  public:
    virtual void draw(DrawList& out) const = 0;
};

/// A picture in the world, centred on its object, turned by its orientation.
class Sprite : public Visual {
  public:
    const Image* image = nullptr;
    Color color;
    /// Size in world units; zero: the picture's pixels at pixelsPerUnit.
    Vec2 size;
    float pixelsPerUnit = 100;
    int sortingOrder = 0;

    Vec2 world_size() const;
    void draw(DrawList& out) const override;
};

/// A fill colour behind everything (the scene's backdrop colour).
class Backdrop : public Visual {
  public:
    Color color{0.1f, 0.1f, 0.15f, 1};
    void draw(DrawList& out) const override { out.background = color; }
};

/// Plays keyframe clips on named triggers, moving its object's local transform.
class Animator : public Component {
  public:
    struct Key {
        float time = 0;
        Vec3 position;
        Vec3 rotation;
        Vec3 scale{1, 1, 1};
    };
    struct Clip {
        std::string trigger;
        std::vector<Key> keys;
    };
    std::vector<Clip> clips;

    void set_trigger(const std::string& name);
    void update() override;
    const std::string& playing() const { return playing_; }
    bool animating() const override { return clip_ != nullptr; }

  private:
    const Clip* clip_ = nullptr;
    std::string playing_;
    double started_at_ = 0;
};

/// A burst of particles from the object's position when it is enabled.
class ParticleBurst : public Visual {
  public:
    const Image* image = nullptr;
    int count = 30;
    float speed = 4;
    float lifetime = 1;
    float gravity = -6;
    float size = 0.25f;
    Color color;
    Color endColor{1, 1, 1, 0};
    int sortingOrder = 10;

    void on_enable() override;
    void update() override;
    void draw(DrawList& out) const override;
    int alive() const { return static_cast<int>(particles_.size()); }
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
    float size = 10;  // world units of height
    void on_enable() override { apply(); }
    void update() override { apply(); }

  private:
    void apply();
};

/// Corners of a w x h rectangle centred on `center`, turned by `orientation`, projected
/// orthographically onto the plane, in world units. A rectangle turned about x or y looks
/// foreshortened; turned a quarter about either it is a line.
std::array<Vec2, 4> project_rectangle(Vec3 center, Vec2 size, const glm::quat& orientation);

}  // namespace zibble
