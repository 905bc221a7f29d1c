// The share button: the nine calls that open Android's share sheet, and the guard that keeps a
// second sheet from opening until the app is back from the first.
#include "menus/share_button.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "piece_world.h"
#include "platform/media/ui.h"
#include "shared/game_settings.h"

namespace zibble {
namespace {

using piece_testing::Event;
using piece_testing::json;
using piece_testing::ScratchDir;

/// A scene with one share button whose button has no binding of its own.
class ShareWorld {
  public:
    // The order matters: the store host is set before the button can ask for it, the trace is
    // attached before the scene loads so that load errors are recorded, and the closing frame lets
    // the component start.
    explicit ShareWorld(EngineConfig config = {}) : engine(config) {
        // The shipped settings name no store, and a game without one shows no share button.
        GameSettings::use_store_host(engine.system<AssetStore>(), "store.example.invalid");
        engine.set_trace(&trace);
        load();
        frame();  // the component starts and listens to its button
    }
    /// Loads the share button's scene (again); its component starts in the next frame.
    void load() {
        // One object carries both components, and the shareButton field names that same object, so
        // the sharebutton listens to the Button beside it.
        json scene = {
            {"objects",
             {{{"name", "share"},
               {"components",
                {{{"type", "Button"}}, {{"type", "sharebutton"}, {"shareButton", "share"}}}}}}}};
        // A frame runs between the destroy calls and the load, so the old "share" object does not
        // compete with the new one in the lookup below. Reloading therefore also moves the clock
        // by one frame.
        if (!engine.objects().empty()) {  // the scene before goes, as a scene switch does
            for (const auto& object : engine.objects()) engine.destroy(object.get());
            frame();
        }
        load_error = engine.load_scene_file(dir_.write("share.json", scene.dump()).string());
        SceneObject* object = engine.find_active("share");
        // Points at a component the engine owns. Each load replaces it, so a copy taken before a
        // reload must not be used afterwards. It is null when the object was not found.
        share = object ? object->get<sharebutton>() : nullptr;
    }
    // Members are destroyed in reverse order, so the trace goes before the engine. Detaching it
    // here keeps the engine from writing to a dead trace while it is torn down.
    ~ShareWorld() { engine.set_trace(nullptr); }
    // The engine holds the address of this object's trace, which a copy would go on sharing.
    ShareWorld(const ShareWorld&) = delete;
    ShareWorld& operator=(const ShareWorld&) = delete;

    // Looks the button up on every tap, so it reaches the new one after a reload.
    void tap() { engine.find_active("share")->get<Button>()->click(); }
    void frame() { engine.run_frame(Engine::kDefaultFrameTime); }
    // Runs whole frames until the clock reaches the end time. The 1e-9 absorbs rounding: without
    // it, a sum of frame times that falls a hair short would cost an extra frame and blur the 2 s
    // checks.
    void run(double seconds) {
        double end = engine.time() + seconds;
        while (engine.time() + 1e-9 < end) frame();
    }
    // Counts reads of static strings as well as calls, so one full share adds 12.
    size_t android_calls() const { return trace.of("android").size(); }
    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (const Event& e : trace.of("log"))
            if (e.fields["level"] == "error") out.push_back(e.fields["text"]);
        return out;
    }

    Engine engine;
    piece_testing::TraceLog trace;
    std::string load_error;
    sharebutton* share = nullptr;

