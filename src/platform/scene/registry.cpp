/*
 * Turns JSON values into typed component fields, and keeps the table of component types that files
 * and buttons look up by name. Decoders and value checks share one convention: an empty string
 * means success, anything else is the error text. A field's decoder runs first and an optional
 * check then sees the stored value, so a refused value may already be in its field. Types enter
 * the table through register_component during static initialisation, and lookups by name then hand
 * out pointers into it.
 */
#include "platform/scene/registry.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <sstream>

#include "platform/core/engine.h"
#include "platform/scene/scene_file.h"

namespace zibble {

// Only numbers written as integers pass: 2.0 is stored as floating point and is refused. The range
// test comes before the narrowing get, so with a 32-bit int 3000000000 gives an error instead of
// wrapping.
std::string decode_int(const nlohmann::json& j, int& out) {
    constexpr auto least = std::numeric_limits<int>::min();
    constexpr auto most = std::numeric_limits<int>::max();
    if (!j.is_number_integer()) return "expected a whole number";
    // The JSON reader gives non-negative whole numbers as unsigned, negative ones as signed.
    const bool fits = j.is_number_unsigned()
                          ? j.get<std::uint64_t>() <= std::uint64_t{most}
                          : j.get<std::int64_t>() >= least && j.get<std::int64_t>() <= most;
    if (!fits)
        return "expected a whole number from " + std::to_string(least) + " to " +
               std::to_string(most);
    out = j.get<int>();
    return {};
}

std::string decode_float(const nlohmann::json& j, float& out) {
    if (!j.is_number()) return "expected a number";
    const double value = j.get<double>();
    // Tested as a double, because casting a value beyond float's range is undefined: 1e39 is a
    // good double but is refused here. Very small values pass and may round to 0, which a later
    // Positive check then refuses.
    if (!std::isfinite(value) || std::abs(value) > std::numeric_limits<float>::max())
        return "the number " + j.dump() + " is beyond the range of a float";
    out = static_cast<float>(value);
    return {};
}

// Writes from out[0] upwards, so the caller must provide room for max floats. Elements past a
// shorter list keep their old value, which is why callers preset optional parts. When an item
// fails, those before it are already written.
std::string decode_floats(const nlohmann::json& j, float* out, size_t min, size_t max) {
    std::string expected =
        min == max ? "a list of " + std::to_string(min) + " numbers"
                   : "a list of " + std::to_string(min) + " to " + std::to_string(max) + " numbers";
    if (!j.is_array() || j.size() < min || j.size() > max) return "expected " + expected;
    for (size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) return "expected " + expected;
        if (std::string error = decode_float(j[i], out[i]); !error.empty())
            return "item " + std::to_string(i) + ": " + error;
    }
    return {};
}

namespace {

/// "#RRGGBB" or "#RRGGBBAA", two hexadecimal digits for each part.
bool read_hex_colour(const std::string& hex, Color& out) {
    if ((hex.size() != 7 && hex.size() != 9) || hex[0] != '#') return false;
    // Alpha starts at 1, so the six-digit form is opaque.
    std::array<float, 4> parts{0, 0, 0, 1};
    for (size_t i = 1; i < hex.size(); i += 2) {
        const auto digit = [&](size_t at) {
            return std::isxdigit(static_cast<unsigned char>(hex[at])) != 0;
        };
        // Both characters are tested first because std::stoi would accept a sign or a space, and
        // throws where it finds no digits.
        if (!digit(i) || !digit(i + 1)) return false;
        // The index i runs over 1, 3, 5, 7 and i / 2 gives parts 0 to 3. "#FF8000" becomes 1,
        // 128/255 (about 0.502), 0 and the preset alpha.
        parts[i / 2] = static_cast<float>(std::stoi(hex.substr(i, 2), nullptr, 16)) / 255.0f;
    }
    out = {parts[0], parts[1], parts[2], parts[3]};
    return true;
}

}  // namespace

std::string FieldCodec<Color>::decode(const nlohmann::json& j, Color& out, DecodeContext&) {
    if (j.is_string()) {
        if (!read_hex_colour(j.get<std::string>(), out))
            return "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"";
        return {};
    }
    // Decoded into a local, so a refused list leaves the field's old colour untouched.
    Color decoded;
    decoded.a = 1;
    std::string error = decode_floats(j, &decoded.r, 3, 4);
    if (!error.empty()) return "expected a colour [r, g, b] or [r, g, b, a] (0..1) or \"#RRGGBB\"";
    for (float part : {decoded.r, decoded.g, decoded.b, decoded.a})
        if (!(part >= 0 && part <= 1)) return "every part of a colour lies in 0..1";
    out = decoded;
    return {};
}

std::string FieldCodec<ObjectRef>::decode(const nlohmann::json& j, ObjectRef& out,
                                          DecodeContext& ctx) {
    // JSON null clears the reference, which is not an error, unlike an unknown name.
    if (j.is_null()) {
        out = {};
        return {};
    }
    if (!j.is_string()) return "expected the name of an object";
    std::string name = j.get<std::string>();
    // Existence is asked separately because object_named also returns null while a file is only
    // being validated; testing that pointer would refuse good names.
    if (!ctx.object_exists(name)) return "no single object named \"" + name + "\" in this file";
    out = ObjectRef(ctx.object_named(name));
    return {};
}

