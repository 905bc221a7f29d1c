// The mobile ads stand-in, the main-thread queue its events come through, and the Banner and
// Interstitial components: consent, the show rule, destroys, the simulated fill, the test pages.
#include "platform/sdk_standins/mobile_ads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/script_runner.h"
#include "app/session.h"
#include "piece_world.h"
#include "platform/core/backend.h"
#include "platform/device/services.h"
#include "platform/headless/headless_backend.h"
#include "platform/media/audio.h"
#include "platform/media/graphics.h"
#include "platform/sdk_standins/ad_stand_ins.h"
#include "platform/sdk_standins/sdk_events.h"
#include "services/mobile_ad_components.h"
#include "shared/game_settings.h"

namespace zibble {
namespace {

using piece_testing::Event;
using piece_testing::TraceLog;

// Path of the scene every AdWorld loads. AdWorld looks up the objects "banner" and "full screen"
// in it by name, so renaming either one there breaks the tests built on that class.
const std::string kAdScene = std::string(ZIBBLE_TEST_DATA) + "/ads/ads.json";

/// The `ad` trace lines as "kind op", in order.
std::vector<std::string> ad_ops(const TraceLog& trace, size_t from = 0) {
    // Only lines from index from onward are read. Tests take that index from trace.mark() just
    // before the step they check, so lines left by the setup never enter the comparison.
    std::vector<std::string> out;
    for (const Event& e : trace.of("ad", from))
        out.push_back(e.fields["kind"].get<std::string>() + " " +
                      e.fields["op"].get<std::string>());
    return out;
}

// Compares whole strings, not prefixes: asking for "interstitial show" does not match a traced
// "interstitial show ignored", so a refused call never counts as a successful one.
bool has_op(const TraceLog& trace, const std::string& kind_op, size_t from = 0) {
    std::vector<std::string> ops = ad_ops(trace, from);
    return std::find(ops.begin(), ops.end(), kind_op) != ops.end();
}

/// The scene with one Banner and one Interstitial, not started yet.
class AdWorld {
  public:
    // The trace and the fill are set before the scene loads, so no ad line is missed and the
    // components meet the chosen fill from their first frame. No frame runs here: the ads are
    // requested in the first frame(), which leaves a test time to change the preferences
    // beforehand.
    explicit AdWorld(AdFill fill = AdFill::Scripted) {
        engine.set_trace(&trace);
        engine.system<AdStandIns>().set_ad_fill(fill);
        load_error = engine.load_scene_file(kAdScene);
        banner = engine.find_active("banner")->get<Banner>();
        interstitial = engine.find_active("full screen")->get<Interstitial>();
    }
    // Members are destroyed in reverse order, so trace goes before engine. Detaching it first
    // keeps the engine from writing to a dead log while it is torn down.
    ~AdWorld() { engine.set_trace(nullptr); }
    // The engine holds a pointer to this object's own trace, and a copy would leave its engine
    // pointing into the original.
    AdWorld(const AdWorld&) = delete;
    AdWorld& operator=(const AdWorld&) = delete;

    void frame() { engine.run_frame(Engine::kDefaultFrameTime); }
    void run(double seconds) {
        // The end is measured on the engine's clock, which advances by whole frames. The 1e-9
        // slack absorbs the rounding of summed frame times; without it a clock that stopped a hair
        // short of the end would run one frame too many.
        double end = engine.time() + seconds;
        while (engine.time() + 1e-9 < end) frame();
    }
    /// The script's `ads EVENT KIND`: the event, then the frame it arrives in.
    void script_event(AdKind kind, AdEventKind event) {
        // Raising the event queues it and does not call the handlers. The frame that follows
        // delivers it, so the ad's new state can be checked as soon as this method returns.
        ads().raise_for_script(kind, event);
        frame();
    }
    MobileAds& ads() { return engine.system<AdStandIns>().mobile_ads(); }
    // Collects the drawing of the whole scene and keeps the items of the SDK overlay layer, in
    // drawing order. Tests rely on that order when they take the first item as the banner strip
    // and the second as its label.
    std::vector<DrawItem> overlay_items() {
        DrawList drawing;
        collect_drawing(engine, drawing);
        std::vector<DrawItem> out;
        for (const DrawItem& item : drawing.items)
            if (item.layer == kSdkOverlayLayer) out.push_back(item);
        return out;
    }

    Engine engine;
    TraceLog trace;
    std::string load_error;
    // Both pointers refer to components that belong to the scene. Once a test destroys the owning
    // object, the ad has to be examined through ads() or the trace instead.
    Banner* banner = nullptr;
    Interstitial* interstitial = nullptr;
};

// Four callbacks are posted out of order on purpose. A plain post has no deadline and counts as
// due since minus infinity, so it runs ahead of the timed ones even though two of them were queued
// before it.
TEST(SdkEvents, RunsDueCallbacksByDeadlineThenPostingOrder) {
    SdkEvents events;
    std::vector<std::string> ran;
    events.post_at(2.0, [&] { ran.push_back("at 2"); });
    events.post_at(1.0, [&] { ran.push_back("at 1 first"); });
    events.post([&] { ran.push_back("now"); });
    events.post_at(1.0, [&] { ran.push_back("at 1 second"); });
    EXPECT_EQ(events.next_deadline(), -std::numeric_limits<double>::infinity());

    // drain takes the current time and returns how many callbacks it ran. At 0.5 just the undated
    // one is due, and the earliest deadline left is 1.0.
    EXPECT_EQ(events.drain(0.5), 1);
    EXPECT_EQ(ran, std::vector<std::string>{"now"});
    EXPECT_DOUBLE_EQ(events.next_deadline(), 1.0);

    // At 1.5 both callbacks for 1.0 are due and keep their posting order. The one for 2.0 stays
    // queued although it was posted before either of them.
    EXPECT_EQ(events.drain(1.5), 2);
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "at 1 first", "at 1 second"}));
    EXPECT_DOUBLE_EQ(events.next_deadline(), 2.0);

    // A deadline reached by summed frame times counts as reached.
    EXPECT_EQ(events.drain(2.0 - 1e-12), 1);
    // An empty queue reports plus infinity, the opposite end from the minus infinity that stands
    // for something due at once, so callers can take a minimum without a special case.
    EXPECT_EQ(events.next_deadline(), std::numeric_limits<double>::infinity());
}