  private:
    ScratchDir dir_;
};

EngineConfig in_editor() {
    EngineConfig config;
    config.editor = true;
    return config;
}

// Compares the whole trace of one tap, in order. The strings read from the Intent class must come
// back as arguments: what ACTION_SEND answered is what setAction receives, and likewise for the
// two extras.
TEST(ShareButton, ATapMakesTheCallsInOrderWithTheDevicesStaticStringsAndTheGamesTexts) {
    ShareWorld w;
    ASSERT_EQ(w.load_error, "");
    w.engine.report_focus(true);
    w.tap();
    std::vector<Event> calls = w.trace.of("android");
    struct Call {
        const char* call;
        json args;
        // Stays a JSON null for entries that are not reads. The comparison also falls back to null
        // when the event has no "value", so a call that unexpectedly reports one fails.
        json value = {};  // for a read of a static string, what it answered
    };
    // Twelve entries: nine calls and three string reads. The # numbers are part of the match and
    // fit one handle per object returned: the class is 1, the intent 2, the four setters 3 to 6,
    // the activity 7 and the chooser 8. An added or dropped call shifts them. Empty argument lists
    // are written json::array(), since empty braces would make a null.
    const Call expected[] = {
        {"java.lang.Class.forName", {"android.content.Intent"}},
        {"new android.content.Intent", json::array()},
        {"android.content.Intent.ACTION_SEND", json::array(), "android.intent.action.SEND"},
        {"android.content.Intent#2.setAction", {"android.intent.action.SEND"}},
        {"android.content.Intent#2.setType", {"text/plain"}},
        {"android.content.Intent.EXTRA_SUBJECT", json::array(), "android.intent.extra.SUBJECT"},
        {"android.content.Intent#2.putExtra",
         {"android.intent.extra.SUBJECT", "Play ZIBBLE on your phone"}},
        {"android.content.Intent.EXTRA_TEXT", json::array(), "android.intent.extra.TEXT"},
        {"android.content.Intent#2.putExtra",
         {"android.intent.extra.TEXT",
          "Get ZIBBLE game from this link: "
          "https://store.example.invalid/store/apps/details?id=com.Pellovar.tallykite"}},
        {"org.zibble.engine.Player.currentActivity", json::array()},
        {"android.content.Intent.createChooser",
         {"android.content.Intent#2", "Share your high score"}},
        {"java.lang.Object#7.startActivity", {"android.content.Intent#8"}},
    };
    // Stops the test on a wrong count, so the loop cannot index past the expected entries.
    ASSERT_EQ(calls.size(), std::size(expected));
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].fields["call"], expected[i].call);
        EXPECT_EQ(calls[i].fields["args"].dump(), expected[i].args.dump());
        EXPECT_EQ(calls[i].fields.value("value", json()).dump(), expected[i].value.dump());
    }
    // Handing over the sheet does not end the share; it is still under way until the app is back.
    EXPECT_TRUE(w.share->processing());
}