std::string FieldCodec<const ObjectTemplate*>::decode(const nlohmann::json& j,
                                                      const ObjectTemplate*& out,
                                                      DecodeContext& ctx) {
    if (!j.is_string()) return "expected a template name";
    std::string error;
    out = ctx.load_template(j.get<std::string>(), error);
    return error;
}

// Checks the binding against the registered type, so an unknown type or operation is reported on
// loading and not at the click. The type and operation names are stored before these checks and
// stay in the field on failure.
std::string FieldCodec<Binding>::decode(const nlohmann::json& j, Binding& out, DecodeContext& ctx) {
    if (!j.is_object() || !j.contains("type") || !j["type"].is_string() || !j.contains("op") ||
        !j["op"].is_string())
        return "expected {\"type\": component type, \"op\": operation[, \"arg\": number]}";
    out.type = j["type"].get<std::string>();
    out.operation = j["op"].get<std::string>();
    // Without the reset, an argument from an earlier value would survive a binding that has no
    // "arg".
    out.argument.reset();
    const ComponentType* type = ctx.component_type(out.type);
    if (!type) return "unknown component type \"" + out.type + "\"";
    auto op = type->operations.find(out.operation);
    if (op == type->operations.end())
        return "\"" + out.type + "\" has no operation \"" + out.operation + "\"";
    if (j.contains("arg")) {
        int argument = 0;
        if (std::string error = decode_int(j["arg"], argument); !error.empty())
            return "\"arg\": " + error;
        out.argument = argument;
    }
    // Refuses both mismatches: a missing "arg" where the operation takes an int, and a given one
    // where it takes none.
    if (op->second.takes_int != out.argument.has_value())
        return "operation \"" + out.operation +
               (op->second.takes_int ? "\" needs a whole-number \"arg\"" : "\" takes no \"arg\"");
    return {};
}

namespace {

std::string number_text(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace

std::string Positive::operator()(float value) const {
    // Written as what is accepted, so NaN fails both comparisons and is refused. The upper limit
    // is named in the message only when one was set.
    if (value > 0 && value <= most) return {};
    std::string limit =
        most < std::numeric_limits<float>::max() ? " and at most " + number_text(most) : "";
    return "must be above 0" + limit + ", not " + number_text(value);
}

std::string Positive::operator()(Vec2 value) const {
    for (float part : {value.x, value.y})
        if (std::string error = (*this)(part); !error.empty()) return "each part " + error;
    return {};
}

std::string Between::operator()(float value) const {
    if (value >= least && value <= most) return {};
    return "must lie in " + number_text(least) + ".." + number_text(most) + ", not " +
           number_text(value);
}

std::string WholeRange::operator()(int value) const {
    if (value >= least && value <= most) return {};
    return "must lie in " + std::to_string(least) + ".." + std::to_string(most) + ", not " +
           std::to_string(value);
}

// A linear search in declaration order; if a name was added twice, the first decoder wins. The
// pointer holds until the fields vector changes.
const ComponentType::Decoder* ComponentType::field(std::string_view field_name) const {
    for (const auto& [name, decoder] : fields)
        if (name == field_name) return &decoder;
    return nullptr;
}

bool ComponentRegistry::add(ComponentType type) {
    // The key is a copy because the type is moved into the map whole and must keep its own name.
    // On a duplicate, emplace leaves the first entry in place and add returns false.
    std::string name = type.name;
    return types_.emplace(std::move(name), std::move(type)).second;
}

// The map compares with std::less<>, so a string_view is looked up without building a string. Map
// nodes don't move and no entry is erased, so the pointer stays good as more types are added.
const ComponentType* ComponentRegistry::find(std::string_view name) const {
    auto it = types_.find(name);
    return it == types_.end() ? nullptr : &it->second;
}

// The names come out in the map's sorted order, not in order of registration.
std::vector<std::string> ComponentRegistry::names() const {
    std::vector<std::string> out;
    for (const auto& [name, type] : types_) out.push_back(name);
    return out;
}

ComponentRegistry& component_registry() {
    // Made on first use, so that registrations from any file's static initialisation find it;
    // never freed, since they may run before and after any other static.
    static auto* registry = new ComponentRegistry;
    return *registry;
}

Component* find_first_active(const Engine& engine, const ComponentType& type) {
    return engine.find_first_active(&type, type.is_instance);
}

// Returns only true, since a duplicate aborts; the result gives ZIBBLE_COMPONENT a value to
// initialise its static with.
bool register_component(ComponentType type) {
    // Copied first: add takes the type by value, so the name is moved away even when add refuses
    // it, and the message needs it.
    std::string name = type.name;
    if (component_registry().add(std::move(type))) return true;
    std::cerr << "zibble: two component types are named \"" << name << "\"\n";
    std::abort();
}

}  // namespace zibble
