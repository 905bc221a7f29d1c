#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/device/services.h"

namespace zibble {

class Button;

/// Android's Java classes as the share reaches them. Each call answers with an object, or with
/// nothing when it failed on the Java side.
class JavaCalls {
  public:
    virtual ~JavaCalls() = default;
    virtual std::optional<JavaObject> construct(const std::string& class_name) = 0;
    virtual std::optional<JavaObject> get_static(const std::string& class_name,
                                                 const std::string& field) = 0;
    /// A static string of the class that `java_class` stands for.
    virtual std::optional<std::string> get_static_string(const JavaObject& java_class,
                                                         const std::string& field) = 0;
    virtual std::optional<JavaObject> call_static(const std::string& class_name,
                                                  const std::string& method,
                                                  const std::vector<JavaValue>& args) = 0;
    virtual std::optional<JavaObject> call(const JavaObject& target, const std::string& method,
                                           const std::vector<JavaValue>& args) = 0;
};

/// The platform's Android bridge, which answers every call.
class BridgeCalls : public JavaCalls {
  public:
    explicit BridgeCalls(AndroidBridge& bridge) : bridge_(bridge) {}
    std::optional<JavaObject> construct(const std::string& class_name) override;
    std::optional<JavaObject> get_static(const std::string& class_name,
                                         const std::string& field) override;
    std::optional<std::string> get_static_string(const JavaObject& java_class,
                                                 const std::string& field) override;
    std::optional<JavaObject> call_static(const std::string& class_name, const std::string& method,
                                          const std::vector<JavaValue>& args) override;
    std::optional<JavaObject> call(const JavaObject& target, const std::string& method,
                                   const std::vector<JavaValue>& args) override;

  private:
    AndroidBridge& bridge_;
};

/// The message the share sheet offers: subject, text (followed by this game's store link) and
/// the title of the chooser.
inline constexpr std::string_view kShareSubject = "Play ZIBBLE on your phone";
inline constexpr std::string_view kShareTextStart = "Get ZIBBLE game from this link: ";
inline constexpr std::string_view kShareChooserTitle = "Share your high score";
/// The game's own Android player class, whose static `currentActivity` is the running activity.
inline constexpr std::string_view kPlayerClass = "org.zibble.engine.Player";

/// Builds a plain-text send intent carrying `text` and starts Android's chooser for it, in
/// twelve calls; the action and the extras' keys are the intent class's own static strings.
/// Returns the call that failed, empty when every call answered.
std::string launch_share_sheet(JavaCalls& java, const std::string& text);

/// The share button: recommends the game through Android's share sheet. Presses are ignored
/// while a share is under way, which lasts until the app has come back from the sheet.
class sharebutton : public Component {
  public:
    /// A share during which the app keeps the focus this long is taken to have shown no sheet.
    static constexpr double kFocusedWait = 2;

    /// Set in the scene; the component listens to it itself.
    ComponentRef<Button> shareButton;

    void start() override;
    void on_focus(bool focused) override;

    /// Starts a share unless one is under way.
    void ShareText();
    /// The share, not started yet; a scene's binding starts it, under way or not.
    Routine ShareTextInAnroid();

    bool processing() const { return isProcessing; }
    bool focused() const { return isFocus; }
    /// Sends the share's Java calls to `calls` (null: the platform's bridge); lets a test make
    /// a call fail.
    void use_java_calls(JavaCalls* calls) { java_ = calls; }

  private:
    /// False when no sheet was shown; the reason is logged.
    bool launch();
    bool back_from_sheet() const;

    bool isFocus = false;
    bool isProcessing = false;
    bool unfocused_since_launch_ = false;
    double launched_at_ = 0;
    JavaCalls* java_ = nullptr;
};

}  // namespace zibble
