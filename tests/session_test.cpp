// The session loop over the headless backend, and what an engine hands its backend.
#include "app/session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "piece_world.h"
#include "platform/core/backend.h"
#include "platform/core/engine.h"
#include "platform/device/preferences.h"
#include "platform/device/services.h"
#include "platform/headless/headless_backend.h"
#include "platform/media/audio.h"

namespace zibble {
namespace {

using piece_testing::ScratchDir;
using piece_testing::TraceLog;

// Loads the clip through the given engine's AssetStore and returns a reference to what the store
// hands out, so the caller frees nothing and plays the clip on that same engine. A failed load is
// reported with the store's error text.
const AudioClip& click(Engine& engine) {
    std::string error;
    const AudioClip* clip = engine.system<AssetStore>().load<AudioClip>("sounds/click.ogg", error);
    EXPECT_NE(clip, nullptr) << error;
    return *clip;
}

// The inner block bounds the life of the Session: its constructor makes the backend current, and
// its end puts no_backend() back. The calls made after the block repeat those made inside, so the
// counts at the end show which of them got through.
TEST(SessionTest, RoutesSoundLinksAndSleepToItsBackendOnlyWhileItLasts) {
    HeadlessBackend backend;
    Engine engine;
    // Set before a session exists, so the backend can know this value inside the block only if
    // attaching hands it over.
    engine.system<Services>().set_sleep_timeout(Services::kNeverSleep);
    {
        Session session(engine, backend);
        EXPECT_EQ(&engine.backend(), &backend);
        EXPECT_EQ(backend.sleep_timeout(), Services::kNeverSleep) << "the timeout asked before";
        engine.system<Services>().open_url("https://example.org/a");
        engine.system<Audio>().play_at(&click(engine), {1, 2, 0}, engine.create_object("player"),
                                       0.5f);
        // Changed while attached, which shows that later changes are passed on as well. The
        // backend still reports 30 at the end, so ending the session does not reset it.
        engine.system<Services>().set_sleep_timeout(30);
    }
    EXPECT_EQ(&engine.backend(), &no_backend());
    engine.system<Services>().open_url("https://example.org/b");
    engine.system<Audio>().play_at(&click(engine), {}, engine.create_object("player"));
    EXPECT_EQ(backend.links(), std::vector<std::string>{"https://example.org/a"});
    // One entry for two sounds played: the one after the session went elsewhere. ASSERT rather
    // than EXPECT, because the next lines index the first entry.
    ASSERT_EQ(backend.played().size(), 1u);
    EXPECT_EQ(backend.played()[0].clip, "click");
    EXPECT_FLOAT_EQ(backend.played()[0].volume, 0.5f);
    EXPECT_EQ(backend.sleep_timeout(), 30);
}

// The lambda plays the same steps on a fresh engine, with or without a backend, and returns each
// traced event as its name, a space and its fields as JSON. Comparing the two lists covers names,
// fields and order at once.
TEST(SessionTest, TraceIsTheSameWithOrWithoutABackend) {
    // Links, sleep and sound are traced by the engine's services, whichever backend runs them.
    auto events = [](bool with_backend) {
        HeadlessBackend backend;
        TraceLog trace;
        Engine engine;
        engine.set_trace(&trace);
        if (with_backend) engine.set_backend(&backend);
        engine.system<Services>().open_url("https://example.org/");
        engine.system<Services>().set_sleep_timeout(Services::kNeverSleep);
        engine.system<Audio>().play_at(&click(engine), {}, engine.create_object("player"));
        engine.system<Audio>().set_paused(true);
        // The backend goes while the trace is still attached, so an event caused by detaching
        // would land in the list and show up in the comparison.
        engine.set_backend(nullptr);
        engine.set_trace(nullptr);
        std::vector<std::string> names;
        for (const auto& e : trace.events) names.push_back(e.name + " " + e.fields.dump());
        return names;
    };
    std::vector<std::string> alone = events(false);
    EXPECT_EQ(alone, events(true));
    // Guards the indexing below. The url and sleep events are spelled out; the remaining two are
    // checked just by comparing the two runs.
    ASSERT_EQ(alone.size(), 4u);
    EXPECT_EQ(alone[0], R"(url {"url":"https://example.org/"})");
    EXPECT_EQ(alone[1], R"(sleep {"timeout":-1})");
}

// The pause comes before the session, so the backend must learn of it when it is attached, not
// from a later set_paused call.
TEST(SessionTest, APausedEngineHoldsTheSoundOfTheBackendItGets) {
    HeadlessBackend backend;
    Engine engine;
    engine.system<Audio>().set_paused(true);
    Session session(engine, backend);
    EXPECT_TRUE(backend.audio_paused());
    engine.system<Audio>().play_at(&click(engine), {}, engine.create_object("player"));
    EXPECT_TRUE(backend.played().empty());
    engine.system<Audio>().set_paused(false);
    engine.system<Audio>().play_at(&click(engine), {}, engine.create_object("player"));
    // Two sounds were asked for and one arrived: a sound played during the pause is not kept and
    // delivered once the pause ends.
    EXPECT_EQ(backend.played().size(), 1u);
}

TEST(SessionTest, HeadlessFramesRunOnTheManualClockAndPresentEach) {
    HeadlessBackend backend;
    Engine engine;
    Session session(engine, backend);
    // The steps are sums of powers of two, so 0.25 + 0.5 + 0.125 gives exactly 0.875 and no
    // rounding blurs the clock check.
    for (double dt : {0.25, 0.5, 0.125}) session.frame(dt);
    EXPECT_DOUBLE_EQ(engine.time(), 0.875);
    EXPECT_EQ(engine.frame(), 3u);
    EXPECT_EQ(backend.frames_presented(), 3);
}

/// A backend whose window is closed at the `closes_at`th poll.
class ClosingBackend : public NullBackend {
  public:
    explicit ClosingBackend(int closes_at) : closes_at_(closes_at) {}
    void poll(InputSink& sink) override {
        // Counts from 1 and keeps reporting the close on later polls, so with closes_at 3 the
        // third poll is the first to quit. A loop that polled again would raise the count past 3.
        if (++polls >= closes_at_) sink.quit();
    }
    void present(const DrawList&) override { ++presents; }
    int polls = 0;
    int presents = 0;

  private:
    int closes_at_;
};

TEST(SessionTest, ClosingTheWindowQuitsOnceAndEndsThePlay) {
    ClosingBackend backend(3);
    TraceLog trace;
    Engine engine;
    engine.set_trace(&trace);
    // With an empty script and until_quit set, the close at the third poll is what ends this run.
    int code = play_session(engine, backend, Options{}, ScriptParse{}, /*until_quit=*/true);
    engine.set_trace(nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(backend.polls, 3) << "no poll after the window closed";
    EXPECT_EQ(backend.presents, 3) << "the frame in which it closed still runs";
    EXPECT_TRUE(engine.system<Services>().quit_requested());
    EXPECT_EQ(trace.of("quit").size(), 1u);
}

/// A backend that the game quits on at the `quits_at`th poll, as its quit button would.
class QuittingBackend : public NullBackend {
  public:
    explicit QuittingBackend(int quits_at) : quits_at_(quits_at) {}
    void poll(InputSink& /*sink*/) override {
        // Quits through the game's own Services instead of the sink, and on one poll alone because
        // of the equality. Without an engine it just counts.
        if (++polls == quits_at_ && engine) engine->system<Services>().quit();
    }
    // Not owned. The test fills it in after building the engine, since the backend is declared
    // first.
    Engine* engine = nullptr;  // the game that quits
    void present(const DrawList&) override { ++presents; }
    void sync_storage() override { ++syncs; }
    int polls = 0;
    int presents = 0;
    int syncs = 0;

  private:
    int quits_at_;
};

// Here the caller owns the loop and PlayUntilQuit gives it one frame a call. The frame in which
// the game quits still counts as true; the calls after it return false and leave clock and
// presents alone.
TEST(SessionTest, PlayUntilQuitRunsOneFrameACallOfTheLoopThatOwnsIt) {
    struct Case {
        const char* what;
        int quits_at;              // the poll at which the game quits
        std::optional<double> dt;  // --dt
        int calls;                 // frame() calls the outside loop makes
        int true_calls;            // of them, how many return true
        double time;               // the game's clock after them
    };
    // In the second case the game quits at poll 3 with steps of 0.25 s: six calls give three true
    // ones and a clock of 0.75. Without --dt a frame is expected to take 1/60 s.
    const std::vector<Case> cases = {
        {"quits in the first frame", 1, std::nullopt, 5, 1, 1 / 60.0},
        {"quits in the third frame, on --dt", 3, 0.25, 6, 3, 0.75},
        {"calls after the end run nothing", 2, 0.5, 9, 2, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScratchDir scratch;
        const std::filesystem::path file = scratch.path() / "play-until-quit-prefs.json";
        QuittingBackend backend(c.quits_at);
        EngineConfig config;
        config.preferences_file = file.string();
        Engine engine(config);
        backend.engine = &engine;
        // Gives the first frame an unsaved change, so that frame has something to save too.
        ASSERT_TRUE(engine.system<Services>().preferences().set_int("sound", 1));
        Options options;
        options.dt = c.dt;
        int true_calls = 0;
        {
            PlayUntilQuit play(engine, backend, options);
            for (int i = 0; i < c.calls; ++i)
                if (play.frame()) {
                    ++true_calls;
                    // A change between two frames: after the last, only the end saves it.
                    engine.system<Services>().preferences().set_int("frames", true_calls);
                }
        }
        EXPECT_EQ(true_calls, c.true_calls);
        EXPECT_EQ(backend.presents, c.true_calls) << "one frame a call, none after the quit";
        EXPECT_NEAR(engine.time(), c.time, 1e-9);
        EXPECT_TRUE(std::filesystem::exists(file)) << "the preferences are saved at the end";
        std::ifstream saved(file);
        // A missing key reads as 0, which matches no case, since each runs at least one frame.
        EXPECT_EQ(nlohmann::json::parse(saved, nullptr, false).value("frames", 0), c.true_calls)
            << "the change after the last frame is saved";
        // With three frames: frame 1 saves "sound", frame 2 saves frames=1, frame 3 saves
        // frames=2, and the end saves frames=3. That makes four syncs.
        EXPECT_EQ(backend.syncs, c.true_calls + 1)
            << "kept after every frame that changed them, and after the end's save";
        std::filesystem::remove(file);
    }
}

TEST(SessionTest, AScriptRunsOnTheSessionsFramesAndStopsAtQuit) {
    HeadlessBackend backend;
    Engine engine;
    Options options;
    options.run = 10;  // never reached: the script quits first
    ScriptParse script = parse_script("frames 4\nwait 0.5\nquit\nframes 100\n");
    ASSERT_EQ(script.error, "");
    int code = play_session(engine, backend, options, script, /*until_quit=*/false);
    EXPECT_EQ(code, 0);
    // Four frames, then 0.5 s at 1/60 s a frame, which is 30 more. The hundred frames after quit
    // do not run, or the count would be 134.
    EXPECT_EQ(backend.frames_presented(), 4 + 30);
    EXPECT_NEAR(engine.time(), 4 / 60.0 + 0.5, 1e-9);
}

// The headless backend takes no shots, so the script's one command must make the run return 1 and
// log why. What goes to stderr is captured and dropped; the check reads the traced log event.
TEST(SessionTest, ShotsNeedABackendThatTakesThem) {
    HeadlessBackend backend;
    TraceLog trace;
    Engine engine;
    engine.set_trace(&trace);
    ScriptParse script = parse_script("shot frame.png\n");
    ASSERT_EQ(script.error, "");
    ::testing::internal::CaptureStderr();
    int code = play_session(engine, backend, Options{}, script, /*until_quit=*/false);
    ::testing::internal::GetCapturedStderr();
    engine.set_trace(nullptr);
    EXPECT_EQ(code, 1);
    std::vector<piece_testing::Event> logs = trace.of("log");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].fields["text"].get<std::string>().find("shot needs the window"),
              std::string::npos);
}

}  // namespace
}  // namespace zibble