// Each case is a list of steps, with the expected processing() after every one. Two ways out of a
// share are covered: the focus is lost after the tap and comes back, or 2 s pass with the focus
// held. Either way it is a frame that ends the share, not the focus report itself, which is why
// Focus steps still expect true and the Wait after them false.
TEST(ShareButton, AShareLastsUntilTheAppIsBackFromTheSheet) {
    // Load: the share button's scene again, with a new button; Call: a share asked for by
    // another caller than the button (it works before the button starts, too).
    enum class Do { Tap, Focus, Blur, Wait, Load, Call };
    struct Step {
        Do what;
        bool processing_after;
        // Used by Wait steps alone.
        double seconds = 0;
    };
    constexpr double kFrame = Engine::kDefaultFrameTime;
    struct Case {
        const char* what;
        bool editor;
        std::vector<Step> steps;
        // Total over the case: 12 for each sheet opened, so 24 means a later tap shared again, and
        // 0 means the editor built no intent.
        size_t android_calls;
    };
    // In the second case the tap during the blur is ignored, the returning focus leaves the share
    // under way, one frame ends it, and the last tap opens a second sheet: 24 calls. Waits of 1.95
    // and then 0.05 bracket the limit, so ending early fails the first and ending late fails the
    // second.
    const Case cases[] = {
        {"a double tap opens one sheet",
         false,
         {{Do::Focus, false},
          {Do::Tap, true},
          {Do::Tap, true},
          {Do::Wait, true, kFrame},
          {Do::Tap, true}},
         12},
        {"the sheet takes the focus and gives it back",
         false,
         {{Do::Focus, false},
          {Do::Tap, true},
          {Do::Wait, true, 0.1},
          {Do::Blur, true},
          {Do::Wait, true, 1},
          {Do::Tap, true},
          {Do::Focus, true},
          {Do::Wait, false, kFrame},
          {Do::Tap, true}},
         24},
        {"focus lost and back between two frames",
         false,
         {{Do::Focus, false},
          {Do::Tap, true},
          {Do::Blur, true},
          {Do::Focus, true},
          {Do::Wait, false, kFrame}},
         12},
        {"a sheet that never takes the focus: the wait ends after 2 s",
         false,
         {{Do::Focus, false}, {Do::Tap, true}, {Do::Wait, true, 1.95}, {Do::Wait, false, 0.05}},
         12},
        {"a focus loss before the tap does not count",
         false,
         {{Do::Focus, false},
          {Do::Blur, false},
          {Do::Focus, false},
          {Do::Tap, true},
          {Do::Wait, true, 1.5},
          {Do::Wait, false, 0.5}},
         12},
        {"the focus still away after 2 s: the wait goes on until it is back",
         false,
         {{Do::Focus, false},
          {Do::Tap, true},
          {Do::Blur, true},
          {Do::Wait, true, 3},
          {Do::Focus, true},
          {Do::Wait, false, kFrame}},
         12},
        {"a scene loaded after the focus report: over after 2 s, and the next tap shares",
         false,
         {{Do::Focus, false},
          {Do::Load, false},
          {Do::Wait, false, kFrame},
          {Do::Tap, true},
          {Do::Wait, true, 1.95},
          {Do::Wait, false, 0.05},
          {Do::Tap, true}},
         24},
        {"a scene loaded later: the sheet takes the focus and gives it back",
         false,
         {{Do::Focus, false},
          {Do::Load, false},
          {Do::Wait, false, kFrame},
          {Do::Tap, true},
          {Do::Blur, true},
          {Do::Wait, true, 1},
          {Do::Focus, true},
          {Do::Wait, false, kFrame},
          {Do::Tap, true}},
         24},
        {"a scene loaded while the focus is away: the wait lasts until it is back",
         false,
         {{Do::Blur, false},
          {Do::Load, false},
          {Do::Wait, false, kFrame},
          {Do::Tap, true},
          {Do::Wait, true, 3},
          {Do::Focus, true},
          {Do::Wait, false, kFrame},
          {Do::Tap, true}},
         24},
        {"a share asked for before the button starts ends when it first hears the focus",
         false,
         {{Do::Load, false}, {Do::Call, true}, {Do::Wait, false, kFrame}},
         12},
        {"the same with the focus away: it waits for the focus to come back",
         false,
         {{Do::Blur, false},
          {Do::Load, false},
          {Do::Call, true},
          {Do::Wait, true, 3},
          {Do::Focus, true},
          {Do::Wait, false, kFrame}},
         12},
        {"in the editor no intent is built, and the wait is the same",
         true,
         {{Do::Focus, false},
          {Do::Tap, true},
          {Do::Wait, true, 1},
          {Do::Blur, true},
          {Do::Focus, true},
          {Do::Wait, false, kFrame}},
         0},
        {"in the editor with the focus kept: over after 2 s",
         true,
         {{Do::Focus, false},
          {Do::Tap, true},
          {Do::Tap, true},
          {Do::Wait, true, 1.95},
          {Do::Wait, false, 0.05}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new world for each case, so focus, clock and trace do not carry over.
        ShareWorld w(c.editor ? in_editor() : EngineConfig{});
        ASSERT_EQ(w.load_error, "");
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& step = c.steps[i];
            switch (step.what) {
                case Do::Tap:
                    w.tap();
                    break;
                case Do::Focus:
                case Do::Blur:
                    w.engine.report_focus(step.what == Do::Focus);
                    break;
                case Do::Wait:
                    w.run(step.seconds);
                    break;
                case Do::Load:
                    // Replaces w.share, hence the null check before the next step uses it.
                    w.load();
                    ASSERT_EQ(w.load_error, "");
                    ASSERT_NE(w.share, nullptr);
                    break;
                case Do::Call:
                    // Goes straight to the component, past the Button, so it works in the frame
                    // before the component has started listening.
                    w.share->ShareText();
                    break;
            }
            // Checked after every step, so a share that ends too early is caught at the step where
            // it happens.
            EXPECT_EQ(w.share->processing(), step.processing_after);
        }
        EXPECT_EQ(w.android_calls(), c.android_calls);
        EXPECT_EQ(w.errors(), std::vector<std::string>{});
    }
}

/// The platform's bridge, except that call number `failing` (from 1) fails.
class FailingCalls : public BridgeCalls {
  public:
    // Keeps the count from 1, as fails() increments before comparing. The bridge is the engine's
    // own, so calls that are let through appear in the trace as usual.
    FailingCalls(AndroidBridge& bridge, int failing) : BridgeCalls(bridge), failing_(failing) {}
    // Each override asks fails() once, before forwarding. A failing call returns an empty optional
    // and does not reach the bridge, so it leaves no android event.
    std::optional<JavaObject> construct(const std::string& class_name) override {
        if (fails()) return std::nullopt;
        return BridgeCalls::construct(class_name);
    }
    std::optional<JavaObject> get_static(const std::string& class_name,
                                         const std::string& field) override {
        if (fails()) return std::nullopt;
        return BridgeCalls::get_static(class_name, field);
    }
    std::optional<std::string> get_static_string(const JavaObject& java_class,
                                                 const std::string& field) override {
        if (fails()) return std::nullopt;
        return BridgeCalls::get_static_string(java_class, field);
    }
    std::optional<JavaObject> call_static(const std::string& class_name, const std::string& method,
                                          const std::vector<JavaValue>& args) override {
        if (fails()) return std::nullopt;
        return BridgeCalls::call_static(class_name, method, args);
    }
    std::optional<JavaObject> call(const JavaObject& target, const std::string& method,
                                   const std::vector<JavaValue>& args) override {
        if (fails()) return std::nullopt;
        return BridgeCalls::call(target, method, args);
    }

  private:
    // Must run exactly once per call, since it advances the count. With failing_ at 3, calls 1 and
    // 2 pass, the third fails, and the fourth would pass again; a share that carried on after the
    // failure would show up as extra calls.
    bool fails() { return ++made_ == failing_; }
    int failing_;
    int made_ = 0;
};

// Fails each step of the share in turn. The table has to follow the order in which the calls are
// made, because its entry number failing - 1 is both the label of the round and the name expected
// in the error text.
TEST(ShareButton, AFailingCallIsLoggedAndTheButtonWorksAgain) {
    // Reads of the intent class's static strings count as calls, and fail as calls do.
    const char* failing_call[] = {"Class.forName",      "new Intent",        "Intent.ACTION_SEND",
                                  "setAction",          "setType",           "Intent.EXTRA_SUBJECT",
                                  "putExtra (subject)", "Intent.EXTRA_TEXT", "putExtra (text)",
                                  "currentActivity",    "createChooser",     "startActivity"};
    const int calls_in_a_share = static_cast<int>(std::size(failing_call));
    for (int failing = 1; failing <= calls_in_a_share; ++failing) {
        SCOPED_TRACE(failing_call[failing - 1]);
        ShareWorld w;
        w.engine.report_focus(true);
        FailingCalls calls(w.engine.system<Services>().android(), failing);
        // The component now calls through a local object, which must outlive its use; the null
        // passed further down takes it out again before the round ends.
        w.share->use_java_calls(&calls);
        w.tap();
        EXPECT_FALSE(w.share->processing());
        EXPECT_EQ(w.android_calls(), static_cast<size_t>(failing - 1)) << "nothing after it";
        std::vector<std::string> errors = w.errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], std::string("share sheet not opened: the Android call ") +
                                 failing_call[failing - 1] + " failed");
        // A failed share leaves no routine waiting for the app to come back.
        EXPECT_EQ(w.engine.routines_running(), 0u);

        // Null brings back the component's usual calls, as the full share traced below shows.
        w.share->use_java_calls(nullptr);
        w.frame();
        w.tap();
        EXPECT_TRUE(w.share->processing());
        // The trace keeps the first attempt too. When call 3 failed, 2 were traced before it, and
        // the full share adds 12, which makes 14.
        EXPECT_EQ(w.android_calls(), static_cast<size_t>(failing - 1 + calls_in_a_share));
    }
}