// If a drain also ran what its own callbacks post, a callback that posts itself again would keep
// the drain from ever ending. The return values show one callback per drain: the outer in the
// first, the inner in the second.
TEST(SdkEvents, CallbacksPostedWhileDrainingWaitForTheNextDrain) {
    SdkEvents events;
    int inner_runs = 0;
    events.post([&] { events.post([&] { ++inner_runs; }); });
    EXPECT_EQ(events.drain(0), 1);
    EXPECT_EQ(inner_runs, 0);
    EXPECT_EQ(events.drain(0), 1);
    EXPECT_EQ(inner_runs, 1);
}

TEST(SdkEvents, PostAfterCountsFromTheLastDrain) {
    SdkEvents events;
    bool ran = false;
    // The queue is empty here, yet the drain still moves the queue's clock to 3.0. The delay of
    // 1.0 is added to that time, giving the deadline 4.0, which 3.9 does not reach.
    events.drain(3.0);
    events.post_after(1.0, [&] { ran = true; });
    EXPECT_DOUBLE_EQ(events.next_deadline(), 4.0);
    events.drain(3.9);
    EXPECT_FALSE(ran);
    events.drain(4.0);
    EXPECT_TRUE(ran);
}

/// Records the order of its updates and of the callbacks it posts.
class QueueProbe : public Component {
  public:
    // Updates and callbacks write to the same log, so its order shows where in a frame the queue
    // is drained.
    std::vector<std::string> log;
    std::thread::id callback_thread;
    void update() override {
        log.push_back("update " + std::to_string(engine().frame()));
        // Posts in the first frame alone, so exactly one callback can turn up. The lambda keeps a
        // pointer to this component, which therefore has to stay alive until the next frame drains
        // the queue.
        if (engine().frame() == 1)
            engine().system<AdStandIns>().sdk_events().post([this] {
                log.push_back("callback");
                callback_thread = std::this_thread::get_id();
            });
    }
};

TEST(MobileAdsEvents, CallbacksArriveBetweenFramesOnTheMainThread) {
    Engine engine;
    auto& probe = engine.create_object("probe").add<QueueProbe>();
    engine.run_frame(Engine::kDefaultFrameTime);
    // Posted during frame 1: not run in the rest of it.
    EXPECT_EQ(probe.log, std::vector<std::string>{"update 1"});
    // The callback lands before "update 2": the queue is drained ahead of the component updates,
    // so a component sees the effects of an event in the same frame the event arrives.
    engine.run_frame(Engine::kDefaultFrameTime);
    EXPECT_EQ(probe.log, (std::vector<std::string>{"update 1", "callback", "update 2"}));

    // A callback posted from another thread still runs on the one that runs the frames.
    bool ran = false;
    // Written by the callback and read by this test without a lock. That is sound because the
    // callback runs inside run_frame on this same thread; the worker does nothing but post it.
    std::thread::id ran_on;
    std::thread worker([&] {
        engine.system<AdStandIns>().sdk_events().post([&] {
            ran = true;
            ran_on = std::this_thread::get_id();
        });
    });
    // Joining first guarantees the callback is in the queue before the next frame. That ran is
    // still false afterwards shows that posting does not run the callback on the worker.
    worker.join();
    EXPECT_FALSE(ran);
    engine.run_frame(Engine::kDefaultFrameTime);
    EXPECT_TRUE(ran);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    EXPECT_EQ(probe.callback_thread, std::this_thread::get_id());
}

