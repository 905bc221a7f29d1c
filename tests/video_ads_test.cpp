// The video ads stand-in (initialise, placements, listeners, the simulated test page) and the
// two components that drive it, ADSzeltaMANger and ADSMANAGER3.
#include "platform/sdk_standins/video_ads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "app/script_runner.h"
#include "piece_world.h"
#include "platform/core/camera.h"
#include "platform/device/services.h"
#include "platform/media/graphics.h"
#include "platform/sdk_standins/ad_stand_ins.h"
#include "services/video_ads_managers.h"

namespace zibble {
namespace {

using piece_testing::Event;
using piece_testing::json;
using piece_testing::ScratchDir;
using piece_testing::TraceLog;

/// A scene with one object per component type in `types`, started (first frame run).
class VideoWorld {
  public:
    // The trace and the fill mode are set before the scene loads, because components call the ads
    // as soon as they start and those calls must already be recorded under the right mode. A load
    // failure is kept in load_error for the test to check, since a constructor cannot return it.
    explicit VideoWorld(const std::vector<std::string>& types, AdFill fill = AdFill::Scripted) {
        json objects = json::array();
        for (const std::string& type : types)
            objects.push_back({{"name", type}, {"components", {{{"type", type}}}}});
        engine.set_trace(&trace);
        engine.system<AdStandIns>().set_ad_fill(fill);
        load_error = engine.load_scene_file(
            dir_.write("video.json", json{{"objects", objects}}.dump()).string());
        frame();
    }
    // The trace is declared after the engine and so is destroyed before it. Detaching it here
    // keeps the engine from holding a pointer to a dead log while it shuts down.
    ~VideoWorld() { engine.set_trace(nullptr); }
    // The engine points at this object's own trace, so a copy would write into the log of the
    // original.
    VideoWorld(const VideoWorld&) = delete;
    VideoWorld& operator=(const VideoWorld&) = delete;

    void frame() { engine.run_frame(Engine::kDefaultFrameTime); }
    void run(double seconds) {
        // Frame times are added up in floating point, so the sum may end a hair short of the
        // target. The small margin in the loop keeps that from costing one extra frame.
        double end = engine.time() + seconds;
        while (engine.time() + 1e-9 < end) frame();
    }
    /// Runs script lines, as a headless run would; false when a command failed.
    bool script(const std::string& text) {
        ScriptParse parsed = parse_script(text);
        EXPECT_EQ(parsed.error, "") << text;
        ScriptRunner runner(
            engine, [this](double dt) { engine.run_frame(dt); }, Engine::kDefaultFrameTime);
        return runner.run(parsed.commands);
    }
    VideoAds& ads() { return engine.system<AdStandIns>().video_ads(); }
    /// Log lines from trace index `from` on, as "level: text".
    std::vector<std::string> logs(size_t from = 0) const {
        std::vector<std::string> out;
        for (const Event& e : trace.of("log", from))
            out.push_back(e.fields["level"].get<std::string>() + ": " +
                          e.fields["text"].get<std::string>());
        return out;
    }
    /// The `video` trace lines from index `from` on, as "op placement".
    std::vector<std::string> video_ops(size_t from = 0) const {
        std::vector<std::string> out;
        for (const Event& e : trace.of("video", from)) {
            std::string line = e.fields["op"].get<std::string>();
            // Some operations, such as "initialize" and "add listener", carry no placement and are
            // then written as the bare operation.
            if (e.fields["placement"].is_string())
                line += " " + e.fields["placement"].get<std::string>();
            out.push_back(line);
        }
        return out;
    }
    // Keeps only what is drawn on the layer of the SDK pages, so an empty result means that no
    // page is up.
    std::vector<DrawItem> overlay_items() {
        DrawList drawing;
        collect_drawing(engine, drawing);
        std::vector<DrawItem> out;
        for (const DrawItem& item : drawing.items)
            if (item.layer == kSdkOverlayLayer) out.push_back(item);
        return out;
    }
    // The texts keep their order in the draw list, so on the test page index 0 is the title and
    // index 1 the countdown.
    std::vector<std::string> overlay_texts() {
        std::vector<std::string> out;
        for (const DrawItem& item : overlay_items())
            if (item.kind == DrawItem::Kind::Text) out.push_back(item.text);
        return out;
    }