// The host in these settings contains a space and is refused. The link has to be settled before
// the first Android call, as the count of 0 requires, and a refusal must not leave the share
// marked as under way.
TEST(ShareButton, WithoutAStoreLinkNoSheetOpensAndTheButtonStaysUsable) {
    ScratchDir assets;
    assets.write("settings.json", R"({"storeHost": "bad host"})");
    EngineConfig config;
    config.asset_root = assets.path().string();
    ShareWorld w(config);
    w.engine.report_focus(true);
    w.tap();
    EXPECT_FALSE(w.share->processing());
    EXPECT_EQ(w.android_calls(), 0u);
    std::vector<std::string> errors = w.errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("share sheet not opened"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("not a bare host name"), std::string::npos) << errors[0];
    w.frame();
    w.tap();  // tried again, not ignored as a share under way
    EXPECT_EQ(w.errors().size(), 2u);
}

/// The trace lines of a headless run of the game on the main menu with `script` on its input.
std::vector<json> headless_trace(const std::string& script, int& exit_code) {
    ScratchDir dir;
    const std::string script_file = dir.write("share.script", script).string();
    const std::string command =
        std::string("'") + ZIBBLE_BINARY +
        "' --headless --scene 'main nemu' --prefs '' --store-host store.example.invalid "
        "--script - "
        "--trace - 2>/dev/null <'" +
        script_file + "'";
    std::vector<json> lines;
    FILE* pipe = popen(command.c_str(), "r");
    // Leaves exit_code untouched, so the caller's starting value of -1 stands and its check fails.
    if (!pipe) return lines;
    std::string out;
    char buffer[4096];
    // Reads until the program closes its output, and only then does pclose wait for it. Lines may
    // be split across buffers, so they are cut afterwards from the joined text.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int status = pclose(pipe);
    // A run ended by a signal has no exit code and gives -1.
    exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    size_t begin = 0;
    // Takes lines that end in a newline; a last piece without one is left out. Text that is not
    // JSON makes parse throw, which fails the test.
    for (size_t end; (end = out.find('\n', begin)) != std::string::npos; begin = end + 1)
        lines.push_back(json::parse(out.substr(begin, end - begin)));
    return lines;
}

