#include "platform/services/services.h"

#include "platform/core/engine.h"

namespace zibble {

namespace {
nlohmann::json to_json(const JavaValue& value) {
    return std::visit(
        [](const auto& v) -> nlohmann::json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return nullptr;
            else if constexpr (std::is_same_v<T, JavaObject>)
                return v.class_name + "#" + std::to_string(v.handle);
            else
                return v;
        },
        value);
}
}  // namespace

JavaObject AndroidBridge::record(std::string call, std::string result_class,
                                 const std::vector<JavaValue>& args) {
    nlohmann::json list = nlohmann::json::array();
    for (const JavaValue& a : args) list.push_back(to_json(a));
    engine_.trace("android", {{"call", call}, {"args", list}});
    calls_.push_back({std::move(call), args});
    return {next_handle_++, std::move(result_class)};
}

JavaObject AndroidBridge::construct(const std::string& class_name,
                                    const std::vector<JavaValue>& args) {
    return record("new " + class_name, class_name, args);
}

JavaObject AndroidBridge::get_static(const std::string& class_name, const std::string& field) {
    return record(class_name + "." + field, "java.lang.Object", {});
}

JavaObject AndroidBridge::call_static(const std::string& class_name, const std::string& method,
                                      const std::vector<JavaValue>& args) {
    return record(class_name + "." + method, class_name, args);
}

JavaObject AndroidBridge::call(const JavaObject& target, const std::string& method,
                               const std::vector<JavaValue>& args) {
    return record(target.class_name + "#" + std::to_string(target.handle) + "." + method,
                  target.class_name, args);
}

Services::Services(Engine& engine, std::optional<std::uint64_t> seed, bool editor,
                   const std::string& preferences_file)
    : engine_(engine),
      random_(seed ? *seed : std::random_device{}()),
      preferences_(preferences_file,
                   [&engine](const std::string& m) { engine.log(LogLevel::Warning, m); }),
      editor_(editor),
      android_(engine) {}

int Services::random_range(int low, int high) {
    if (high <= low) return low;
    auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low);
    // Multiply-shift keeps the draw the same on every standard library.
    auto pick =
        static_cast<std::uint64_t>((static_cast<unsigned __int128>(random_()) * span) >> 64);
    return static_cast<int>(low + static_cast<std::int64_t>(pick));
}

void Services::open_url(const std::string& url) {
    engine_.trace("url", {{"url", url}});
    if (url_opener) url_opener(url);
}

void Services::quit() {
    engine_.trace("quit", nlohmann::json::object());
    quit_requested_ = true;
}

void Services::set_sleep_timeout(int value) {
    sleep_timeout_ = value;
    engine_.trace("sleep", {{"timeout", value}});
    if (sleep_setter) sleep_setter(value);
}

}  // namespace zibble
