// The share on a desktop: the Android stand-in turns the share sheet it is asked for into a mail
// link with the subject and text of the intent, percent-encoded, opened by the backend.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menus/share_button.h"
#include "piece_world.h"
#include "platform/device/services.h"
#include "platform/headless/headless_backend.h"
#include "platform/media/ui.h"
#include "shared/game_settings.h"

namespace zibble {
namespace {

using piece_testing::json;
using piece_testing::TraceLog;

// Letters, digits and - . _ ~ stay as they are; any other byte in these cases becomes % and two
// uppercase hex digits. A character of several UTF-8 bytes therefore gives several escapes: é is
// C3 A9 and comes out as %C3%A9. A space must be %20, not +.
TEST(ShareMail, TextIsPercentEncodedByteByByte) {
    struct Case {
        const char* text;
        const char* encoded;
    };
    // A hex escape in a C++ literal takes in every hex digit that follows it, so a new case with a
    // digit or a letter from a to f right after such a byte needs its literal split in two.
    const Case cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b"},
        {"&?#%", "%26%3F%23%25"},
        {"50% off? Yes & no #1", "50%25%20off%3F%20Yes%20%26%20no%20%231"},
        {"+=/:;,@!*'()[]", "%2B%3D%2F%3A%3B%2C%40%21%2A%27%28%29%5B%5D"},
        {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"caf\xc3\xa9", "caf%C3%A9"},                                      // é
        {"\xd8\xb4\xd8\xa7\xd8\xb1\xd9\x83", "%D8%B4%D8%A7%D8%B1%D9%83"},  // Arabic
        {"\xf0\x9f\x90\xbc", "%F0%9F%90%BC"},                              // a panda face
        {"line\nbreak\ttab", "line%0Abreak%09tab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(percent_encode(c.text), c.encoded);
    }
    // Subject and text are encoded apart, before they are joined, so the only bare ? and & left
    // are the link's own separators: the & of the subject turns into %26 and cannot begin another
    // field.
    EXPECT_EQ(share_mail_link("Hi & bye", "a?b#c 100%"),
              "mailto:?subject=Hi%20%26%20bye&body=a%3Fb%23c%20100%25");
}

/// An engine on the headless backend with one share button, focused.
class ShareOnDesktop : public ::testing::Test {
  protected:
    // A failed ASSERT here makes gtest skip the test body, so the tests can rely on the scene
    // being loaded and focused. An empty string from the setup calls means success.
    void SetUp() override {
        // This host is the one that returns, percent-encoded, in the link the tap test expects.
        ASSERT_EQ(
            GameSettings::use_store_host(engine.system<AssetStore>(), "store.example.invalid"), "");
        // The trace is attached before the scene loads, so it also holds what loading and the
        // first frame record; the tests pick events by name or look at the last one.
        engine.set_trace(&trace);
        engine.set_backend(&backend);
        // The JSON library reads a braced list of pairs that each start with a string as an
        // object, and other lists as arrays: {{"type", "Button"}} is one object, and the list
        // around the two components is an array. A brace level more or less changes the shape and
        // still compiles.
        json scene = {
            {"objects",
             {{{"name", "share"},
               {"components",
                {{{"type", "Button"}}, {{"type", "sharebutton"}, {"shareButton", "share"}}}}}}}};
        ASSERT_EQ(engine.load_scene_file(dir.write("share.json", scene.dump()).string()), "");
        engine.run_frame(Engine::kDefaultFrameTime);
        engine.report_focus(true);
    }
    // Takes both pointers out of the engine while their targets are still alive, so nothing done
    // during the engine's destruction is recorded.
    void TearDown() override {
        engine.set_backend(nullptr);
        engine.set_trace(nullptr);
    }
    // A second record of the opened links, taken from the trace in the order they were recorded,
    // to hold against the backend's own list.
    std::vector<std::string> traced_links() const {
        std::vector<std::string> out;
        for (const auto& e : trace.of("url")) out.push_back(e.fields["url"]);
        return out;
    }

