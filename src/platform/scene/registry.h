#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/scene/assets.h"

namespace zibble {

class ObjectTemplate;
struct ComponentType;

/// What a field decoder may ask of the file being loaded. While a file is only being validated,
/// objects do not exist yet: object lookups then check the name and return null.
class DecodeContext {
  public:
    virtual ~DecodeContext() = default;
    virtual bool object_exists(const std::string& name) const = 0;
    /// Null while validating.
    virtual SceneObject* object_named(const std::string& name) const = 0;
    /// The first component of the named object that `matches` accepts, for component fields.
    /// While validating this is a throw-away instance; it is only tested, never kept.
    virtual Component* component_of(const std::string& name,
                                    const std::function<bool(Component*)>& matches) = 0;
    virtual const ObjectTemplate* load_template(const std::string& name, std::string& error) = 0;
    virtual AssetStore& assets() = 0;
    virtual const ComponentType* component_type(const std::string& name) const = 0;
};

/// A button's click listener: an operation of the first active component of a type.
struct Binding {
    std::string type;
    std::string operation;
    std::optional<int> argument;
};

/// Decodes one field value from JSON. Returns an error message, empty on success.
template <class T, class = void>
struct FieldCodec;

/// A JSON whole number that int holds as it is (nothing wraps).
std::string decode_int(const nlohmann::json& j, int& out);
/// A JSON number that float holds: finite, at most FLT_MAX in size.
std::string decode_float(const nlohmann::json& j, float& out);
std::string decode_floats(const nlohmann::json& j, float* out, size_t min, size_t max);

#define ZIBBLE_SIMPLE_CODEC(Type, check, what)                                          \
    template <>                                                                         \
    struct FieldCodec<Type> {                                                           \
        static std::string decode(const nlohmann::json& j, Type& out, DecodeContext&) { \
            if (!(check)) return "expected " what;                                      \
            out = j.get<Type>();                                                        \
            return {};                                                                  \
        }                                                                               \
    };
ZIBBLE_SIMPLE_CODEC(bool, j.is_boolean(), "true or false")
ZIBBLE_SIMPLE_CODEC(double, j.is_number() && std::isfinite(j.get<double>()), "a number")
ZIBBLE_SIMPLE_CODEC(std::string, j.is_string(), "a string")
#undef ZIBBLE_SIMPLE_CODEC

template <>
struct FieldCodec<int> {
    static std::string decode(const nlohmann::json& j, int& out, DecodeContext&) {
        return decode_int(j, out);
    }
};
template <>
struct FieldCodec<float> {
    static std::string decode(const nlohmann::json& j, float& out, DecodeContext&) {
        return decode_float(j, out);
    }
};

template <>
struct FieldCodec<Vec2> {
    static std::string decode(const nlohmann::json& j, Vec2& out, DecodeContext&) {
        return decode_floats(j, &out.x, 2, 2);
    }
};
template <>
struct FieldCodec<Vec3> {
    static std::string decode(const nlohmann::json& j, Vec3& out, DecodeContext&) {
        out.z = 0;
        return decode_floats(j, &out.x, 2, 3);
    }
};
template <>
struct FieldCodec<Color> {
    static std::string decode(const nlohmann::json& j, Color& out, DecodeContext&);
};
template <>
struct FieldCodec<ObjectRef> {
    static std::string decode(const nlohmann::json& j, ObjectRef& out, DecodeContext& ctx);
};
template <>
struct FieldCodec<const ObjectTemplate*> {
    static std::string decode(const nlohmann::json& j, const ObjectTemplate*& out,
                              DecodeContext& ctx);
};
template <>
struct FieldCodec<Binding> {
    static std::string decode(const nlohmann::json& j, Binding& out, DecodeContext& ctx);
};

/// Asset fields hold a path relative to the asset folder.
template <class T>
struct FieldCodec<const T*, std::enable_if_t<std::is_base_of_v<Asset, T>>> {
    static std::string decode(const nlohmann::json& j, const T*& out, DecodeContext& ctx) {
        if (!j.is_string()) return "expected an asset path";
        std::string error;
        out = ctx.assets().template load<T>(j.get<std::string>(), error);
        return error;
    }
};

/// Component fields name an object of the same file that carries such a component.
template <class T>
struct FieldCodec<ComponentRef<T>> {
    static std::string decode(const nlohmann::json& j, ComponentRef<T>& out, DecodeContext& ctx) {
        if (!j.is_string()) return "expected the name of an object";
        std::string name = j.get<std::string>();
        if (!ctx.object_exists(name)) return "no object named \"" + name + "\" in this file";
        Component* found =
            ctx.component_of(name, [](Component* c) { return dynamic_cast<T*>(c) != nullptr; });
        if (!found) return "object \"" + name + "\" has no component of the needed kind";
        out = ComponentRef<T>(dynamic_cast<T*>(found));
        return {};
    }
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static std::string decode(const nlohmann::json& j, std::vector<T>& out, DecodeContext& ctx) {
        if (!j.is_array()) return "expected a list";
        out.clear();
        for (size_t i = 0; i < j.size(); ++i) {
            T item{};
            std::string error = FieldCodec<T>::decode(j[i], item, ctx);
            if (!error.empty()) return "item " + std::to_string(i) + ": " + error;
            out.push_back(std::move(item));
        }
        return {};
    }
};

/// Checks of a decoded field value for TypeBuilder::field(): each returns an error message,
/// empty when the value is good.
struct Positive {  // above zero and at most `most`; for a vector, each coordinate
    float most = std::numeric_limits<float>::max();
    std::string operator()(float value) const;
    std::string operator()(Vec2 value) const;
};
struct Between {  // least..most
    float least;
    float most;
    std::string operator()(float value) const;
};
struct WholeRange {  // a whole number in least..most
    int least;
    int most;
    std::string operator()(int value) const;
};

/// A component type as files and buttons see it: its name, how to make one, its fields and
/// its public operations.
struct ComponentType {
    using Decoder = std::function<std::string(Component&, const nlohmann::json&, DecodeContext&)>;
    using Operation = std::function<void(Component&, std::optional<int>)>;
    struct OperationInfo {
        Operation call;
        bool takes_int = false;
    };

