/*
 * Collects what a frame shows and runs the components that supply it. Visual components add items
 * in world order of their own, already converted to screen corners by the engine's camera; the
 * list is then sorted by layer and depth, and systems that draw above the scene add theirs last.
 * Animators move their object between timed keys, particle bursts simulate their own sparks, and
 * both measure time by the engine's clock. The registrations at the end tell the loader which
 * fields exist and which values they accept.
 */
#include "platform/media/graphics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/core/engine.h"
#include "platform/scene/registry.h"

namespace zibble {

void collect_drawing(const Engine& engine, DrawList& out) {
    // The caller may reuse one list from frame to frame; without this the old items would be drawn
    // again.
    out.items.clear();
    out.scene = engine.scenes_loaded();
    engine.for_each_component(ComponentFilter::Enabled, [&out](const Component& c) {
        if (const auto* visual = dynamic_cast<const Visual*>(&c)) visual->draw(out);
    });
    // The sort is stable so that items equal in layer and depth keep the order in which they were
    // collected and do not swap between frames.
    std::stable_sort(out.items.begin(), out.items.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.layer != b.layer) return a.layer < b.layer;
        return a.depth > b.depth;  // farther (larger z) first
    });
    // Must come after the sort, which would otherwise mix these items in among the scene's layers.
    engine.for_each_system([&out](const EngineSystem& system) {
        if (const auto* above = dynamic_cast<const DrawnAbove*>(&system)) above->draw_above(out);
    });
}

std::array<Vec2, 4> project_rectangle(Vec3 center, Vec2 size, const glm::quat& orientation) {
    // Corners run from the top left through top right and bottom right to bottom left, with y
    // pointing up. A size of 4 by 2 gives (-2, 1), (2, 1), (2, -1), (-2, -1) before turning.
    std::array<Vec2, 4> local{Vec2{-size.x / 2, size.y / 2}, Vec2{size.x / 2, size.y / 2},
                              Vec2{size.x / 2, -size.y / 2}, Vec2{-size.x / 2, -size.y / 2}};
    std::array<Vec2, 4> out{};
    for (size_t i = 0; i < 4; ++i) {
        // Dropping the depth after turning is the orthographic view.
        glm::vec3 turned = orientation * glm::vec3(local[i].x, local[i].y, 0);
        out[i] = {center.x + turned.x, center.y + turned.y};
    }
    return out;
}

Vec2 Sprite::world_size() const {
    // One non-zero side is enough for `size` to be used whole; the image's own size counts only
    // when both are zero. An image 200 pixels wide at 100 pixelsPerUnit is then 2 units wide.
    if (size.x != 0 || size.y != 0 || !image) return size;
    return {image->width_px() / pixelsPerUnit, image->height_px() / pixelsPerUnit};
}

void Sprite::draw(DrawList& out) const {
    Vec3 scale = object().scale();
    Vec2 extent = world_size();
    Vec3 position = object().position();
    std::array<Vec2, 4> world = project_rectangle(
        position, {extent.x * scale.x, extent.y * scale.y}, object().orientation());
    DrawItem item;
    item.image = image;
    item.color = color;
    item.layer = sortingOrder;
    // The object's z only orders sprites within a layer; it does not change their size on screen.
    item.depth = position.z;
    const Camera& camera = engine().camera();
    for (size_t i = 0; i < 4; ++i) item.corners[i] = camera.world_to_screen(world[i]);
    out.items.push_back(std::move(item));
}

void Animator::set_trigger(const std::string& name) {
    engine().trace("trigger", {{"obj", object().name()}, {"name", name}});
    for (const Clip& clip : clips)
        if (clip.trigger == name && !clip.keys.empty()) {
            // Points into `clips`, so that list must not be changed while a clip plays. If several
            // clips share the trigger, the last one with keys wins; an unknown name leaves the
            // current clip running.
            clip_ = &clip;
            playing_ = name;
            started_at_ = engine().time();
        }
}

void Animator::update() {
    if (!clip_) return;
    float t = static_cast<float>(engine().time() - started_at_);
    const auto& keys = clip_->keys;
    // Finds the first key later than now, which relies on key times never going backwards. The
    // decoder checks that.
    auto next = std::find_if(keys.begin(), keys.end(), [&](const Key& k) { return k.time > t; });
    // Before the first key's time the object stays as it is.
    if (next == keys.begin()) return;
    const Key& a = *std::prev(next);
    const Key& b = next == keys.end() ? a : *next;
    float span = b.time - a.time;
    // With keys at 0 and 2 seconds, t = 0.5 gives 0.25, a quarter of the way. Past the last key
    // both ends are the same key, the span is 0, and 1 selects that key exactly.
    float f = span > 0 ? (t - a.time) / span : 1;
    auto mix = [f](Vec3 p, Vec3 q) {
        return Vec3{p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f, p.z + (q.z - p.z) * f};
    };
    object().set_local_position(mix(a.position, b.position));
    // Angles are mixed number by number, so going from 350 to 10 passes down through 180 and not
    // up over 360.
    object().set_local_rotation(mix(a.rotation, b.rotation));
    object().set_local_scale(mix(a.scale, b.scale));
    if (next == keys.end()) clip_ = nullptr;  // holds the last key
}