    Engine engine;
    TraceLog trace;
    std::string load_error;

  private:
    ScratchDir dir_;
};

/// Notes every callback as "callback argument".
class NotingListener : public VideoAdsListener {
  public:
    void on_video_ready(const std::string& placement) override {
        heard.push_back("ready " + placement);
    }
    void on_video_error(const std::string& message) override {
        heard.push_back("error " + message);
    }
    void on_video_started(const std::string& placement) override {
        heard.push_back("started " + placement);
    }
    void on_video_finished(const std::string& placement, ShowResult result) override {
        heard.push_back("finished " + placement + " " + std::string(show_result_name(result)));
    }
    std::vector<std::string> heard;
};

// Both carry the level in front because logs() writes its lines as "level: text".
const std::string kInterstitialText = "info: " + std::string(kInterstitialNotReadyText);
const std::string kRewardedText = "info: " + std::string(kRewardedNotReadyText);

TEST(VideoManagers, ShowRequestsWithNothingReadyLogTheirTextAndShowNothing) {
    struct Case {
        const char* type;
        const char* call;
        const char* ready_first;  // a script line run before the call, or ""
        std::string logged;
    };
    const Case cases[] = {
        {"ADSzeltaMANger", "ADSzeltaMANger.ShowInterstitialAd", "", kInterstitialText},
        {"ADSMANAGER3", "ADSMANAGER3.ShowInterstitialAd", "", kInterstitialText},
        {"ADSzeltaMANger", "ADSzeltaMANger.ShowRewardedVideo", "", kRewardedText},
        // Another placement's readiness is not the rewarded one's, nor the other way round.
        {"ADSzeltaMANger", "ADSzeltaMANger.ShowRewardedVideo", "video ready", kRewardedText},
        {"ADSzeltaMANger", "ADSzeltaMANger.ShowInterstitialAd", "video ready rewardedVideo",
         kInterstitialText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " after \"" + c.ready_first + "\"");
        // Each case gets a new world, so no placement stays ready from the case before.
        VideoWorld w({c.type});
        ASSERT_EQ(w.load_error, "");
        ASSERT_TRUE(w.script(c.ready_first));
        // Marked after the preparing line, so that only what the call itself causes is compared.
        size_t mark = w.trace.mark();
        ASSERT_TRUE(w.script(std::string("call ") + c.call));
        EXPECT_EQ(w.logs(mark), std::vector<std::string>{c.logged});
        // The managers have to ask for readiness before they show. Calling show() blindly would
        // leave a "show ignored" line here.
        EXPECT_TRUE(w.video_ops(mark).empty());
    }
}

TEST(VideoManagers, ShowRequestsOnAReadyPlacementShowItWithoutALogLine) {
    struct Case {
        const char* type;
        const char* ready;
        const char* call;
        const char* shown;
    };
    // A "video ready" without a name means the placement "default", which is the one that
    // ShowInterstitialAd shows.
    const Case cases[] = {
        {"ADSzeltaMANger", "video ready", "ADSzeltaMANger.ShowInterstitialAd", "show default"},
        {"ADSMANAGER3", "video ready", "ADSMANAGER3.ShowInterstitialAd", "show default"},
        {"ADSzeltaMANger", "video ready rewardedVideo", "ADSzeltaMANger.ShowRewardedVideo",
         "show rewardedVideo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        VideoWorld w({c.type});
        ASSERT_TRUE(w.script(c.ready));
        size_t mark = w.trace.mark();
        ASSERT_TRUE(w.script(std::string("call ") + c.call));
        EXPECT_TRUE(w.logs(mark).empty());
        EXPECT_EQ(w.video_ops(mark), std::vector<std::string>{c.shown});
        // Shown once: the placement waits for its next ad.
        mark = w.trace.mark();
        ASSERT_TRUE(w.script(std::string("call ") + c.call));
        // No finish has been scripted, so the first video still counts as showing. The second call
        // finds nothing ready and logs its one line.
        EXPECT_EQ(w.logs(mark).size(), 1u);
    }
}

TEST(VideoManagers, OnlyAFailedFinishLogsAndNoCallbackChangesAnything) {
    struct Case {
        const char* line;
        const char* shown;  // the placement shown before the line, or null
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        {"video ready rewardedVideo", nullptr, {}},
        {"video ready", nullptr, {}},
        {"video error \"no network here\"", nullptr, {}},
        {"video start rewardedVideo", "rewardedVideo", {}},
        {"video finish rewardedVideo skipped", "rewardedVideo", {}},
        {"video finish rewardedVideo finished", "rewardedVideo", {}},
        {"video finish rewardedVideo failed",
         "rewardedVideo",
         {"warning: " + std::string(kVideoFailedText)}},
        {"video finish default failed", "default", {"warning: " + std::string(kVideoFailedText)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        VideoWorld w({"ADSzeltaMANger"});
        auto* manager = w.engine.find_active("ADSzeltaMANger")->get<ADSzeltaMANger>();
        if (c.shown) {
            ASSERT_TRUE(w.script("video ready " + std::string(c.shown)));
            w.ads().show(c.shown);
        }
        size_t mark = w.trace.mark();
        ASSERT_TRUE(w.script(c.line));
        EXPECT_EQ(w.logs(mark), c.logged);
        // The manager's fields must hold their initial values after every kind of callback, a
        // finished rewarded video included.
        EXPECT_EQ(manager->gameId, kVideoAdsGameId);
        EXPECT_EQ(manager->mySurfacingId, kRewardedVideoPlacement);
        EXPECT_TRUE(manager->testMode);
    }
}

TEST(VideoManagers, ListensBeforeItInitialisesAndADestroyedOneHearsNothing) {
    VideoWorld w({"ADSzeltaMANger"});
    // The order matters: a manager that initialised first could miss a callback sent before it
    // began to listen.
    EXPECT_EQ(w.video_ops(), (std::vector<std::string>{"add listener", "initialize"}));
    // This second listener is the control. It proves that the callbacks were really sent, so the
    // silence of the destroyed manager means something.
    NotingListener other;
    w.ads().add_listener(other);

    w.engine.destroy(w.engine.find_active("ADSzeltaMANger"));
    w.frame();
    ASSERT_EQ(w.engine.find_active("ADSzeltaMANger"), nullptr);
    ASSERT_TRUE(w.script("video ready rewardedVideo\n"));
    w.ads().show("rewardedVideo");
    size_t mark = w.trace.mark();
    ASSERT_TRUE(w.script("video finish rewardedVideo failed\n"));
    EXPECT_EQ(other.heard,
              (std::vector<std::string>{"ready rewardedVideo", "finished rewardedVideo failed"}));
    EXPECT_TRUE(w.logs(mark).empty()) << "the destroyed manager still heard the callback";
    // The listener is declared after the world and is destroyed before it, so it has to leave the
    // ads' list first.
    w.ads().remove_listener(other);
}

TEST(VideoAdsStandIn, ASecondInitialiseIsTracedAndKeepsTheFirst) {
    // The test-mode manager starts first, the one without test mode second.
    VideoWorld w({"ADSzeltaMANger", "ADSMANAGER3"});
    std::vector<Event> video = w.trace.of("video");
    // Three lines, not four: ADSzeltaMANger adds a listener and initialises, while ADSMANAGER3
    // only initialises.
    ASSERT_EQ(video.size(), 3u);
    EXPECT_EQ(video[1].fields["op"], "initialize");
    EXPECT_EQ(video[2].fields["op"], "initialize ignored");
    for (const Event& e : {video[1], video[2]}) {
        EXPECT_EQ(e.fields["game"], "4810157");
        // The ignored line also says true, although ADSMANAGER3 asked for no test mode: the trace
        // reports the mode in force, not the one requested. The reversed world below shows the
        // same with false.
        EXPECT_EQ(e.fields["test"], true);
    }
    EXPECT_TRUE(w.ads().test_mode());

    VideoWorld reversed({"ADSMANAGER3", "ADSzeltaMANger"});
    EXPECT_FALSE(reversed.ads().test_mode());
    EXPECT_EQ(reversed.trace.of("video").back().fields["test"], false);
}

TEST(VideoAdsStandIn, CallbacksBeforeInitialiseAndShowsOfUnreadyPlacementsAreIgnored) {
    // The scene has no manager, so nothing initialises the ads until the test does so itself.
    VideoWorld w(std::vector<std::string>{});
    NotingListener listener;
    w.ads().add_listener(listener);
    ASSERT_TRUE(w.script("video ready\nvideo start default\n"));
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_FALSE(w.ads().is_ready());
    w.ads().initialize("1234567", true);
    w.ads().show("rewardedVideo");
    ASSERT_TRUE(w.script("video ready\n"));
    EXPECT_EQ(listener.heard, std::vector<std::string>{"ready default"});
    // Refused calls leave a trace as well, in the order they came, while the listener heard only
    // the one accepted callback.
    EXPECT_EQ(w.video_ops(), (std::vector<std::string>{
                                 "add listener", "ready ignored default", "start ignored default",
                                 "initialize", "show ignored rewardedVideo", "ready default"}));
    w.ads().remove_listener(listener);
}

TEST(VideoAdsStandIn, ListenerRemovedByAnEarlierOneIsNotCalled) {
    VideoWorld w(std::vector<std::string>{});
    w.ads().initialize("1234567");
    NotingListener second;
    // This listener removes the other one from inside its own callback, while the ads are still
    // going through their list. It was added first, so it is called first, and the removed one
    // must be passed over in that same round.
    struct Remover : NotingListener {
        VideoAds* ads = nullptr;
        VideoAdsListener* victim = nullptr;
        void on_video_error(const std::string& message) override {
            NotingListener::on_video_error(message);
            // The second error runs this again for a listener that is already gone, so removing
            // twice has to be harmless.
            ads->remove_listener(*victim);
        }
    } first;
    first.ads = &w.ads();
    first.victim = &second;
    w.ads().add_listener(first);
    w.ads().add_listener(second);
    ASSERT_TRUE(w.script("video error oops\nvideo error again\n"));
    EXPECT_EQ(first.heard, (std::vector<std::string>{"error oops", "error again"}));
    EXPECT_TRUE(second.heard.empty());
    w.ads().remove_listener(first);
}

TEST(VideoAdsStandIn, SimulatedPlacementsGetReadyAndAShownVideoFinishesOnItsPage) {
    VideoWorld w({"ADSzeltaMANger"}, AdFill::Simulated);
    NotingListener listener;
    w.ads().add_listener(listener);
    EXPECT_FALSE(w.ads().is_ready());
    // The window may sleep until the placements are due, and no longer.
    EXPECT_GT(w.engine.idle_for(), VideoAds::kSimulatedReadySeconds - 0.1);
    EXPECT_LE(w.engine.idle_for(), VideoAds::kSimulatedReadySeconds);
    w.run(VideoAds::kSimulatedReadySeconds);
    EXPECT_TRUE(w.ads().is_ready());
    EXPECT_TRUE(w.ads().is_ready("rewardedVideo"));
    EXPECT_TRUE(w.overlay_items().empty());

    ASSERT_TRUE(w.script("call ADSzeltaMANger.ShowRewardedVideo\n"));
    EXPECT_EQ(w.ads().showing(), "rewardedVideo");
    std::vector<std::string> texts = w.overlay_texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Test video");
    EXPECT_EQ(texts[1], "4");
    EXPECT_LE(w.engine.idle_for(), 1.0) << "an idle window would not redraw the countdown";
    // After 2.5 of the 4 seconds, 1.5 remain and the page shows "2", so the countdown rounds up.
    w.run(2.5);
    EXPECT_EQ(w.overlay_texts()[1], "2");
    // This brings the total to 4 seconds, the moment when the video finishes by itself and its
    // page goes away.
    w.run(1.5);
    EXPECT_FALSE(w.ads().showing());
    EXPECT_TRUE(w.overlay_items().empty());
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"ready default", "ready rewardedVideo",
                                                        "started rewardedVideo",
                                                        "finished rewardedVideo finished"}));
    EXPECT_TRUE(w.logs().empty());
    // Showing uses the placement up. It becomes ready again only after another full delay, which
    // the next lines run through.
    EXPECT_FALSE(w.ads().is_ready("rewardedVideo"));
    w.run(VideoAds::kSimulatedReadySeconds);
    EXPECT_TRUE(w.ads().is_ready("rewardedVideo"));
    w.ads().remove_listener(listener);
}

// A show asked for while a video plays is ignored, whichever placement it names: the playing
// video keeps its page and its end, and the other placement stays ready for later.
TEST(VideoAdsStandIn, AShowWhileAVideoPlaysIsIgnoredAndThePlayingOneStillEnds) {
    // One round asks for the other placement and one for the playing one itself, since both could
    // disturb the running video in different ways.
    for (const char* second : {"default", "rewardedVideo"}) {
        SCOPED_TRACE(second);
        VideoWorld w({"ADSzeltaMANger"}, AdFill::Simulated);
        NotingListener listener;
        w.ads().add_listener(listener);
        w.run(VideoAds::kSimulatedReadySeconds);
        ASSERT_TRUE(w.ads().is_ready("rewardedVideo"));
        w.ads().show("rewardedVideo");
        w.run(1);
        ASSERT_EQ(w.ads().showing(), "rewardedVideo");
        size_t mark = w.trace.mark();
        w.ads().show(second);
        EXPECT_EQ(w.video_ops(mark),
                  std::vector<std::string>{"show ignored " + std::string(second)});
        EXPECT_EQ(w.ads().showing(), "rewardedVideo");
        // One second has been played already, so this runs the rest plus 0.1 s to be clear of
        // rounding at the end.
        w.run(VideoAds::kSimulatedVideoSeconds - 1 + 0.1);  // just past its end
        EXPECT_FALSE(w.ads().showing());
        EXPECT_EQ(listener.heard, (std::vector<std::string>{"ready default", "ready rewardedVideo",
                                                            "started rewardedVideo",
                                                            "finished rewardedVideo finished"}));
        EXPECT_TRUE(w.ads().is_ready("default"));
        w.ads().remove_listener(listener);
    }
}

TEST(VideoAdsStandIn, ATapOnTheCloseButtonSkipsTheVideoAndTheGameGetsNoTouch) {
    VideoWorld w({"ADSzeltaMANger"}, AdFill::Simulated);
    NotingListener listener;
    w.ads().add_listener(listener);
    w.run(VideoAds::kSimulatedReadySeconds);
    w.ads().show();
    w.frame();
    ASSERT_TRUE(w.ads().showing());

    // The corner plus half the size on each axis gives the middle of the button.
    Vec2 button = OverlayCloseButton::corner() +
                  Vec2{OverlayCloseButton::kSize / 2, OverlayCloseButton::kSize / 2};
    w.engine.input().push({TouchEvent::Kind::Down, 0, button});
    w.frame();
    // The finger is still down at this point, yet the game's input must count none, because the
    // page takes the touch for itself.
    EXPECT_EQ(w.engine.input().touch_count(), 0) << "the page's finger reached the game";
    w.engine.input().push({TouchEvent::Kind::Up, 0, button});
    w.frame();
    w.frame();
    EXPECT_FALSE(w.ads().showing());
    EXPECT_EQ(listener.heard.back(), "finished default skipped");
    // The timer of the closed page ends nothing more.
    w.run(VideoAds::kSimulatedVideoSeconds);
    EXPECT_EQ(std::count(listener.heard.begin(), listener.heard.end(), "finished default skipped"),
              1);
    EXPECT_EQ(std::count_if(listener.heard.begin(), listener.heard.end(),
                            [](const std::string& s) { return s.starts_with("finished"); }),
              1);
    w.ads().remove_listener(listener);
}

TEST(VideoAdsStandIn, NoFillNeverGetsReady) {
    VideoWorld w({"ADSzeltaMANger"}, AdFill::NoFill);
    // Three times the usual delay, so a placement that was merely slow would have become ready by
    // now.
    w.run(3 * VideoAds::kSimulatedReadySeconds);
    EXPECT_FALSE(w.ads().is_ready());
    EXPECT_FALSE(w.ads().is_ready("rewardedVideo"));
    size_t mark = w.trace.mark();
    ASSERT_TRUE(w.script("call ADSzeltaMANger.ShowRewardedVideo\n"));
    EXPECT_EQ(w.logs(mark), std::vector<std::string>{kRewardedText});
    EXPECT_TRUE(w.overlay_items().empty());
}

TEST(VideoAdsStandIn, NothingIsReadyWhileAVideoShows) {
    for (AdFill fill : {AdFill::Scripted, AdFill::Simulated}) {
        SCOPED_TRACE(fill == AdFill::Simulated ? "simulated" : "scripted");
        VideoWorld w({"ADSzeltaMANger"}, fill);
        // The two modes reach readiness differently, by scripted callbacks or by waiting, but must
        // behave alike from here on.
        if (fill == AdFill::Scripted)
            ASSERT_TRUE(w.script("video ready\nvideo ready rewardedVideo\n"));
        else
            w.run(VideoAds::kSimulatedReadySeconds);
        ASSERT_TRUE(w.ads().is_ready());
        ASSERT_TRUE(w.script("call ADSzeltaMANger.ShowRewardedVideo\n"));
        EXPECT_FALSE(w.ads().is_ready()) << "the default placement, while the rewarded one shows";
        EXPECT_FALSE(w.ads().is_ready("rewardedVideo"));
        size_t mark = w.trace.mark();
        // The default placement was ready before the rewarded video began, so the refusal comes
        // from the video on screen and not from a missing ad.
        ASSERT_TRUE(w.script("call ADSzeltaMANger.ShowInterstitialAd\n"));
        EXPECT_EQ(w.logs(mark), std::vector<std::string>{kInterstitialText});
        EXPECT_TRUE(w.video_ops(mark).empty()) << "no second show";

        ASSERT_TRUE(w.script("key back\n"));  // skips it
        // The default placement was never shown, so it needs no new delay once the page has
        // closed.
        w.frame();
        EXPECT_TRUE(w.ads().is_ready()) << "the default placement is ready again";
    }
}

TEST(VideoAdsStandIn, CallbacksThatCannotComeNowAreRefusedWithAWarning) {
    struct Case {
        const char* what;
        // Showing is no script command, so "show P" is a notation of this test that the helper
        // below turns into a direct call.
        const char* before;  // script lines first; "show P" shows placement P
        const char* line;
        const char* refused;  // the warning, or null when accepted
    };
    // The rows walk through the states of a placement: not showing, showing, started and finished.
    // A finish without a start is accepted because a show may fail before it begins, while a
    // second finish is refused because the first one ended the show.
    const Case cases[] = {
        {"a start before any show", "", "video start default",
         "\"start\" of \"default\" refused: that placement is not showing"},
        {"a start of another placement", "show default", "video start rewardedVideo",
         "\"start\" of \"rewardedVideo\" refused: that placement is not showing"},
        {"a second start", "show default\nvideo start default", "video start default",
         "\"start\" of \"default\" refused: it has started already"},
        {"a finish before any show", "", "video finish default finished",
         "\"finish\" of \"default\" refused: that placement is not showing"},
        {"a second finish", "show default\nvideo finish default skipped",
         "video finish default finished",
         "\"finish\" of \"default\" refused: that placement is not showing"},
        {"a show while another shows", "show default", "show rewardedVideo",
         "\"show\" of \"rewardedVideo\" refused: a video shows already"},
        {"a start once shown", "show default", "video start default", nullptr},
        {"a finish without a start (a failed show)", "show default", "video finish default failed",
         nullptr},
        {"a ready while a video shows", "show default", "video ready default", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VideoWorld w(std::vector<std::string>{});
        w.ads().initialize("1234567");
        ASSERT_TRUE(w.script("video ready\nvideo ready rewardedVideo\n"));
        auto run = [&w](std::string_view lines) {
            // Each round handles one line. For "show default\nvideo start default" the first line
            // ends at 12 and the next begins at 13; there find() gives npos, which min() cuts to
            // the length 32, so the loop ends with 33. An empty text runs nothing.
            for (size_t at = 0; at < lines.size();) {
                size_t end = std::min(lines.find('\n', at), lines.size());
                std::string line(lines.substr(at, end - at));
                if (line.starts_with("show ")) {
                    w.ads().show(line.substr(5));
                } else if (!line.empty()) {
                    EXPECT_TRUE(w.script(line));
                }
                at = end + 1;
            }
        };
        run(c.before);
        // The mark is set only after this, so a refusal among the preparing lines would otherwise
        // go unnoticed.
        ASSERT_TRUE(w.logs().empty()) << "the lines before were accepted";
        size_t mark = w.trace.mark();
        run(c.line);
        std::vector<std::string> ops = w.video_ops(mark);
        // Accepted or refused, each call leaves exactly one trace line, so its text alone tells
        // the two apart.
        ASSERT_EQ(ops.size(), 1u);
        if (!c.refused) {
            EXPECT_TRUE(w.logs(mark).empty());
            // An accepted "ready" during a video is recorded normally, even though is_ready()
            // stays false until that video has gone.
            EXPECT_FALSE(ops[0].find("ignored") != std::string::npos) << ops[0];
            continue;
        }
        EXPECT_NE(ops[0].find("ignored"), std::string::npos) << ops[0];
        EXPECT_EQ(w.logs(mark),
                  std::vector<std::string>{"warning: video ads: " + std::string(c.refused)});
    }
}

TEST(VideoAdsStandIn, CallbacksBeforeInitialiseAreRefusedWithAWarning) {
    VideoWorld w(std::vector<std::string>{});
    // The refusal names "default", so the missing placement is filled in before the check for
    // initialisation reports it.
    ASSERT_TRUE(w.script("video ready\n"));
    EXPECT_EQ(w.logs(), std::vector<std::string>{"warning: video ads: \"ready\" of \"default\" "
                                                 "refused: the stand-in is not initialised"});
}

TEST(VideoScript, RefusesMalformedCallbacks) {
    // Only the parser runs here, without an engine: wrong words and wrong argument counts must be
    // caught before any command is carried out.
    for (const char* line :
         {"video", "video dance", "video ready a b", "video error", "video start",
          "video start a b", "video finish a", "video finish a maybe", "video finish a b c d"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(parse_script(line).error, "");
    }
    // The quoted message counts as a single argument in spite of its space, and "ready" may stand
    // without a placement, unlike "start" and "finish".
    for (const char* line : {"video ready", "video ready x", "video error \"two words\"",
                             "video start x", "video finish x skipped"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(parse_script(line).error, "");
    }
}

}  // namespace
}  // namespace zibble