TEST(MobileAdsEvents, AWaitingLoadIsTheIdleDeadline) {
    struct Case {
        const char* what;
        AdFill fill;
        // Expected idle_for() after the first frame, in seconds: how long the engine may sleep
        // before something in the queue is due.
        double idle_after_start;  // infinity: nothing due
    };
    const double never = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases{
        {"scripted: nothing comes by itself", AdFill::Scripted, never},
        {"simulated: the load completes a second after the request", AdFill::Simulated, 1.0},
        {"no fill: the failures are due at once", AdFill::NoFill, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AdWorld world(c.fill);
        world.frame();  // the requests
        // The difference of two infinities is not a number, so the infinite case is compared for
        // equality and the finite ones with a tolerance.
        if (std::isinf(c.idle_after_start))
            EXPECT_EQ(world.engine.idle_for(), c.idle_after_start);
        else
            EXPECT_NEAR(world.engine.idle_for(), c.idle_after_start, 1e-9);
    }
    AdWorld world(AdFill::Simulated);
    world.frame();
    // The load was due 1.0 after the request and 0.5 has passed, so 0.5 is left. The tolerance is
    // wider than above because the error of many summed frames adds up.
    world.run(0.5);
    EXPECT_NEAR(world.engine.idle_for(), 0.5, 1e-6);
    // A script event is due at once, so it pulls the idle time to 0 ahead of the load still
    // waiting. No frame runs in between, which would deliver the event and use it up.
    world.ads().raise_for_script(AdKind::Banner, AdEventKind::Opening);
    EXPECT_EQ(world.engine.idle_for(), 0);
}

// What decides is whether the key "Consent" exists, not its value or type: an empty string, "no"
// and the number 0 all remove npa from the request. The key is case-sensitive, so a stored
// "consent" changes nothing.
TEST(BannerAndInterstitial, RequestCarriesNpaUnlessConsentIsStored) {
    struct Case {
        const char* what;
        std::function<void(Preferences&)> prepare;
        TraceFields extras;
    };
    const std::vector<Case> cases{
        {"no consent key", [](Preferences&) {}, {{"npa", "1"}}},
        {"consent present but empty", [](Preferences& p) { p.set_string("Consent", ""); },
         TraceFields::object()},
        {"consent with a value", [](Preferences& p) { p.set_string("Consent", "no"); },
         TraceFields::object()},
        {"consent as a number", [](Preferences& p) { p.set_int("Consent", 0); },
         TraceFields::object()},
        {"only another key", [](Preferences& p) { p.set_string("consent", "1"); }, {{"npa", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AdWorld world;
        ASSERT_EQ(world.load_error, "");
        // The preferences have to be set before the first frame, because that frame builds and
        // sends both requests.
        c.prepare(world.engine.system<Services>().preferences());
        world.frame();
        std::vector<Event> loads;
        for (const Event& e : world.trace.of("ad"))
            if (e.fields["op"] == "load") loads.push_back(e);
        // One load for the banner and one for the interstitial. Without this check the loop below
        // would also pass with no loads at all.
        ASSERT_EQ(loads.size(), 2u);
        for (const Event& load : loads) EXPECT_EQ(load.fields["extras"], c.extras);
        // The trace shows what was reported; these two lines check that the request objects kept
        // by the ads carry the same number of extras.
        EXPECT_EQ(world.banner->banner->last_request().extras.size(), c.extras.size());
        EXPECT_EQ(world.interstitial->interstitial->last_request().extras.size(), c.extras.size());
    }
}

TEST(BannerAndInterstitial, RequestsTheFixedUnitsOnceBeforeTheFirstFrame) {
    AdWorld world;
    // Loading the scene creates no ad. Both ads are made and requested during the first frame, the
    // banner's before the interstitial's.
    EXPECT_TRUE(world.trace.of("ad").empty());
    world.frame();
    EXPECT_EQ(ad_ops(world.trace),
              (std::vector<std::string>{"banner create", "banner load", "interstitial create",
                                        "interstitial load"}));
    // regex_match needs the whole string to fit, so an id with extra characters at either end
    // fails as well.
    const std::regex unit_form("zads-pub-[0-9]{16}/[0-9]{10}");
    EXPECT_TRUE(std::regex_match(world.banner->bannerId, unit_form)) << world.banner->bannerId;
    EXPECT_TRUE(std::regex_match(world.interstitial->interstitialId, unit_form));
    EXPECT_NE(world.banner->bannerId, world.interstitial->interstitialId);
    EXPECT_EQ(world.banner->banner->unit_id(), world.banner->bannerId);
    EXPECT_EQ(world.banner->banner->size(), AdSize::banner());
    EXPECT_EQ(world.banner->banner->size(), (AdSize{320, 50}));
    EXPECT_EQ(world.banner->banner->position(), AdPosition::Bottom);
    // The casts give both pointers the common base type, which the braced list needs to have a
    // single element type. One handler on each of the four events means the component subscribed
    // to all of them, and to none twice.
    for (AdObject* ad : {static_cast<AdObject*>(world.banner->banner.get()),
                         static_cast<AdObject*>(world.interstitial->interstitial.get())})
        for (const AdEvent* event : {&ad->loaded, &ad->failed_to_load, &ad->opening, &ad->closed})
            EXPECT_EQ(event->handler_count(), 1u);

    world.run(3);
    EXPECT_EQ(world.trace.of("ad").size(), 4u) << "no second request";
    EXPECT_TRUE(world.trace.of("log").empty()) << "ads never log";
}

TEST(BannerAndInterstitial, ShowInterstitialShowsOnlyALoadedAd) {
    struct Case {
        const char* what;
        // Played in order before the show under test. The last case loads the ad, shows it, opens
        // it and closes it, so the ad has been used up by the time the final show is tried.
        std::vector<std::optional<AdEventKind>> before;  // script events; nullopt: a show
        bool shows;
    };
    using E = AdEventKind;
    const std::vector<Case> cases{
        {"before the load completes", {}, false},
        {"after a failed load", {E::FailedToLoad}, false},
        {"once loaded", {E::Loaded}, true},
        {"after it was shown and closed", {E::Loaded, std::nullopt, E::Opening, E::Closed}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AdWorld world;
        world.frame();
        for (std::optional<AdEventKind> event : c.before)
            if (event)
                world.script_event(AdKind::FullScreen, *event);
            else
                world.interstitial->ShowInterstitial();
        // Marked after the preparation, so the earlier show in the last case is not mistaken for
        // the one being tested.
        size_t mark = world.trace.mark();
        world.interstitial->ShowInterstitial();
        world.frame();
        EXPECT_EQ(has_op(world.trace, "interstitial show", mark), c.shows);
        // The component never makes a second request, nor logs.
        EXPECT_FALSE(has_op(world.trace, "interstitial load", mark));
        EXPECT_TRUE(world.trace.of("log").empty());
    }
}

TEST(BannerAndInterstitial, ASecondShowAfterTheCloseShowsNothing) {
    AdWorld world;
    world.frame();
    world.script_event(AdKind::FullScreen, AdEventKind::Loaded);
    world.interstitial->ShowInterstitial();
    world.script_event(AdKind::FullScreen, AdEventKind::Opening);
    world.script_event(AdKind::FullScreen, AdEventKind::Closed);
    // The component destroys its ad in answer to the close. A destroyed ad also reports that it is
    // not loaded, and that is what keeps later shows from going through.
    EXPECT_TRUE(world.interstitial->interstitial->destroyed());
    EXPECT_FALSE(world.interstitial->interstitial->is_loaded());
    size_t mark = world.trace.mark();
    world.interstitial->ShowInterstitial();
    world.interstitial->ShowInterstitial();
    world.frame();
    // Not even "interstitial show ignored" appears: the component checks the ad first and makes no
    // call on one that is not ready. Calling show() directly on such an ad does leave that line,
    // as the next test expects.
    EXPECT_TRUE(world.trace.of("ad", mark).empty());
}

// The stand-in's own rule, without the component that destroys a closed ad: a full-screen ad is
// shown once, and a closed one needs a fresh load before it shows again.
TEST(MobileAdsFullScreen, AClosedAdIsNoLongerLoadedAndShowsAgainOnlyAfterALoad) {
    using E = AdEventKind;
    struct Case {
        const char* what;
        std::vector<std::optional<E>> before;  // script events; nullopt: a show
        // Whether is_loaded() holds after the preparation. It is already false while the ad is
        // open, since showing an ad uses up its load and the close does not bring it back.
        bool loaded;
        bool shows;
    };
    const std::vector<Case> cases{
        {"loaded", {E::Loaded}, true, true},
        {"shown and open", {E::Loaded, std::nullopt, E::Opening}, false, false},
        {"shown and closed", {E::Loaded, std::nullopt, E::Opening, E::Closed}, false, false},
        {"closed, then loaded again",
         {E::Loaded, std::nullopt, E::Opening, E::Closed, E::Loaded},
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine engine;
        TraceLog trace;
        engine.set_trace(&trace);
        engine.system<AdStandIns>().set_ad_fill(AdFill::Scripted);
        MobileAds& ads = engine.system<AdStandIns>().mobile_ads();
        // Built directly on the ads service, with no component to destroy it at the close, so the
        // same object can be loaded and shown a second time.
        FullScreenAd ad(ads, std::string(kAdPublisherPrefix) + "1/2");
        ad.load(AdRequest{});
        engine.run_frame(Engine::kDefaultFrameTime);
        for (std::optional<E> event : c.before) {
            // An empty entry calls show() and moves on without a frame. The Opening entry that
            // follows it raises its event and runs the frame for both.
            if (!event) {
                ad.show();
                continue;
            }
            // A fresh load is asked for before the ad loads again.
            if (*event == E::Loaded && has_op(trace, "interstitial closed")) ad.load(AdRequest{});
            ads.raise_for_script(AdKind::FullScreen, *event);
            engine.run_frame(Engine::kDefaultFrameTime);
        }
        ASSERT_TRUE(trace.of("log").empty()) << "the events before were accepted";
        EXPECT_EQ(ad.is_loaded(), c.loaded);
        size_t mark = trace.mark();
        ad.show();
        engine.run_frame(Engine::kDefaultFrameTime);
        // The result must be exactly one line. With the scripted fill a successful show does not
        // open the page by itself, so no "interstitial opened" may follow it.
        EXPECT_EQ(
            ad_ops(trace, mark),
            std::vector<std::string>{c.shows ? "interstitial show" : "interstitial show ignored"});
        engine.set_trace(nullptr);
    }
}

TEST(BannerAndInterstitial, AClosedAdIsDestroyedAndAgainHarmlesslyWithItsComponent) {
    for (AdKind kind : {AdKind::Banner, AdKind::FullScreen}) {
        // The kind's name begins each of its trace lines, which lets the same expectations serve
        // both kinds.
        const std::string name(ad_kind_name(kind));
        SCOPED_TRACE(name);
        AdWorld world;
        world.frame();
        world.script_event(kind, AdEventKind::Loaded);
        // A full-screen ad has to be shown and opened before a close is accepted. A banner can
        // close as soon as it has loaded.
        if (kind == AdKind::FullScreen) {
            world.interstitial->ShowInterstitial();
            world.script_event(kind, AdEventKind::Opening);
        }
        size_t closing = world.trace.mark();
        world.script_event(kind, AdEventKind::Closed);
        // Both lines come from the single frame that delivers the close: the component's handler
        // destroys the ad while the event is being handled.
        EXPECT_EQ(ad_ops(world.trace, closing),
                  (std::vector<std::string>{name + " closed", name + " destroy"}));
        // Events for the destroyed ad reach nobody.
        world.script_event(kind, AdEventKind::Loaded);
        EXPECT_TRUE(has_op(world.trace, name + " loaded ignored"));

        size_t mark = world.trace.mark();
        SceneObject& owner =
            kind == AdKind::Banner ? world.banner->object() : world.interstitial->object();
        // Destroying the object takes its component down, and the component destroys its ad once
        // more. The ad is already gone, so this second call is traced as ignored and has no other
        // effect.
        world.engine.destroy(&owner);
        world.frame();
        EXPECT_EQ(ad_ops(world.trace, mark), std::vector<std::string>{name + " destroy ignored"});
        for (const AdObject* ad : world.ads().live_ads()) EXPECT_NE(ad->kind(), kind);
    }
}

TEST(BannerAndInterstitial, AnAdStillLiveIsDestroyedOnceWithItsScene) {
    AdWorld world;
    world.frame();
    world.script_event(AdKind::Banner, AdEventKind::Loaded);
    size_t mark = world.trace.mark();
    world.engine.destroy(&world.banner->object());
    world.engine.destroy(&world.interstitial->object());
    world.frame();
    // One plain destroy for each ad and no ignored one. The banner had loaded and the interstitial
    // was still waiting, so the cleanup does not depend on how far an ad has come.
    EXPECT_EQ(ad_ops(world.trace, mark),
              (std::vector<std::string>{"banner destroy", "interstitial destroy"}));
    EXPECT_TRUE(world.ads().live_ads().empty());
}

TEST(MobileAdsFill, SimulatedLoadsCompleteAboutASecondLaterAndNoFillFails) {
    {
        AdWorld world(AdFill::Simulated);
        world.frame();
        // The requests go out in the frame just run, so the load is measured from here. After 0.98
        // seconds it must still be pending, and 0.04 more brings the total to 1.02, past the one
        // second.
        const double requested = world.engine.time();
        world.run(0.98);
        EXPECT_FALSE(world.interstitial->interstitial->is_loaded());
        world.run(0.04);
        ASSERT_TRUE(world.interstitial->interstitial->is_loaded());
        std::vector<Event> loaded;
        for (const Event& e : world.trace.of("ad"))
            if (e.fields["op"] == "loaded") loaded.push_back(e);
        ASSERT_EQ(loaded.size(), 2u);
        // Events are delivered between frames, so the traced time can miss the exact deadline by
        // up to a frame.
        for (const Event& e : loaded)
            EXPECT_NEAR(e.time - requested, MobileAds::kSimulatedLoadSeconds,
                        Engine::kDefaultFrameTime);
    }
    {
        AdWorld world(AdFill::NoFill);
        world.frame();
        // The failures are due at once but wait for the next frame, like every queued event, so
        // they show up after this mark and not in the frame of the request.
        size_t requested = world.trace.mark();
        world.frame();
        EXPECT_EQ(ad_ops(world.trace, requested),
                  (std::vector<std::string>{"banner failed", "interstitial failed"}));
        world.run(2);
        world.interstitial->ShowInterstitial();
        world.frame();
        EXPECT_FALSE(has_op(world.trace, "interstitial show"));
        EXPECT_TRUE(world.overlay_items().empty());
    }
}

TEST(MobileAdsPages, ALoadedBannerIsATestStripAtTheBottomCentre) {
    AdWorld world(AdFill::Simulated);
    world.frame();
    EXPECT_TRUE(world.overlay_items().empty()) << "nothing before the load completes";
    // Enough to pass the one-second load with a little to spare.
    world.run(1.05);
    std::vector<DrawItem> items = world.overlay_items();
    ASSERT_EQ(items.size(), 2u);
    const DrawItem& strip = items[0];
    EXPECT_EQ(strip.kind, DrawItem::Kind::Quad);
    // The corners run from top left to top right, bottom right and bottom left, with y growing
    // downwards. Corner 0 to 1 therefore gives the width, 0 to 3 the height, and corner 2 lies on
    // the bottom edge of the canvas.
    EXPECT_FLOAT_EQ(strip.corners[1].x - strip.corners[0].x, 320);
    EXPECT_FLOAT_EQ(strip.corners[3].y - strip.corners[0].y, 50);
    EXPECT_FLOAT_EQ((strip.corners[0].x + strip.corners[1].x) / 2, Camera::kCanvasWidth / 2);
    EXPECT_FLOAT_EQ(strip.corners[2].y, Camera::kCanvasHeight);
    EXPECT_EQ(items[1].kind, DrawItem::Kind::Text);
    EXPECT_EQ(items[1].text, "Test ad");

    // Drawn last, whatever the scene draws.
    DrawList drawing;
    collect_drawing(world.engine, drawing);
    EXPECT_EQ(drawing.items.back(), items.back());

    // Scripted runs draw no page even for a loaded banner.
    AdWorld scripted;
    scripted.frame();
    scripted.script_event(AdKind::Banner, AdEventKind::Loaded);
    EXPECT_TRUE(scripted.overlay_items().empty());
}

TEST(MobileAdsPages, AShownFullScreenAdTakesTheTouchesUntilItsCloseButtonIsPressed) {
    AdWorld world(AdFill::Simulated);
    world.frame();
    world.run(1.05);
    Input& input = world.engine.input();
    // A finger the game already holds is cancelled for it once the page is up.
    input.push({TouchEvent::Kind::Down, 7, {100, 500}});
    world.frame();
    ASSERT_EQ(input.touch_count(), 1);

    // With the simulated fill a show also opens the page without any script event, and the
    // "interstitial opened" line below confirms it.
    world.interstitial->ShowInterstitial();
    world.frame();
    EXPECT_TRUE(has_op(world.trace, "interstitial opened"));
    // The game still sees the finger for this one frame, now as cancelled, so whatever it was
    // pressing can let go. From then on the finger belongs to nobody until it is lifted and
    // pressed again.
    ASSERT_EQ(input.touch_count(), 1);
    EXPECT_EQ(input.touch(0).phase, TouchPhase::Cancelled);
    std::vector<DrawItem> page = world.overlay_items();
    auto is_full_canvas = [](const DrawItem& item) {
        return item.kind == DrawItem::Kind::Quad && item.corners[0] == Vec2{0, 0} &&
               item.corners[2] == Vec2{Camera::kCanvasWidth, Camera::kCanvasHeight};
    };
    EXPECT_TRUE(std::any_of(page.begin(), page.end(), is_full_canvas));

    // A tap away from the close button does nothing, and the game sees no finger.
    input.push({TouchEvent::Kind::Down, 0, {960, 540}});
    world.frame();
    input.push({TouchEvent::Kind::Up, 0, {960, 540}});
    // Finger 7 is the one that was cancelled. It moves while still down, and the count of 0 shows
    // that this does not hand it back to the game.
    input.push({TouchEvent::Kind::Move, 7, {120, 500}});
    world.frame();
    EXPECT_EQ(input.touch_count(), 0);
    input.push({TouchEvent::Kind::Up, 7, {120, 500}});
    world.frame();
    EXPECT_FALSE(has_op(world.trace, "interstitial closed"));

    // The button sits 40 units in from the right and top edges, so its centre is a further half
    // size inwards. At the smallest size accepted below, 96, the half is 48 and the centre lies 88
    // from both edges.
    const float middle = MobileAds::kCloseButtonSize / 2;
    const Vec2 close{Camera::kCanvasWidth - 40 - middle, 40 + middle};
    EXPECT_GE(MobileAds::kCloseButtonSize, 96);
    size_t closing = world.trace.mark();
    input.push({TouchEvent::Kind::Down, 1, close});
    world.frame();
    EXPECT_EQ(input.touch_count(), 0) << "the page took the finger";
    // The page closes on the lift, not on the press. The first frame handles the lift, and the
    // second gives an event posted during it the chance to be delivered.
    input.push({TouchEvent::Kind::Up, 1, close});
    world.frame();
    world.frame();
    EXPECT_EQ(ad_ops(world.trace, closing),
              (std::vector<std::string>{"interstitial closed", "interstitial destroy"}));
    EXPECT_TRUE(world.interstitial->interstitial->destroyed());

    // With the page gone, touches reach the game again.
    input.push({TouchEvent::Kind::Down, 2, {960, 540}});
    world.frame();
    EXPECT_EQ(input.touch_count(), 1);
    // The banner's strip and its label, two items as in the test above; none of the page's own
    // items may remain.
    EXPECT_EQ(world.overlay_items().size(), 2u) << "only the banner strip is left";
}

// The refusal wins over the request: asking gives simulated ads just when nothing was refused, and
// a player who did not ask gets no fill either way.
TEST(MobileAdsFill, APlayerSeesTestAdsOnlyWhenAskedAndNotRefused) {
    struct Case {
        bool asked;
        bool refused;
        AdFill fill;
    };
    const Case cases[] = {
        {false, false, AdFill::NoFill},
        {false, true, AdFill::NoFill},
        {true, false, AdFill::Simulated},
        {true, true, AdFill::NoFill},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("asked ") + (c.asked ? "yes" : "no") + ", refused " +
                     (c.refused ? "yes" : "no"));
        EXPECT_EQ(player_ad_fill(c.asked, c.refused), c.fill);
    }
}

TEST(MobileAdsFill, TheFillIsTheStandInsChoiceWhateverTheBackend) {
    Engine engine;
    // A fresh engine starts with the scripted fill, so tests that set no fill get ads that wait
    // for script events.
    EXPECT_EQ(engine.system<AdStandIns>().mobile_ads().fill(), AdFill::Scripted);
    for (AdFill fill : {AdFill::Simulated, AdFill::NoFill}) {
        engine.system<AdStandIns>().set_ad_fill(fill);
        HeadlessBackend headless;
        Session session(engine, headless);
        // Both the owner of the setting and the ads service it controls are asked, since creating
        // a session could reset one of them without the other.
        EXPECT_EQ(engine.system<AdStandIns>().ad_fill(), fill) << "a session keeps the fill";
        EXPECT_EQ(engine.system<AdStandIns>().mobile_ads().fill(), fill);
    }
}

TEST(MobileAdsFill, TheNoFillSettingIsABooleanOffByDefault) {
    struct Case {
        const char* settings;
        // Whether the settings load at all. A value of the wrong type, such as the string "yes",
        // makes the whole load fail instead of falling back to false.
        bool loads;
        bool no_fill;
    };
    const std::vector<Case> cases{
        {R"({"storeHost": "a.example"})", true, false},
        {R"({"adsNoFill": true})", true, true},
        {R"({"adsNoFill": false})", true, false},
        {R"({"adsNoFill": "yes"})", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        piece_testing::ScratchDir folder;
        // The file is written under the name that GameSettings::kPath leads to inside the scratch
        // folder; under another name these values would never be read.
        folder.write("settings.json", c.settings);
        AssetStore assets(folder.path().string());
        std::string error;
        std::unique_ptr<GameSettings> settings =
            GameSettings::load(assets, GameSettings::kPath, error);
        // Stops here if the outcome is not the expected one, so the branch below can trust that a
        // null result is the intended refusal and look for its message.
        ASSERT_EQ(settings != nullptr, c.loads) << error;
        if (settings)
            EXPECT_EQ(settings->adsNoFill, c.no_fill);
        else
            EXPECT_NE(error.find("\"adsNoFill\" must be true or false"), std::string::npos);
    }
}

TEST(MobileAdsScript, AHeadlessRunTracesEveryAdCallAndEvent) {
    Engine engine;
    TraceLog trace;
    engine.set_trace(&trace);
    ASSERT_EQ(engine.load_scene_file(kAdScene), "");
    // The first "frames 1" lets both ads be requested, since an event for an ad that does not
    // exist yet would be refused. The second show comes after the close and the last failure comes
    // after the banner is gone, so neither may have an effect.
    ScriptParse script = parse_script(
        "frames 1\n"
        "ads loaded banner\n"
        "ads loaded interstitial\n"
        "call Interstitial.ShowInterstitial\n"
        "ads opened interstitial\n"
        "ads closed interstitial\n"
        "call Interstitial.ShowInterstitial\n"
        "ads closed banner\n"
        "ads failed banner\n");
    ASSERT_EQ(script.error, "");
    HeadlessBackend backend;
    // The result is 0 although one event is refused: a refused ad event is logged and does not
    // fail the run.
    EXPECT_EQ(play_session(engine, backend, Options{}, script, /*until_quit=*/false), 0);
    engine.set_trace(nullptr);
    // The script calls ShowInterstitial twice, yet "interstitial show" appears once, because the
    // ad was destroyed at its close.
    EXPECT_EQ(ad_ops(trace),
              (std::vector<std::string>{
                  "banner create", "banner load", "interstitial create", "interstitial load",
                  "banner loaded", "interstitial loaded", "interstitial show",
                  "interstitial opened", "interstitial closed", "interstitial destroy",
                  "banner closed", "banner destroy", "banner failed ignored"}));
    for (const Event& e : trace.of("ad")) {
        // No live banner was left to match this event, so there is no unit id to report and the
        // field is empty.
        if (e.fields["op"] == "failed ignored") {
            EXPECT_EQ(e.fields["id"], "");
            continue;
        }
        const char* unit =
            e.fields["kind"] == "banner" ? kBannerAdUnitId.data() : kInterstitialAdUnitId.data();
        EXPECT_EQ(e.fields["id"], unit);
    }
    // The failure for the banner that is gone could not come.
    std::vector<Event> logs = trace.of("log");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].fields["text"],
              "mobile ads: \"failed\" for the banner refused: no such ad is live");
}

TEST(MobileAdsScript, BadAdsCommandsAreRefusedBeforeTheRun) {
    struct Case {
        const char* line;
        const char* error;
    };
    const std::vector<Case> cases{
        {"ads shown banner", "expected the ad event loaded, failed, opened or closed"},
        {"ads loaded video", "expected the ad kind banner or interstitial"},
        {"ads loaded", "takes 2 arguments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ScriptParse parsed = parse_script(c.line);
        // Looks for the message anywhere in the error, so any text around it may change without
        // breaking the test.
        EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
    }
}

/// The shipped main menu, whose sound toggle sits under a test page's close button, with its
/// back key handler and its ads, driven by script lines and canvas taps.
class MenuWithAds {
  public:
    MenuWithAds() {
        engine.set_trace(&trace);
        // No fill is chosen, so the ads stay scripted. The frame after loading sends their
        // requests, so a test can raise events straight away.
        load_error =
            engine.load_scene_file(std::string(ZIBBLE_ASSET_DIR) + "/scenes/main nemu.json");
        frame();
    }
    ~MenuWithAds() { engine.set_trace(nullptr); }
    MenuWithAds(const MenuWithAds&) = delete;
    MenuWithAds& operator=(const MenuWithAds&) = delete;

    void frame() { engine.run_frame(Engine::kDefaultFrameTime); }
    // Runs the lines on the same engine the test drives by hand, so the game's state carries over
    // from one call to the next. Returns what the runner reports, which callers assert before
    // relying on the page being up.
    bool script(const std::string& text) {
        ScriptParse parsed = parse_script(text);
        EXPECT_EQ(parsed.error, "") << text;
        ScriptRunner runner(
            engine, [this](double dt) { engine.run_frame(dt); }, Engine::kDefaultFrameTime);
        return runner.run(parsed.commands);
    }
    void tap(Vec2 at) {
        // Press and lift go in separate frames so that the game sees the finger down before it is
        // up. The extra frame at the end is for events that the lift puts in the queue, such as an
        // ad's close.
        engine.input().push({TouchEvent::Kind::Down, 0, at});
        frame();
        engine.input().push({TouchEvent::Kind::Up, 0, at});
        frame();
        frame();
    }
    void back() {
        // One frame handles the key and another delivers an event it may have queued, for the same
        // reason as in tap().
        engine.input().press_back();
        frame();
        frame();
    }
    bool prompt_shown() const { return engine.find_active("exit prompt") != nullptr; }
    bool sound_paused() { return engine.system<Audio>().paused(); }

    Engine engine;
    TraceLog trace;
    std::string load_error;
};

/// The middle of the sound toggle, in the top-right corner of the menu.
constexpr Vec2 kSoundToggle{1820, 100};

TEST(AdPagesCoverTheGame, ThePageTakesEveryTapAndTheBackKeyWhichClosesIt) {
    // One kind of page: the lines that open it, and the trace event and op that mark its end. The
    // two kinds are traced under different names, "ad" with "closed" and "video" with "finish".
    struct Page {
        const char* what;
        const char* show;  // script lines that put the page up
        const char* trace_event;
        const char* closing;  // its op when the page goes
    };
    const std::vector<Page> pages{
        {"interstitial",
         "ads loaded interstitial\ncall Interstitial.ShowInterstitial\nads opened interstitial\n",
         "ad", "closed"},
        {"rewarded video",
         "video ready rewardedVideo\ncall ADSzeltaMANger.ShowRewardedVideo\n"
         "video start rewardedVideo\n",
         "video", "finish"},
    };
    struct Action {
        const char* what;
        std::function<void(MenuWithAds&)> act;
        // Whether the action should end the page. When it should not, the page has to stay up and
        // no closing line may appear.
        bool closes;
    };
    const std::vector<Action> actions{
        {"a tap on the close button, over the sound toggle",
         [](MenuWithAds& w) { w.tap(kSoundToggle); }, true},
        {"a tap in the middle",
         [](MenuWithAds& w) {
             w.tap({960, 540});
         },
         false},
        {"the back key", [](MenuWithAds& w) { w.back(); }, true},
        {"the arrow keys and the wheel",
         [](MenuWithAds& w) {
             w.engine.input().press(Key::Right);
             w.engine.input().turn_wheel(-2);
             w.frame();
             // Both are read after the frame, and the page has swallowed them: the wheel reads 0
             // and the key does not count as held, although each was sent just before.
             EXPECT_EQ(w.engine.input().wheel(), 0);
             EXPECT_FALSE(w.engine.input().key_down(Key::Right));
         },
         false},
    };
    for (const Page& page : pages)
        for (const Action& action : actions) {
            SCOPED_TRACE(std::string(page.what) + ", " + action.what);
            // A new menu for each of the eight pairs of page and action, so a sound left paused or
            // a prompt left open by one cannot affect the next.
            MenuWithAds w;
            ASSERT_EQ(w.load_error, "");
            ASSERT_TRUE(w.script(page.show));
            size_t shown = w.trace.mark();
            action.act(w);
            EXPECT_FALSE(w.sound_paused()) << "the tap reached the sound toggle under the page";
            EXPECT_FALSE(w.prompt_shown()) << "the back key reached the game under the page";
            std::vector<std::string> closes;
            for (const Event& e : w.trace.of(page.trace_event, shown))
                if (e.fields["op"] == page.closing) closes.push_back(e.fields.dump());
            // Exactly one closing line when the action closes the page: none would mean that the
            // page stayed, and two that it was closed twice.
            EXPECT_EQ(closes.size(), action.closes ? 1u : 0u) << ::testing::PrintToString(closes);
            // Once the page is gone, the game has its taps and keys again.
            if (!action.closes) continue;
            // The same tap and key that had no effect on the game under the page now pause the
            // sound and open the exit prompt. This also proves that the earlier checks were aimed
            // at the right spot and key.
            w.tap(kSoundToggle);
            EXPECT_TRUE(w.sound_paused());
            w.back();
            EXPECT_TRUE(w.prompt_shown());
        }
}

TEST(AdPagesCoverTheGame, AClosedInterstitialIsClosedOnceAndDestroyed) {
    MenuWithAds w;
    ASSERT_TRUE(w.script(
        "ads loaded interstitial\ncall Interstitial.ShowInterstitial\nads opened interstitial\n"));
    size_t mark = w.trace.mark();
    // The back key and the close button in the same frame.
    w.engine.input().press_back();
    // Two ways of closing overlap over two frames: the back key is pressed with the finger's press
    // and again with its lift. Just one of them may close the page.
    w.engine.input().push({TouchEvent::Kind::Down, 0, kSoundToggle});
    w.frame();
    w.engine.input().push({TouchEvent::Kind::Up, 0, kSoundToggle});
    w.engine.input().press_back();
    w.frame();
    w.frame();
    EXPECT_EQ(ad_ops(w.trace, mark),
              (std::vector<std::string>{"interstitial closed", "interstitial destroy"}));
    // A second close would be refused with a warning in the log, so an empty log shows that it was
    // never raised.
    EXPECT_TRUE(w.trace.of("log", mark).empty());
}

TEST(AdPagesCoverTheGame, TheGamesHeldFingerIsCancelledWhenThePageOpens) {
    MenuWithAds w;
    ASSERT_TRUE(w.script("ads loaded interstitial\n"));
    // The finger goes down on the toggle before the page opens, so the press belongs to the game
    // and not to the close button that later covers the same spot.
    w.engine.input().push({TouchEvent::Kind::Down, 3, kSoundToggle});
    w.frame();
    ASSERT_EQ(w.engine.input().touch_count(), 1);
    ASSERT_TRUE(w.script("call Interstitial.ShowInterstitial\nads opened interstitial\n"));
    ASSERT_EQ(w.engine.input().touch_count(), 1);
    EXPECT_EQ(w.engine.input().touch(0).phase, TouchPhase::Cancelled);
    // Its lift lands on the close button, but the page never saw it go down there.
    w.engine.input().push({TouchEvent::Kind::Up, 3, kSoundToggle});
    w.frame();
    w.frame();
    EXPECT_EQ(w.engine.input().touch_count(), 0);
    // The cancelled press must not count as a tap on the toggle, and the lift alone must not count
    // as a tap on the close button. Either mistake would show in one of these two lines.
    EXPECT_FALSE(w.sound_paused());
    EXPECT_FALSE(has_op(w.trace, "interstitial closed"));
}

TEST(AdBanner, ALoadedBannerTakesTheTapsThatLandOnIt) {
    struct Case {
        const char* what;
        Vec2 down;
        Vec2 up;
        bool loaded;
        // Whether the press reaches the game. The place where the finger goes down decides who
        // owns it until it lifts, wherever it moves afterwards.
        bool game_sees_it;
        bool tap;
    };
    // The strip is 50 high, so 25 above the bottom edge is its middle.
    const float bottom = Camera::kCanvasHeight - 25;
    // The strip is 320 wide and centred at 960, so it reaches from 800 to 1120. 960 + 159 is 1119,
    // just inside, and 960 + 170 is 1130, outside. A press 60 above the bottom edge is 10 above
    // the strip, and lifting that finger on the strip still makes no banner tap.
    const std::vector<Case> cases{
        {"on the loaded banner", {960, bottom}, {960, bottom}, true, false, true},
        {"on its edge", {960 + 159, Camera::kCanvasHeight - 1}, {960, bottom}, true, false, true},
        {"down on it, up off it", {960, bottom}, {960, 540}, true, false, false},
        {"beside it", {960 + 170, bottom}, {960 + 170, bottom}, true, true, false},
        {"above it", {960, Camera::kCanvasHeight - 60}, {960, bottom}, true, true, false},
        {"where a banner has not loaded", {960, bottom}, {960, bottom}, false, true, false},
    };
    // The scripted fill draws no strip but its loaded banner must take the same taps, so where the
    // touches go does not depend on whether anything is visible.
    for (AdFill fill : {AdFill::Scripted, AdFill::Simulated})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (fill == AdFill::Simulated ? ", simulated" : ""));
            AdWorld world(fill);
            world.frame();
            // In the case without a load, a simulated world has run a single frame, well short of
            // the second its load takes, so the banner is still pending there too.
            if (c.loaded) {
                if (fill == AdFill::Scripted)
                    world.script_event(AdKind::Banner, AdEventKind::Loaded);
                else
                    world.run(1.05);
            }
            size_t mark = world.trace.mark();
            Input& input = world.engine.input();
            input.push({TouchEvent::Kind::Down, 4, c.down});
            world.frame();
            EXPECT_EQ(input.touch_count(), c.game_sees_it ? 1 : 0);
            input.push({TouchEvent::Kind::Up, 4, c.up});
            world.frame();
            // A banner tap needs both press and lift on the strip. A press that slides off
            // produces none, yet the game does not get that finger either.
            EXPECT_EQ(has_op(world.trace, "banner tap", mark), c.tap);
            // The finger is the game's again only once it went down off the banner.
            input.push({TouchEvent::Kind::Down, 4, {960, 540}});
            world.frame();
            EXPECT_EQ(input.touch_count(), 1);
        }
}

TEST(MobileAdsOrder, EventsThatCannotComeNowAreRefusedWithAWarning) {
    using E = AdEventKind;
    struct Case {
        const char* what;
        AdKind kind;
        std::vector<E> before;  // accepted events first (a show comes before an opening)
        E event;
        // The end of the expected warning. A banner accepts a second load as a refresh, while a
        // full-screen ad that has loaded refuses one until it has been shown and closed.
        const char* why;  // null: accepted
    };
    const AdKind full = AdKind::FullScreen;
    const AdKind banner = AdKind::Banner;
    const std::vector<Case> cases{
        {"full screen opened before it loaded", full, {}, E::Opening, "it was not shown"},
        {"full screen opened before it was shown",
         full,
         {E::Loaded},
         E::Opening,
         "it was not shown"},
        {"full screen closed before it opened", full, {E::Loaded}, E::Closed, "it is not open"},
        {"full screen loaded twice", full, {E::Loaded}, E::Loaded, "it has loaded already"},
        {"full screen opened twice",
         full,
         {E::Loaded, E::Opening},
         E::Opening,
         "it is open already"},
        {"full screen loaded while it shows",
         full,
         {E::Loaded, E::Opening},
         E::Loaded,
         "it is being shown"},
        {"full screen failed while it shows",
         full,
         {E::Loaded, E::Opening},
         E::FailedToLoad,
         "it is being shown"},
        {"full screen closed once open", full, {E::Loaded, E::Opening}, E::Closed, nullptr},
        {"banner opened before it loaded", banner, {}, E::Opening, "it has not loaded"},
        {"banner closed before it loaded", banner, {}, E::Closed, "it has not loaded"},
        {"banner loaded again (a refresh)", banner, {E::Loaded}, E::Loaded, nullptr},
        {"banner closed once loaded", banner, {E::Loaded}, E::Closed, nullptr},
        {"banner closed twice", banner, {E::Loaded, E::Closed}, E::Closed, "no such ad is live"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AdWorld world;
        world.frame();
        for (E event : c.before) {
            // An opening is accepted only after a show, so the preparation supplies one. The event
            // under test gets no such help, which is how the case of an ad opened before it was
            // shown comes to be refused.
            if (event == E::Opening) world.interstitial->ShowInterstitial();
            world.script_event(c.kind, event);
        }
        // A refused event logs a warning, so an empty log proves that the preparation left the ad
        // in the state the case describes.
        ASSERT_TRUE(world.trace.of("log").empty()) << "the events before were accepted";
        size_t mark = world.trace.mark();
        world.script_event(c.kind, c.event);
        const std::string op =
            std::string(ad_kind_name(c.kind)) + " " + std::string(ad_event_name(c.event));
        std::vector<Event> logs = world.trace.of("log", mark);
        if (!c.why) {
            EXPECT_TRUE(has_op(world.trace, op, mark));
            EXPECT_TRUE(logs.empty());
            continue;
        }
        // A refusal leaves one trace line and one warning. The trace line being the only one also
        // shows that the component did not react, for example by destroying its ad.
        EXPECT_EQ(ad_ops(world.trace, mark), std::vector<std::string>{op + " ignored"});
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].fields["level"], "warning");
        // For the banner closed twice this gives: mobile ads: "closed" for the banner refused: no
        // such ad is live. The first close made the component destroy the banner, so the second
        // finds no ad to go to.
        EXPECT_EQ(logs[0].fields["text"], "mobile ads: \"" + std::string(ad_event_name(c.event)) +
                                              "\" for the " + ad_kind_name(c.kind).data() +
                                              " refused: " + c.why);
    }
}

}  // namespace
}  // namespace zibble