    std::string name;
    std::function<std::unique_ptr<Component>()> make;
    std::function<bool(const Component*)> is_instance;
    std::vector<std::pair<std::string, Decoder>> fields;  // declaration order
    std::map<std::string, OperationInfo, std::less<>> operations;
    /// Fields a file must set (references the component relies on).
    std::vector<std::string> required;
    /// Components that must sit on the same object, by the name used in messages.
    std::vector<std::pair<std::string, std::function<bool(const Component*)>>> needs;
    /// The component keeps its object across scene loads, so files must put it on a top-level
    /// object (keeping an object keeps its whole tree).
    bool kept_across_scene_loads = false;

    const Decoder* field(std::string_view field_name) const;
};

/// Builds a ComponentType: `TypeBuilder<Cup>("Cup").field("speed", &Cup::speed).op("Drop",
/// &Cup::Drop)`.
template <class Self>
class TypeBuilder {
  public:
    explicit TypeBuilder(std::string name) {
        type_.name = std::move(name);
        type_.make = [] { return std::make_unique<Self>(); };
        type_.is_instance = [](const Component* c) {
            return dynamic_cast<const Self*>(c) != nullptr;
        };
    }

    template <class Owner, class T>
    TypeBuilder& field(std::string name, T Owner::*member) {
        static_assert(std::is_base_of_v<Owner, Self>);
        type_.fields.emplace_back(
            std::move(name), [member](Component& c, const nlohmann::json& j, DecodeContext& ctx) {
                return FieldCodec<T>::decode(j, static_cast<Self&>(c).*member, ctx);
            });
        return *this;
    }

    /// Like field(), with `check(value)` run on the decoded value (see Positive, WholeRange).
    template <class Owner, class T, class Check>
    TypeBuilder& field(std::string name, T Owner::*member, Check check) {
        static_assert(std::is_base_of_v<Owner, Self>);
        type_.fields.emplace_back(
            std::move(name),
            [member, check](Component& c, const nlohmann::json& j, DecodeContext& ctx) {
                T& value = static_cast<Self&>(c).*member;
                std::string error = FieldCodec<T>::decode(j, value, ctx);
                return error.empty() ? check(std::as_const(value)) : error;
            });
        return *this;
    }