    piece_testing::ScratchDir dir;
    HeadlessBackend backend;
    TraceLog trace;
    // Declared last and so destroyed first: the backend, trace and scratch folder outlive the
    // engine that uses them.
    Engine engine;
};

TEST_F(ShareOnDesktop, ATapOpensOneMailLinkWithTheGamesSubjectAndText) {
    // No frame is run between the click and the checks, so the link has to be opened within the
    // click itself.
    engine.find_active("share")->get<Button>()->click();
    // The store address sits inside the body, so its own : / ? and = are escaped too; a bare ? or
    // = would read as part of the mail link.
    const std::string link =
        "mailto:?subject=Play%20ZIBBLE%20on%20your%20phone"
        "&body=Get%20ZIBBLE%20game%20from%20this%20link%3A%20"
        "https%3A%2F%2Fstore.example.invalid%2Fstore%2Fapps%2Fdetails%3Fid%3Dcom.Pellovar."
        "tallykite";
    EXPECT_EQ(backend.links(), std::vector<std::string>{link});
    EXPECT_EQ(traced_links(), std::vector<std::string>{link});
    // The link opens once the sheet is started, after the last of the calls.
    ASSERT_FALSE(trace.events.empty());
    EXPECT_EQ(trace.events.back().name, "url");
    // The number after # tells Java objects apart by the order they were made, so creating one
    // more object earlier in the share changes the 7.
    EXPECT_EQ(trace.of("android").back().fields["call"], "java.lang.Object#7.startActivity");
}

// Builds the intent by hand instead of clicking the button, with texts the game does not use, so a
// link with fixed wording would fail.
TEST_F(ShareOnDesktop, TheSubjectAndTextComeFromTheIntentThatWasStarted) {
    AndroidBridge& java = engine.system<Services>().android();
    JavaObject intent = java.construct("android.content.Intent");
    java.call(intent, "setAction", {std::string("android.intent.action.SEND")});
    java.call(intent, "putExtra",
              {std::string("android.intent.extra.SUBJECT"), std::string("Q&A #2")});
    java.call(intent, "putExtra",
              {std::string("android.intent.extra.TEXT"), std::string("50% sur caf\xc3\xa9?")});
    JavaObject activity = java.get_static("org.zibble.engine.Player", "currentActivity");
    JavaObject chooser =
        java.call_static("android.content.Intent", "createChooser", {intent, std::string("Share")});
    EXPECT_EQ(backend.links(), std::vector<std::string>{}) << "nothing before the start";
    // The activity is handed the chooser, not the intent, so the subject and text have to be found
    // through the chooser that wraps it.
    java.call(activity, "startActivity", {chooser});
    EXPECT_EQ(backend.links(), std::vector<std::string>{
                                   "mailto:?subject=Q%26A%20%232&body=50%25%20sur%20caf%C3%A9%3F"});
}

TEST_F(ShareOnDesktop, NothingButTheChooserOfASendIntentOpensALink) {
    AndroidBridge& java = engine.system<Services>().android();
    JavaObject activity = java.get_static("org.zibble.engine.Player", "currentActivity");
    // Sets only the text, never a subject, which is why the first link expected at the end has an
    // empty subject.
    auto intent_with = [&](const std::string& action) {
        JavaObject intent = java.construct("android.content.Intent");
        java.call(intent, "setAction", {action});
        java.call(intent, "putExtra",
                  {std::string("android.intent.extra.TEXT"), std::string("https://x.invalid/")});
        return intent;
    };
    // An intent that is not a send, started as it is or through a chooser; the bare name of
    // the send action's static field is not the action itself.
    java.call(activity, "startActivity", {intent_with("android.intent.action.VIEW")});
    java.call(activity, "startActivity", {intent_with("ACTION_SEND")});
    JavaObject view = intent_with("android.intent.action.VIEW");
    java.call(activity, "startActivity",
              {java.call_static("android.content.Intent", "createChooser", {view})});
    // Something that is no intent at all, offered to a chooser.
    JavaObject other = java.construct("java.lang.Object");
    java.call(activity, "startActivity",
              {java.call_static("android.content.Intent", "createChooser", {other})});
    // One check for the four starts above: the list is never cleared, so a link opened by any of
    // them would still be in it.
    EXPECT_EQ(backend.links(), std::vector<std::string>{});

    // A send intent started without a chooser shares too; one with no extras still opens
    // nothing but a mail link.
    java.call(activity, "startActivity", {intent_with("android.intent.action.SEND")});
    JavaObject bare = java.construct("android.content.Intent");
    java.call(bare, "setAction", {std::string("android.intent.action.SEND")});
    java.call(activity, "startActivity",
              {java.call_static("android.content.Intent", "createChooser", {bare})});
    // The outer parentheses keep the comma between the two strings from splitting the macro's
    // arguments. The links stand in the order of the two starts.
    EXPECT_EQ(backend.links(),
              (std::vector<std::string>{"mailto:?subject=&body=https%3A%2F%2Fx.invalid%2F",
                                        "mailto:?subject=&body="}));
}

TEST_F(ShareOnDesktop, TheIntentClassAnswersItsStaticStringsAsADeviceDoes) {
    AndroidBridge& java = engine.system<Services>().android();
    JavaObject intent_class =
        java.call_static("java.lang.Class", "forName", {std::string("android.content.Intent")});
    JavaObject object_class =
        java.call_static("java.lang.Class", "forName", {std::string("java.lang.Object")});
    // Has to be the third Java object made in this test, after the two classes: the last case
    // expects it to be traced as Intent#3. Classes are traced by their name alone, without a
    // number.
    JavaObject intent = java.construct("android.content.Intent");
    struct Case {
        const char* what;
        JavaObject java_class;
        const char* field;
        // nullopt where no string is to be found: the read gives an empty optional and is still
        // traced.
        std::optional<std::string> value;
        const char* call;
    };
    const Case cases[] = {
        {"the send action", intent_class, "ACTION_SEND", "android.intent.action.SEND",
         "android.content.Intent.ACTION_SEND"},
        {"the subject's key", intent_class, "EXTRA_SUBJECT", "android.intent.extra.SUBJECT",
         "android.content.Intent.EXTRA_SUBJECT"},
        {"the text's key", intent_class, "EXTRA_TEXT", "android.intent.extra.TEXT",
         "android.content.Intent.EXTRA_TEXT"},
        {"a field the class has not", intent_class, "NO_SUCH_FIELD", std::nullopt,
         "android.content.Intent.NO_SUCH_FIELD"},
        {"another class", object_class, "ACTION_SEND", std::nullopt,
         "java.lang.Object.ACTION_SEND"},
        {"an object that is no class", intent, "ACTION_SEND", std::nullopt,
         "android.content.Intent#3.ACTION_SEND"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(java.get_static_string(c.java_class, c.field), c.value);
        // Taken right after the read, so the last android event is the one this case caused.
        const piece_testing::Event read = trace.of("android").back();
        EXPECT_EQ(read.fields["call"], c.call);
        EXPECT_EQ(read.fields["args"].dump(), "[]");
        // An absent value must be traced as JSON null, which is how a default json() prints; a
        // present one prints as a quoted string.
        EXPECT_EQ(read.fields["value"].dump(), (c.value ? json(*c.value) : json()).dump());
    }
}

}  // namespace
}  // namespace zibble