TEST(ShareButton, ScriptsCallBothSharesOnAMenuLoadedAfterTheStart) {
    int exit_code = -1;
    const std::vector<json> trace = headless_trace(
        "load \"scroller main menu\"\n"
        "frames 2\n"
        "load \"main nemu\"\n"
        "frames 2\n"
        "call sharebutton.ShareText\n"  // shares
        "wait 1\n"
        "call sharebutton.ShareText\n"  // under way: nothing
        "wait 1.5\n"
        "call sharebutton.ShareText\n"  // shares
        "focus off\n"
        "focus on\n"
        "frames 1\n"
        "call sharebutton.ShareTextInAnroid\n"  // shares
        "call sharebutton.ShareTextInAnroid\n"  // started as it is, under way or not
        "frames 1\n",
        exit_code);
    EXPECT_EQ(exit_code, 0);
    std::vector<double> shared_at;
    std::vector<std::string> errors;
    std::vector<std::string> scenes;
    for (const json& line : trace) {
        if (line["ev"] == "scene") scenes.push_back(line["name"]);
        // startActivity is the last call of a share, so this notes one time for each sheet that
        // was fully opened.
        if (line["ev"] == "android" && line["call"].get<std::string>().ends_with(".startActivity"))
            shared_at.push_back(line["t"]);
        if (line["ev"] == "log" && line["level"] == "error") errors.push_back(line["text"]);
    }
    EXPECT_EQ(scenes, (std::vector<std::string>{"scroller main menu", "main nemu"}));
    EXPECT_EQ(errors, std::vector<std::string>{});
    ASSERT_EQ(shared_at.size(), 4u);
    EXPECT_NEAR(shared_at[1] - shared_at[0], 2.5, 0.02);
    // No frame runs between these two calls, so their times are equal, not just close.
    EXPECT_EQ(shared_at[2], shared_at[3]);
}

}  // namespace
}  // namespace zibble
