#include "platform/scene/registry.h"

#include <cstdio>

#include "platform/scene/scenes.h"

namespace zibble {

void register_engine_components(ComponentRegistry& registry);

std::string decode_floats(const nlohmann::json& j, float* out, size_t min, size_t max) {
    std::string expected =
        min == max ? "a list of " + std::to_string(min) + " numbers"
                   : "a list of " + std::to_string(min) + " to " + std::to_string(max) + " numbers";
    if (!j.is_array() || j.size() < min || j.size() > max) return "expected " + expected;
    for (size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) return "expected " + expected;
        out[i] = j[i].get<float>();
    }
    return {};
}

std::string FieldCodec<Color>::decode(const nlohmann::json& j, Color& out, DecodeContext&) {
    if (j.is_string()) {
        std::string hex = j.get<std::string>();
        unsigned r = 0, g = 0, b = 0, a = 255;
        int used = 0;
        bool ok = (hex.size() == 7 || hex.size() == 9) && hex[0] == '#' &&
                  std::sscanf(hex.c_str() + 1, "%2x%2x%2x%n", &r, &g, &b, &used) == 3 &&
                  used == 6 && (hex.size() == 7 || std::sscanf(hex.c_str() + 7, "%2x", &a) == 1);
        if (!ok) return "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"";
        out = {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
        return {};
    }
    out.a = 1;
    std::string error = decode_floats(j, &out.r, 3, 4);
    return error.empty() ? error
                         : "expected a colour [r, g, b] or [r, g, b, a] (0..1) or \"#RRGGBB\"";
}

std::string FieldCodec<ObjectRef>::decode(const nlohmann::json& j, ObjectRef& out,
                                          DecodeContext& ctx) {
    if (j.is_null()) {
        out = {};
        return {};
    }
    if (!j.is_string()) return "expected the name of an object";
    std::string name = j.get<std::string>();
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

std::string FieldCodec<Binding>::decode(const nlohmann::json& j, Binding& out, DecodeContext& ctx) {
    if (!j.is_object() || !j.contains("type") || !j["type"].is_string() || !j.contains("op") ||
        !j["op"].is_string())
        return "expected {\"type\": component type, \"op\": operation[, \"arg\": number]}";
    out.type = j["type"].get<std::string>();
    out.operation = j["op"].get<std::string>();
    out.argument.reset();
    const ComponentType* type = ctx.component_type(out.type);
    if (!type) return "unknown component type \"" + out.type + "\"";
    auto op = type->operations.find(out.operation);
    if (op == type->operations.end())
        return "\"" + out.type + "\" has no operation \"" + out.operation + "\"";
    if (j.contains("arg")) {
        if (!j["arg"].is_number_integer()) return "\"arg\" must be a whole number";
        out.argument = j["arg"].get<int>();
    }
    if (op->second.takes_int != out.argument.has_value())
        return "operation \"" + out.operation +
               (op->second.takes_int ? "\" needs a whole-number \"arg\"" : "\" takes no \"arg\"");
    return {};
}

const ComponentType::Decoder* ComponentType::field(std::string_view field_name) const {
    for (const auto& [name, decoder] : fields)
        if (name == field_name) return &decoder;
    return nullptr;
}

bool ComponentRegistry::add(ComponentType type) {
    std::string name = type.name;
    return types_.emplace(std::move(name), std::move(type)).second;
}

const ComponentType* ComponentRegistry::find(std::string_view name) const {
    auto it = types_.find(name);
    return it == types_.end() ? nullptr : &it->second;
}

std::vector<std::string> ComponentRegistry::names() const {
    std::vector<std::string> out;
    for (const auto& [name, type] : types_) out.push_back(name);
    return out;
}

ComponentRegistry& component_registry() {
    static ComponentRegistry* registry = [] {
        auto* r = new ComponentRegistry;  // never freed: registrations run at static init
        register_engine_components(*r);
        return r;
    }();
    return *registry;
}

}  // namespace zibble
