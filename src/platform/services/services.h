#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "platform/services/preferences.h"

namespace zibble {

class Backend;
class Journal;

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
    explicit AndroidBridge(Journal& journal) : journal_(journal) {}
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
    Journal& journal_;
    std::vector<Call> calls_;
    int next_handle_ = 1;
};

/// The platform's small services: random numbers, preferences, links, quitting, the display
/// sleep timeout, the editor flag and the Android bridge. Links and the sleep timeout are
/// traced, then carried out by the engine's backend.
class Services {
  public:
    /// Starts with no backend: links and the sleep timeout are traced and go no further.
    Services(Journal& journal, std::optional<std::uint64_t> seed, bool editor,
             const std::string& preferences_file);
    /// Carries out links and the sleep timeout through `backend` from now on, starting with the
    /// timeout asked for so far; any time.
    void set_backend(Backend& backend);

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

  private:
    Journal& journal_;
    Backend* backend_;
    std::mt19937_64 random_;
    Preferences preferences_;
    bool editor_;
    bool quit_requested_ = false;
    int sleep_timeout_ = 0;
    AndroidBridge android_;
};

}  // namespace zibble