void ParticleBurst::on_enable() {
    // Seeded from the object's id, so the same object throws the same sparks each time it is
    // enabled.
    random_.seed(static_cast<unsigned>(object().id()));
    // Drawn by hand, not by a standard distribution: the same sparks with every C++ library.
    auto unit = [](std::minstd_rand& random) {
        return static_cast<float>(random() - std::minstd_rand::min()) /
               static_cast<float>(std::minstd_rand::max() - std::minstd_rand::min() + 1);
    };
    particles_.clear();
    Vec2 origin = object().position().xy();
    for (int i = 0; i < count; ++i) {
        // Each particle takes two draws, angle first and then speed. Adding or reordering draws
        // changes every burst.
        float angle = unit(random_) * 2 * std::numbers::pi_v<float>;
        // Speeds lie between half of `speed` and all of it, so the sparks spread out instead of
        // forming a ring.
        float v = speed * (0.5f + unit(random_) * 0.5f);
        particles_.push_back({origin, {std::cos(angle) * v, std::sin(angle) * v}, 0});
    }
    last_time_ = engine().time();
}

void ParticleBurst::update() {
    float dt = static_cast<float>(engine().time() - last_time_);
    last_time_ = engine().time();
    for (Particle& p : particles_) {
        // Velocity changes before position and the new velocity moves the particle. From rest,
        // with gravity -10 and a step of 0.1, velocity becomes -1 and the particle drops 0.1.
        p.velocity.y += gravity * dt;
        p.position = p.position + p.velocity * dt;
        p.age += dt;
    }
    // Removed after ageing, so the particles left for draw() are younger than `lifetime`.
    std::erase_if(particles_, [&](const Particle& p) { return p.age >= lifetime; });
}

void ParticleBurst::draw(DrawList& out) const {
    const Camera& camera = engine().camera();
    for (const Particle& p : particles_) {
        // The share of life used up, which blends `color` into `endColor`: age 0.5 of 2 gives
        // 0.25. The check avoids dividing by zero when lifetime is 0.
        float f = lifetime > 0 ? p.age / lifetime : 1;
        DrawItem item;
        item.image = image;
        item.color = {color.r + (endColor.r - color.r) * f, color.g + (endColor.g - color.g) * f,
                      color.b + (endColor.b - color.b) * f, color.a + (endColor.a - color.a) * f};
        item.layer = sortingOrder;
        std::array<Vec2, 4> world =
            project_rectangle({p.position.x, p.position.y, 0}, {size, size}, glm::quat(1, 0, 0, 0));
        for (size_t i = 0; i < 4; ++i) item.corners[i] = camera.world_to_screen(world[i]);
        out.items.push_back(std::move(item));
    }
}

// Copies the object's position and `size` to the engine's camera, which the drawing code reads;
// moving the object has no effect on the view until this runs.
void MainCamera::apply() {
    engine().camera().center = object().position().xy();
    engine().camera().view_height = size;
}

// Reads one animation clip from JSON and returns an error text, or an empty string on success. It
// has to stand before the Animator registration, since a specialization must be declared before
// the first use that would instantiate it. After an error, `out` may be partly filled.
template <>
struct FieldCodec<Animator::Clip> {
    static std::string decode(const nlohmann::json& j, Animator::Clip& out, DecodeContext& ctx) {
        if (!j.is_object() || !j.contains("trigger") || !j["trigger"].is_string() ||
            !j.contains("keys") || !j["keys"].is_array())
            return "expected {\"trigger\": name, \"keys\": [...]}";
        out.trigger = j["trigger"].get<std::string>();
        out.keys.clear();
        float last = -1;
        for (const auto& k : j["keys"]) {
            Animator::Key key;
            if (!k.is_object() || !k.contains("time") || !k["time"].is_number())
                return "every key needs a \"time\"";
            if (std::string e = decode_float(k["time"], key.time); !e.empty())
                return "\"time\": " + e;
            // Equal times are allowed and make a jump: update() passes straight from the first of
            // the two keys to the second.
            if (key.time < last) return "key times must not go backwards";
            last = key.time;
            for (auto [name, target] :
                 {std::pair{"position", &key.position}, std::pair{"rotation", &key.rotation},
                  std::pair{"scale", &key.scale}})
                if (k.contains(name))
                    if (std::string e = FieldCodec<Vec3>::decode(k[name], *target, ctx); !e.empty())
                        return std::string(name) + ": " + e;
            out.keys.push_back(key);
        }
        return {};
    }
};

// Each particle is drawn every frame, so a burst stays well below what a frame can hold.
constexpr int kMaxParticles = 10000;

ZIBBLE_COMPONENT(Sprite) {
    return TypeBuilder<Sprite>("Sprite")
        .field("image", &Sprite::image)
        .field("color", &Sprite::color)
        .field("size", &Sprite::size)
        .field("pixelsPerUnit", &Sprite::pixelsPerUnit, Positive{})
        .field("sortingOrder", &Sprite::sortingOrder);
}

ZIBBLE_COMPONENT(Backdrop) {
    return TypeBuilder<Backdrop>("Backdrop").field("color", &Backdrop::color);
}

ZIBBLE_COMPONENT(Animator) {
    return TypeBuilder<Animator>("Animator").field("clips", &Animator::clips);
}

ZIBBLE_COMPONENT(ParticleBurst) {
    return TypeBuilder<ParticleBurst>("ParticleBurst")
        .field("image", &ParticleBurst::image)
        .field("count", &ParticleBurst::count, WholeRange{0, kMaxParticles})
        .field("speed", &ParticleBurst::speed)
        .field("lifetime", &ParticleBurst::lifetime)
        .field("gravity", &ParticleBurst::gravity)
        .field("size", &ParticleBurst::size)
        .field("color", &ParticleBurst::color)
        .field("endColor", &ParticleBurst::endColor)
        .field("sortingOrder", &ParticleBurst::sortingOrder);
}

ZIBBLE_COMPONENT(MainCamera) {
    return TypeBuilder<MainCamera>("Camera").field("size", &MainCamera::size, Positive{});
}

}  // namespace zibble
