#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "platform/services/preferences.h"

namespace zibble {

class Engine;

/// An object on the Java side of the Android stand-in: a handle and its class.
struct JavaObject {
    int handle = 0;
    std::string class_name;
    friend bool operator==(const JavaObject&, const JavaObject&) = default;
};
using JavaValue = std::variant<std::monostate, bool, int, std::string, JavaObject>;

/// Stands in for the bridge to Android's Java classes on a desktop: every call is recorded
/// (trace event `android`) and answered with a fresh object of a plausible class.
class AndroidBridge {
  public:
    explicit AndroidBridge(Engine& engine) : engine_(engine) {}
    JavaObject construct(const std::string& class_name, const std::vector<JavaValue>& args = {});
    JavaObject get_static(const std::string& class_name, const std::string& field);
    JavaObject call_static(const std::string& class_name, const std::string& method,
                           const std::vector<JavaValue>& args = {});
    JavaObject call(const JavaObject& target, const std::string& method,
                    const std::vector<JavaValue>& args = {});

    struct Call {
        std::string call;
        std::vector<JavaValue> args;
    };
    const std::vector<Call>& calls() const { return calls_; }

  private:
    JavaObject record(std::string call, std::string result_class,
                      const std::vector<JavaValue>& args);
    Engine& engine_;
    std::vector<Call> calls_;
    int next_handle_ = 1;
};

/// The platform's small services: random numbers, preferences, links, quitting, the display
/// sleep timeout, the editor flag and the Android bridge.
class Services {
  public:
    Services(Engine& engine, std::optional<std::uint64_t> seed, bool editor,
             const std::string& preferences_file);

    /// A uniform integer in [low, high); `low` when the range is empty.
    int random_range(int low, int high);
    Preferences& preferences() { return preferences_; }
    void open_url(const std::string& url);
    void quit();
    bool quit_requested() const { return quit_requested_; }
    /// True when running inside the development editor (`--editor`), false on a device.
    bool is_editor() const { return editor_; }
    static constexpr int kNeverSleep = -1;
    void set_sleep_timeout(int value);
    int sleep_timeout() const { return sleep_timeout_; }
    AndroidBridge& android() { return android_; }

    /// Backends hook in here to really open links and keep the display awake.
    std::function<void(const std::string&)> url_opener;
    std::function<void(int)> sleep_setter;

  private:
    Engine& engine_;
    std::mt19937_64 random_;
    Preferences preferences_;
    bool editor_;
    bool quit_requested_ = false;
    int sleep_timeout_ = 0;
    AndroidBridge android_;
};

}  // namespace zibble
