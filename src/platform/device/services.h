#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/engine_system.h"
#include "platform/device/preferences.h"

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

/// `text` percent-encoded for a link: unreserved characters (letters, digits, - . _ ~) stay,
/// every other byte of its UTF-8 becomes %HH (upper-case hex), so a space is %20.
std::string percent_encode(std::string_view text);
/// The mail link a desktop opens for a share: mailto:?subject=SUBJECT&body=BODY, both encoded.
std::string share_mail_link(std::string_view subject, std::string_view body);

/// Stands in for the bridge to Android's Java classes on a desktop: every call is recorded
/// (trace event `android`) and answered with a fresh object of a plausible class. A class taken
/// with `java.lang.Class.forName` answers reads of its static strings as a device does, for the
/// few it knows (the intent's send action and its subject and text keys). A desktop has no share
/// sheet, so starting a send intent (or a chooser of one) opens a mail link instead, with the
/// subject and text put on the intent; nothing else is ever opened.
class AndroidBridge {
  public:
    using LinkOpener = std::function<void(const std::string& url)>;
    AndroidBridge(Journal& journal, LinkOpener open_link)
        : journal_(journal), open_link_(std::move(open_link)) {}
    JavaObject construct(const std::string& class_name, const std::vector<JavaValue>& args = {});
    JavaObject get_static(const std::string& class_name, const std::string& field);
    /// The static string `field` of the class that `java_class` (a `Class.forName` answer)
    /// stands for; nothing when it is no class, or has no such string.
    std::optional<std::string> get_static_string(const JavaObject& java_class,
                                                 const std::string& field);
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
    /// What the stand-in keeps of an intent: its action and its string extras.
    struct Intent {
        std::string action;
        std::map<std::string, std::string> extras;
    };
    JavaObject record(std::string call, std::string result_class,
                      const std::vector<JavaValue>& args);
    /// Opens the mail link for an intent that was started, when it is a send.
    void share_by_mail(int intent_handle);
    Journal& journal_;
    LinkOpener open_link_;
    std::vector<Call> calls_;
    std::map<int, Intent> intents_;       // by handle
    std::map<int, int> choosers_;         // chooser handle -> the handle of the intent it offers
    std::map<int, std::string> classes_;  // class object handle -> the name of its class
    int next_handle_ = 1;
};

/// The platform's small services: random numbers, preferences, links, quitting, the display
/// sleep timeout, the editor flag and the Android bridge. Links and the sleep timeout are
/// traced, then carried out by the engine's backend. The ad and analytics stand-ins are a system
/// of their own (AdStandIns, platform/sdk_standins/ad_stand_ins.h).
class Services : public EngineSystem {
  public:
    /// Starts with no backend: links and the sleep timeout are traced and go no further.
    Services(Journal& journal, std::optional<std::uint64_t> seed, bool editor,
             const std::string& preferences_file);
    /// Carries out links and the sleep timeout through `backend` from now on, starting with the
    /// timeout asked for so far; any time.
    void set_backend(Backend& backend);
    /// The engine's backend changed: set_backend().
    void backend_changed(Backend& backend) override { set_backend(backend); }

    /// A uniform integer in [low, high); `low` when the range is empty.
    int random_range(int low, int high);
    Preferences& preferences() { return preferences_; }
    void open_url(const std::string& url);
    void quit();
    bool quit_requested() const { return quit_requested_; }
    /// Whether the platform lets the app end itself (a browser tab does not); any time.
    bool app_can_end() const;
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
