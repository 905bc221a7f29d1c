// The component types that the engine itself provides to scene files.
#include "platform/media/audio.h"
#include "platform/media/graphics.h"
#include "platform/media/ui.h"
#include "platform/physics/physics.h"
#include "platform/scene/registry.h"

namespace zibble {

// As in the other codec here, an empty string means success and other text is the error. The match
// is exact, so "Dynamic" is refused, and `out` is written only on success.
template <>
struct FieldCodec<BodyType> {
    static std::string decode(const nlohmann::json& j, BodyType& out, DecodeContext&) {
        static const std::map<std::string, BodyType> names{{"static", BodyType::Static},
                                                           {"kinematic", BodyType::Kinematic},
                                                           {"dynamic", BodyType::Dynamic}};
        // The type is tested first because get<std::string>() throws on JSON that is not a string.
        auto it = j.is_string() ? names.find(j.get<std::string>()) : names.end();
        if (it == names.end()) return "expected \"static\", \"kinematic\" or \"dynamic\"";
        out = it->second;
        return {};
    }
};

// Decodes straight into `out`, so after an error it may already hold the trigger and the keys read
// up to then. Callers must go by the returned text, not by the contents of the clip.
template <>
struct FieldCodec<Animator::Clip> {
    static std::string decode(const nlohmann::json& j, Animator::Clip& out, DecodeContext& ctx) {
        if (!j.is_object() || !j.contains("trigger") || !j["trigger"].is_string() ||
            !j.contains("keys") || !j["keys"].is_array())
            return "expected {\"trigger\": name, \"keys\": [...]}";
        out.trigger = j["trigger"].get<std::string>();
        // Decoding into a clip that already has keys replaces them rather than adding to them.
        out.keys.clear();
        float last = -1;
        for (const auto& k : j["keys"]) {
            Animator::Key key;
            if (!k.is_object() || !k.contains("time") || !k["time"].is_number())
                return "every key needs a \"time\"";
            if (std::string e = decode_float(k["time"], key.time); !e.empty())
                return "\"time\": " + e;
            // Equal times are allowed: 0, 0.5, 0.5 passes, while 0.5 followed by 0.2 is refused.
            // Keys are kept in file order and not sorted, so this test is what guarantees that
            // their times ascend.
            if (key.time < last) return "key times must not go backwards";
            last = key.time;
            // Each JSON name is paired with the address of the field it fills, which works in one
            // list because the three fields share a type. A name left out keeps the default of
            // Key; the value of the previous key is not carried over. Errors get the name in
            // front, so a bad scale reads "scale: ...".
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

// Box2D works in floats and is made for bodies of a few units; far larger or denser shapes
// overflow its mass and inertia. The canvas shows about 10 units from top to bottom.
constexpr float kMaxColliderSize = 1000;
// Each particle is drawn every frame, so a burst stays well below what a frame can hold.
constexpr int kMaxParticles = 10000;

// Takes a temporary builder and returns a reference to it, which is valid only until the end of
// the full statement. Finish the chain inside the same r.add() call and do not store the result.
// The upper density bound agrees with the 1e6 that PhysicsWorld accepts.
template <class T>
TypeBuilder<T>& collider_fields(TypeBuilder<T>&& builder) {
    return builder.field("offset", &T::offset).field("density", &T::density, Between{0, 1e6f});
}

// Works for any T that has these four members under these names. The reference it returns has the
// same short life as that of collider_fields.
template <class T>
TypeBuilder<T>& widget_fields(TypeBuilder<T>&& builder) {
    return builder.field("anchor", &T::anchor)
        .field("offset", &T::offset)
        .field("size", &T::size)
        .field("sortingOrder", &T::sortingOrder);
}

void register_engine_components(ComponentRegistry& r) {
    r.add(TypeBuilder<Body>("Body")
              .field("bodyType", &Body::bodyType)
              .field("gravityScale", &Body::gravityScale)
              .field("linearDamping", &Body::linearDamping)
              .field("angularDamping", &Body::angularDamping)
              .field("fixedRotation", &Body::fixedRotation));
    r.add(collider_fields(TypeBuilder<BoxCollider>("BoxCollider"))
              .field("size", &BoxCollider::size, Positive{kMaxColliderSize}));
    r.add(collider_fields(TypeBuilder<CircleCollider>("CircleCollider"))
              .field("radius", &CircleCollider::radius, Positive{kMaxColliderSize / 2}));
    r.add(collider_fields(TypeBuilder<PolygonCollider>("PolygonCollider"))
              .field("points", &PolygonCollider::points));
    r.add(TypeBuilder<SpringJoint>("SpringJoint")
              .field("connectedBody", &SpringJoint::connectedBody)
              .field("anchor", &SpringJoint::anchor)
              .field("connectedAnchor", &SpringJoint::connectedAnchor)
              .field("autoConfigureConnectedAnchor", &SpringJoint::autoConfigureConnectedAnchor)
              .field("distance", &SpringJoint::distance)
              .field("frequency", &SpringJoint::frequency)
              .field("dampingRatio", &SpringJoint::dampingRatio));
    r.add(TypeBuilder<Sprite>("Sprite")
              .field("image", &Sprite::image)
              .field("color", &Sprite::color)
              .field("size", &Sprite::size)
              .field("pixelsPerUnit", &Sprite::pixelsPerUnit, Positive{})
              .field("sortingOrder", &Sprite::sortingOrder));
    r.add(TypeBuilder<Backdrop>("Backdrop").field("color", &Backdrop::color));
    r.add(TypeBuilder<Animator>("Animator").field("clips", &Animator::clips));
    r.add(TypeBuilder<ParticleBurst>("ParticleBurst")
              .field("image", &ParticleBurst::image)
              .field("count", &ParticleBurst::count, WholeRange{0, kMaxParticles})
              .field("speed", &ParticleBurst::speed)
              .field("lifetime", &ParticleBurst::lifetime)
              .field("gravity", &ParticleBurst::gravity)
              .field("size", &ParticleBurst::size)
              .field("color", &ParticleBurst::color)
              .field("endColor", &ParticleBurst::endColor)
              .field("sortingOrder", &ParticleBurst::sortingOrder));
    r.add(TypeBuilder<MainCamera>("Camera").field("size", &MainCamera::size, Positive{}));
    r.add(TypeBuilder<AudioSource>("AudioSource")
              .field("clip", &AudioSource::clip)
              .field("volume", &AudioSource::volume)
              .field("playOnStart", &AudioSource::playOnStart)
              .op("Play", &AudioSource::play));
    r.add(widget_fields(TypeBuilder<Button>("Button"))
              .field("image", &Button::image)
              .field("color", &Button::color)
              .field("interactable", &Button::interactable)
              .field("onClick", &Button::onClick));
    r.add(widget_fields(TypeBuilder<UiImage>("UiImage"))
              .field("image", &UiImage::image)
              .field("color", &UiImage::color));
    r.add(widget_fields(TypeBuilder<ScrollBar>("ScrollBar"))
              .field("value", &ScrollBar::value)
              .field("color", &ScrollBar::color)
              .field("trackColor", &ScrollBar::trackColor));
    r.add(widget_fields(TypeBuilder<ScrollView>("ScrollView"))
              .field("content", &ScrollView::content)
              .field("scrollBar", &ScrollView::scrollBar)
              .field("contentWidth", &ScrollView::contentWidth));
    r.add(TypeBuilder<Modal>("Modal"));
    r.add(widget_fields(TypeBuilder<TextLabel>("Text"))
              .field("text", &TextLabel::text)
              .field("font", &TextLabel::font)
              .field("fontSize", &TextLabel::fontSize)
              .field("color", &TextLabel::color));
}

}  // namespace zibble