    /// Like field(), for a reference that every file must set.
    template <class Owner, class T>
    TypeBuilder& required(std::string name, T Owner::*member) {
        type_.required.push_back(name);
        return field(std::move(name), member);
    }

    /// A field that is one element of an array member.
    template <class Owner, class T, size_t N>
    TypeBuilder& element(std::string name, std::array<T, N> Owner::*member, size_t index) {
        static_assert(std::is_base_of_v<Owner, Self>);
        type_.fields.emplace_back(
            std::move(name),
            [member, index](Component& c, const nlohmann::json& j, DecodeContext& ctx) {
                return FieldCodec<T>::decode(j, (static_cast<Self&>(c).*member).at(index), ctx);
            });
        return *this;
    }
    template <class Owner, class T, size_t N>
    TypeBuilder& required_element(std::string name, std::array<T, N> Owner::*member, size_t index) {
        type_.required.push_back(name);
        return element(std::move(name), member, index);
    }

    /// The component relies on a component of type T on its own object.
    template <class T>
    TypeBuilder& needs(std::string what) {
        type_.needs.emplace_back(std::move(what), [](const Component* c) {
            return dynamic_cast<const T*>(c) != nullptr;
        });
        return *this;
    }

    /// The component keeps its object across scene loads.
    TypeBuilder& kept_across_scene_loads() {
        type_.kept_across_scene_loads = true;
        return *this;
    }

    template <class Owner>
    TypeBuilder& op(std::string name, void (Owner::*method)()) {
        type_.operations[std::move(name)] = {
            [method](Component& c, std::optional<int>) { (static_cast<Self&>(c).*method)(); },
            false};
        return *this;
    }
    template <class Owner>
    TypeBuilder& op(std::string name, void (Owner::*method)(int)) {
        type_.operations[std::move(name)] = {[method](Component& c, std::optional<int> arg) {
                                                 (static_cast<Self&>(c).*method)(arg.value_or(0));
                                             },
                                             true};
        return *this;
    }

    /// An operation that makes a routine: calling it starts the routine on the component.
    template <class Owner>
    TypeBuilder& op(std::string name, Routine (Owner::*method)()) {
        type_.operations[std::move(name)] = {[method](Component& c, std::optional<int>) {
                                                 Self& self = static_cast<Self&>(c);
                                                 self.start_routine((self.*method)());
                                             },
                                             false};
        return *this;
    }

    operator ComponentType() { return std::move(type_); }  // NOLINT: ends a builder chain

  private:
    ComponentType type_;
};

/// Every component type that files may name.
class ComponentRegistry {
  public:
    bool add(ComponentType type);
    const ComponentType* find(std::string_view name) const;
    std::vector<std::string> names() const;

  private:
    std::map<std::string, ComponentType, std::less<>> types_;
};

/// The registry of the game: every type registered with ZIBBLE_COMPONENT, engine and game alike.
ComponentRegistry& component_registry();

/// The first component of the type whose own switch is on, on an object that takes part
/// (Engine::find_first_active, for a registered type).
Component* find_first_active(const Engine& engine, const ComponentType& type);

/// Adds a type to component_registry(). Two types of one name are a fault of the build: which
/// one files would get depends on the order the linker put them in, so this stops the program.
bool register_component(ComponentType type);

}  // namespace zibble

/// Registers a component type from its .cpp file:
///   ZIBBLE_COMPONENT(Cup) { return TypeBuilder<Cup>("Cup").field("speed", &Cup::speed); }
#define ZIBBLE_COMPONENT(Class)                                    \
    static ::zibble::ComponentType zibble_describe_##Class();      \
    [[maybe_unused]] static const bool zibble_registered_##Class = \
        ::zibble::register_component(zibble_describe_##Class());   \
    static ::zibble::ComponentType zibble_describe_##Class()
