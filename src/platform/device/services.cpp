/*
 * Answers the game's small platform requests: random numbers, links, quitting, the sleep timeout
 * and Java calls on a machine without Android. Links and the sleep timeout go to the journal first
 * and then to the current backend. Java calls pass through a bridge that records them and hands
 * out numbered objects, while maps keyed by those numbers remember which objects are intents,
 * choosers or classes. Starting a send intent builds a mail link from what was put on it, and that
 * link leaves through open_url() like any other.
 */
#include "platform/device/services.h"

#include <algorithm>

#include "platform/core/backend.h"
#include "platform/core/engine.h"
#include "platform/core/journal.h"
#include "platform/core/portable_random.h"

namespace zibble {

namespace {

constexpr std::string_view kIntentClass = "android.content.Intent";
// What a device answers for the intent's static strings.
constexpr std::string_view kActionSend = "android.intent.action.SEND";
constexpr std::string_view kExtraSubject = "android.intent.extra.SUBJECT";
constexpr std::string_view kExtraText = "android.intent.extra.TEXT";

std::optional<std::string> intent_static_string(std::string_view field) {
    if (field == "ACTION_SEND") return std::string(kActionSend);
    if (field == "EXTRA_SUBJECT") return std::string(kExtraSubject);
    if (field == "EXTRA_TEXT") return std::string(kExtraText);
    return std::nullopt;
}

// Null when the argument is missing or holds another type, so callers test one pointer for both
// cases.
const std::string* string_arg(const std::vector<JavaValue>& args, size_t i) {
    return i < args.size() ? std::get_if<std::string>(&args[i]) : nullptr;
}

const JavaObject* object_arg(const std::vector<JavaValue>& args, size_t i) {
    return i < args.size() ? std::get_if<JavaObject>(&args[i]) : nullptr;
}

bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// An object is written as its class and handle, such as "android.content.Intent#3", so a trace
// shows which earlier answer was passed. An empty value becomes null; booleans, numbers and
// strings keep their JSON type.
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

std::string percent_encode(std::string_view text) {
    constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        // The byte must be unsigned before it is split: where char is signed, a byte such as 0xC3
        // would be negative and its shift would give a wrong index into kHex.
        auto c = static_cast<unsigned char>(ch);
        if (is_unreserved(c)) {
            out += ch;
        } else {
            // The high four bits come first: 0xC3 gives 12 and 3, so "%C3".
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string share_mail_link(std::string_view subject, std::string_view body) {
    return "mailto:?subject=" + percent_encode(subject) + "&body=" + percent_encode(body);
}

// The one place where handles are given out. They start at 1 and are not reused, so a default
// JavaObject, with handle 0, matches no entry in the bridge's maps.
JavaObject AndroidBridge::record(std::string call, std::string result_class,
                                 const std::vector<JavaValue>& args) {
    nlohmann::json list = nlohmann::json::array();
    for (const JavaValue& a : args) list.push_back(to_json(a));
    // Traced before `call` is moved into calls_; the other order would trace an emptied string.
    journal_.trace("android", {{"call", call}, {"args", list}});
    calls_.push_back({std::move(call), args});
    return {next_handle_++, std::move(result_class)};
}

JavaObject AndroidBridge::construct(const std::string& class_name,
                                    const std::vector<JavaValue>& args) {
    JavaObject made = record("new " + class_name, class_name, args);
    // An entry is made at once, even with no action or extras yet, because call() recognises an
    // intent by its handle being in this map.
    if (class_name == kIntentClass) intents_[made.handle] = {};
    return made;
}

JavaObject AndroidBridge::get_static(const std::string& class_name, const std::string& field) {
    return record(class_name + "." + field, "java.lang.Object", {});
}

std::optional<std::string> AndroidBridge::get_static_string(const JavaObject& java_class,
                                                            const std::string& field) {
    // The lookup goes by handle, so only an object answered by forName counts as a class. Any
    // other object is traced under its own class and handle.
    auto named = classes_.find(java_class.handle);
    std::string class_name = named != classes_.end()
                                 ? named->second
                                 : java_class.class_name + "#" + std::to_string(java_class.handle);
    std::optional<std::string> value;
    if (named != classes_.end() && named->second == kIntentClass)
        value = intent_static_string(field);
    nlohmann::json answer = value ? nlohmann::json(*value) : nlohmann::json(nullptr);
    // Traced here rather than through record(), because the answer is a string and takes no
    // handle. An unknown field is still recorded, with a null value.
    journal_.trace(
        "android",
        {{"call", class_name + "." + field}, {"args", nlohmann::json::array()}, {"value", answer}});
    calls_.push_back({class_name + "." + field, {}});
    return value;
}

JavaObject AndroidBridge::call_static(const std::string& class_name, const std::string& method,
                                      const std::vector<JavaValue>& args) {
    JavaObject result = record(class_name + "." + method, class_name, args);
    if (const std::string* named = string_arg(args, 0);
        class_name == "java.lang.Class" && method == "forName" && named)
        classes_[result.handle] = *named;
    const JavaObject* intent = object_arg(args, 0);
    if (class_name == kIntentClass && method == "createChooser" && intent &&
        intents_.contains(intent->handle))
        choosers_[result.handle] = intent->handle;
    return result;
}

JavaObject AndroidBridge::call(const JavaObject& target, const std::string& method,
                               const std::vector<JavaValue>& args) {
    JavaObject result =
        record(target.class_name + "#" + std::to_string(target.handle) + "." + method,
               target.class_name, args);
    // Changes are filed under the target's handle, while the returned object has a new one.
    // Putting the same extra twice keeps the later value.
    if (auto intent = intents_.find(target.handle); intent != intents_.end()) {
        const std::string* first = string_arg(args, 0);
        const std::string* second = string_arg(args, 1);
        if (method == "setAction" && first) intent->second.action = *first;
        if (method == "putExtra" && first && second) intent->second.extras[*first] = *second;
    } else if (const JavaObject* started = object_arg(args, 0);
               method == "startActivity" && started) {
        // A chooser offers its intent; an intent may also be started as it is.
        auto chooser = choosers_.find(started->handle);
        // Say intent 3 is offered by chooser 5: starting either 5 or 3 gives 3 here. A handle that
        // leads to no known intent opens nothing.
        int offered = chooser != choosers_.end() ? chooser->second : started->handle;
        if (intents_.contains(offered)) share_by_mail(offered);
    }
    return result;
}

// The caller must have checked that the handle is in intents_, since at() throws otherwise.
void AndroidBridge::share_by_mail(int intent_handle) {
    const Intent& intent = intents_.at(intent_handle);
    if (intent.action != kActionSend || !open_link_) return;
    auto extra = [&intent](const std::string& key) {
        auto it = intent.extras.find(key);
        // A missing extra counts as empty, so an intent with neither gives
        // "mailto:?subject=&body=".
        return it == intent.extras.end() ? std::string() : it->second;
    };
    open_link_(share_mail_link(extra(std::string(kExtraSubject)), extra(std::string(kExtraText))));
}

ZIBBLE_ENGINE_SYSTEM(Services, 40) {
    return std::make_unique<Services>(engine, config.seed, config.editor, config.preferences_file);
}

Services::Services(Journal& journal, std::optional<std::uint64_t> seed, bool editor,
                   const std::string& preferences_file)
    : journal_(journal),
      backend_(&no_backend()),
      random_(seed ? *seed : std::random_device{}()),
      preferences_(preferences_file,
                   [&journal](const std::string& m) { journal.log(LogLevel::Warning, m); }),
      editor_(editor),
      android_(journal, [this](const std::string& url) { open_url(url); }) {}

void Services::set_backend(Backend& backend) {
    backend_ = &backend;
    // A window keeps the display awake by default; start it from what the game asked for.
    backend_->set_sleep_timeout(sleep_timeout_);
}

int Services::random_range(int low, int high) {
    // Keeps the span at 1 or more for the draw below.
    if (high <= low) return low;
    // The subtraction is done in 64 bits because the full int range does not fit an int. For 3 and
    // 7 the span is 4, the draw gives 0 to 3, and the result is 3 to 6.
    auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low);
    return static_cast<int>(low + static_cast<std::int64_t>(draw_below(random_, span)));
}

void Services::open_url(const std::string& url) {
    journal_.trace("url", {{"url", url}});
    backend_->open_link(url);
}

bool Services::app_can_end() const {
    return backend_->app_can_end();
}

void Services::quit() {
    journal_.trace("quit", nlohmann::json::object());
    // Only raises the flag that quit_requested() reports; nothing is ended here.
    quit_requested_ = true;
}

void Services::set_sleep_timeout(int value) {
    // Remembered as well as passed on, so that set_backend() can give the same value to a later
    // backend.
    sleep_timeout_ = value;
    journal_.trace("sleep", {{"timeout", value}});
    backend_->set_sleep_timeout(value);
}

}  // namespace zibble
