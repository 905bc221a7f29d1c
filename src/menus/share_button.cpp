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

std::optional<JavaObject> BridgeCalls::call_static(const std::string& class_name,
                                                   const std::string& method,
                                                   const std::vector<JavaValue>& args) {
    return bridge_.call_static(class_name, method, args);
}

std::optional<JavaObject> BridgeCalls::call(const JavaObject& target, const std::string& method,
                                            const std::vector<JavaValue>& args) {
    return bridge_.call(target, method, args);
}

std::string launch_share_sheet(JavaCalls& java, const std::string& text) {
    const std::string intent_class = "android.content.Intent";
    // The class's static strings go by their field names, read off the class taken first.
    if (!java.call_static("java.lang.Class", "forName", {intent_class})) return "Class.forName";
    std::optional<JavaObject> intent = java.construct(intent_class);
    if (!intent) return "new Intent";
    // What setAction, setType and putExtra answer is the same intent; it is not needed.
    if (!java.call(*intent, "setAction", {std::string("ACTION_SEND")})) return "setAction";
    if (!java.call(*intent, "setType", {std::string("text/plain")})) return "setType";
    if (!java.call(*intent, "putExtra", {std::string("EXTRA_SUBJECT"), std::string(kShareSubject)}))
        return "putExtra (subject)";
    if (!java.call(*intent, "putExtra", {std::string("EXTRA_TEXT"), text}))
        return "putExtra (text)";
    std::optional<JavaObject> activity =
        java.get_static(std::string(kPlayerClass), "currentActivity");
    if (!activity) return "currentActivity";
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
    shareButton->add_listener([self = ComponentRef<sharebutton>(this)] {
        if (self) self->ShareText();
    });
}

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
    unfocused_since_launch_ = !isFocus;
    // The development editor has no Android to ask; the wait still runs.
    if (!engine().services().is_editor() && !launch()) {
        isProcessing = false;
        co_return;
    }
    co_await until([this] { return back_from_sheet(); });
    isProcessing = false;
}

bool sharebutton::launch() {
    std::string error;
    const GameSettings* settings = engine().assets().load<GameSettings>(GameSettings::kPath, error);
    std::optional<std::string> link;
    if (settings)
        link =
            store_details_link(settings->storeHost, {{"id", std::string(kGamePackageId)}}, error);
    if (!link) {
        engine().log(LogLevel::Error, "share sheet not opened: no store link to share: " + error);
        return false;
    }
    BridgeCalls bridge(engine().services().android());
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
    return isFocus &&
           (unfocused_since_launch_ || engine().time() + kTolerance >= launched_at_ + kFocusedWait);
}

ZIBBLE_COMPONENT(sharebutton) {
    // ShareText is no operation for files: the component listens to its button itself.
    return TypeBuilder<sharebutton>("sharebutton")
        .required("shareButton", &sharebutton::shareButton);
}

}  // namespace zibble
