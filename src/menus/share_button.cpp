/*
 * Carries a share from the press to the return to the app. A press reaches ShareText, which starts
 * the ShareTextInAnroid routine; that calls launch, which joins the store link to the message and
 * passes it to launch_share_sheet, and then waits until back_from_sheet holds. The wait depends on
 * on_focus, which keeps the focus state up to date meanwhile. Java calls go through JavaCalls, and
 * BridgeCalls forwards them unchanged to the platform.
 */
#include "menus/share_button.h"

#include "platform/core/engine.h"
#include "platform/media/ui.h"
#include "platform/scene/registry.h"
#include "shared/game_settings.h"
#include "shared/store_link.h"

namespace zibble {

std::optional<JavaObject> BridgeCalls::construct(const std::string& class_name) {
    return bridge_.construct(class_name);
}

std::optional<JavaObject> BridgeCalls::get_static(const std::string& class_name,
                                                  const std::string& field) {
    return bridge_.get_static(class_name, field);
}

std::optional<std::string> BridgeCalls::get_static_string(const JavaObject& java_class,
                                                          const std::string& field) {
    return bridge_.get_static_string(java_class, field);
}

std::optional<JavaObject> BridgeCalls::call_static(const std::string& class_name,
                                                   const std::string& method,
                                                   const std::vector<JavaValue>& args) {
    return bridge_.call_static(class_name, method, args);
}

std::optional<JavaObject> BridgeCalls::call(const JavaObject& target, const std::string& method,
                                            const std::vector<JavaValue>& args) {
    return bridge_.call(target, method, args);
}

// Stops at the first call without an answer, so no later step uses a missing object. Since
// startActivity comes last, an earlier failure starts nothing: if EXTRA_TEXT cannot be read, the
// intent already has its action, type and subject, but it is dropped and "Intent.EXTRA_TEXT" is
// returned.
std::string launch_share_sheet(JavaCalls& java, const std::string& text) {
    const std::string intent_class = "android.content.Intent";
    // The class taken first answers for its static strings.
    std::optional<JavaObject> statics =
        java.call_static("java.lang.Class", "forName", {intent_class});
    if (!statics) return "Class.forName";
    // Dereferences statics, so it must stay below the check above.
    auto read = [&](const std::string& field) { return java.get_static_string(*statics, field); };
    std::optional<JavaObject> intent = java.construct(intent_class);
    if (!intent) return "new Intent";
    // What setAction, setType and putExtra answer is the same intent; it is not needed.
    std::optional<std::string> action = read("ACTION_SEND");
    if (!action) return "Intent.ACTION_SEND";
    if (!java.call(*intent, "setAction", {*action})) return "setAction";
    if (!java.call(*intent, "setType", {std::string("text/plain")})) return "setType";
    std::optional<std::string> subject_key = read("EXTRA_SUBJECT");
    if (!subject_key) return "Intent.EXTRA_SUBJECT";
    if (!java.call(*intent, "putExtra", {*subject_key, std::string(kShareSubject)}))
        return "putExtra (subject)";
    std::optional<std::string> text_key = read("EXTRA_TEXT");
    if (!text_key) return "Intent.EXTRA_TEXT";
    if (!java.call(*intent, "putExtra", {*text_key, text})) return "putExtra (text)";
    std::optional<JavaObject> activity =
        java.get_static(std::string(kPlayerClass), "currentActivity");
    if (!activity) return "currentActivity";
    // createChooser wraps the send intent in a new one; that wrapper is what gets started.
    std::optional<JavaObject> chooser =
        java.call_static(intent_class, "createChooser", {*intent, std::string(kShareChooserTitle)});
    if (!chooser) return "createChooser";
    if (!java.call(*activity, "startActivity", {*chooser})) return "startActivity";
    return {};
}

void sharebutton::start() {
    if (!shareButton) {
        engine().log(LogLevel::Error, "share button: no button to listen to");
        return;
    }
    // What it shares is the store link: a build without a store has nothing to share.
    if (hide_without_store(engine(), shareButton->object())) return;
    // The listener holds a ComponentRef instead of a bare this, and a press does nothing once that
    // ref is empty.
    shareButton->add_listener([self = ComponentRef<sharebutton>(this)] {
        if (self) self->ShareText();
    });
}

// The loss of focus is latched, because by the time the wait succeeds isFocus is true again and no
// longer tells that the sheet was there. Only the next share resets it.
void sharebutton::on_focus(bool focused) {
    isFocus = focused;
    if (!focused) unfocused_since_launch_ = true;
}

void sharebutton::ShareText() {
    if (!isProcessing) start_routine(ShareTextInAnroid());
}

Routine sharebutton::ShareTextInAnroid() {
    isProcessing = true;
    launched_at_ = engine().time();
    // Set before launch, so that a focus loss reported during the launch is not wiped out. A share
    // begun while the app is unfocused counts as having lost the focus already.
    unfocused_since_launch_ = !isFocus;
    // The development editor has no Android to ask; the wait still runs.
    if (!engine().system<Services>().is_editor() && !launch()) {
        // Without a sheet there is no return to wait for; clearing the flag lets the next press
        // try again at once.
        isProcessing = false;
        co_return;
    }
    co_await until([this] { return back_from_sheet(); });
    isProcessing = false;
}

bool sharebutton::launch() {
    std::string error;
    const GameSettings* settings =
        engine().system<AssetStore>().load<GameSettings>(GameSettings::kPath, error);
    // Stays empty both when the settings fail to load and when the link cannot be built, so one
    // check below covers the two cases.
    std::optional<std::string> link;
    if (settings)
        link =
            store_details_link(settings->storeHost, {{"id", std::string(kGamePackageId)}}, error);
    if (!link) {
        engine().log(LogLevel::Error, "share sheet not opened: no store link to share: " + error);
        return false;
    }
    // Used only when use_java_calls has set nothing. The pointer set there is not owned, so its
    // object must live through the launch.
    BridgeCalls bridge(engine().system<Services>().android());
    std::string failed =
        launch_share_sheet(java_ ? *java_ : bridge, std::string(kShareTextStart) + *link);
    if (!failed.empty()) {
        engine().log(LogLevel::Error,
                     "share sheet not opened: the Android call " + failed + " failed");
        return false;
    }
    return true;
}

bool sharebutton::back_from_sheet() const {
    // The sheet takes the focus away and gives it back when closed; one that never showed
    // leaves the app focused, and then the wait ends after kFocusedWait.
    constexpr double kTolerance = 1e-9;
    // With a launch at 10 s and the focus kept, the wait ends at 12 s; with the focus lost at 11 s
    // and regained at 15 s, it ends at 15 s. While the app is unfocused it never ends. The
    // tolerance keeps a clock that rounds to just under 12 from costing one more check.
    return isFocus &&
           (unfocused_since_launch_ || engine().time() + kTolerance >= launched_at_ + kFocusedWait);
}

ZIBBLE_COMPONENT(sharebutton) {
    // The component listens to its button itself; scenes and scripts may call the share too.
    return TypeBuilder<sharebutton>("sharebutton")
        .required("shareButton", &sharebutton::shareButton)
        .op("ShareText", &sharebutton::ShareText)
        .op("ShareTextInAnroid", &sharebutton::ShareTextInAnroid);
}

}  // namespace zibble
