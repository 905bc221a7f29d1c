/*
 * Gathers small platform services in one object and traces in the journal what the game asks of
 * them. Links and the sleep timeout then go to the current backend, which is never null because it
 * starts as no_backend(). The Android calls all end in record(), which keeps them in order and
 * makes up the answer.
 */
#include "platform/services/services.h"

#include "platform/core/backend.h"
#include "platform/core/journal.h"

namespace zibble {

namespace {
// Gives a value its form in the trace: an empty one becomes null, an object its class and handle,
// as in "java.lang.Object#3", and the rest stay as they are.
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
    // Traced before the next line moves `call` away.
    journal_.trace("android", {{"call", call}, {"args", list}});
    calls_.push_back({std::move(call), args});
    // Handles count up from 1, so an answer never equals a default JavaObject, whose handle is 0.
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

// The same seed repeats the same draws. The reporter uses the journal parameter because
// preferences_ may report while it loads, before this constructor has finished.
Services::Services(Journal& journal, std::optional<std::uint64_t> seed, bool editor,
                   const std::string& preferences_file)
    : journal_(journal),
      backend_(&no_backend()),
      random_(seed ? *seed : std::random_device{}()),
      preferences_(preferences_file,
                   [&journal](const std::string& m) { journal.log(LogLevel::Warning, m); }),
      editor_(editor),
      android_(journal) {}

void Services::set_backend(Backend& backend) {
    backend_ = &backend;
    // A window keeps the display awake by default; start it from what the game asked for.
    backend_->set_sleep_timeout(sleep_timeout_);
}

int Services::random_range(int low, int high) {
    if (high <= low) return low;
    // Widened first, as high - low can overflow int: the full range spans 4294967295.
    auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low);
    // Multiply-shift keeps the draw the same on every standard library.
    auto pick =
        static_cast<std::uint64_t>((static_cast<unsigned __int128>(random_()) * span) >> 64);
    // For low 3 and high 7 the span is 4; a draw of 2^63, half the generator's range, picks 2 and
    // gives 5. The pick stays below the span, so `high` never comes out.
    return static_cast<int>(low + static_cast<std::int64_t>(pick));
}

void Services::open_url(const std::string& url) {
    journal_.trace("url", {{"url", url}});
    backend_->open_link(url);
}

void Services::quit() {
    journal_.trace("quit", nlohmann::json::object());
    quit_requested_ = true;
}

void Services::set_sleep_timeout(int value) {
    // Kept as well as passed on, so that set_backend() can hand it to a backend that arrives
    // later.
    sleep_timeout_ = value;
    journal_.trace("sleep", {{"timeout", value}});
    backend_->set_sleep_timeout(value);
}

}  // namespace zibble
