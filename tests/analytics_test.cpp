// The analytics stand-in (its worker thread or none, its tasks, its traces reaching the journal
// on the main thread only) and the direbase component that switches collection on.
#include "platform/sdk_standins/analytics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/script_runner.h"
#include "piece_world.h"
#include "platform/core/journal.h"
#include "platform/device/services.h"
#include "platform/sdk_standins/ad_stand_ins.h"
#include "platform/sdk_standins/sdk_events.h"

namespace zibble {
namespace {

using piece_testing::Event;
using piece_testing::json;
using piece_testing::ScratchDir;
using piece_testing::TraceLog;

/// Keeps the analytics traces, with the thread each came from.
class ThreadNotingJournal : public Journal {
  public:
    void log(LogLevel, std::string_view) override {}
    void trace(std::string_view event, const TraceFields& fields) override {
        // The lock lets a trace arrive from the wrong thread without a data race on the vectors,
        // so the mistake shows up as a failed thread comparison.
        std::lock_guard lock(mutex_);
        // Only analytics operations go into `ops`; `threads` and `lines` take every event,
        // including the steps that a test traces itself.
        if (event == "analytics") ops.push_back(fields["op"].get<std::string>());
        threads.push_back(std::this_thread::get_id());
        std::string line(event);
        for (const auto& field : fields.items()) line += " " + field.value().dump();
        lines.push_back(line);
    }
    std::vector<std::string> ops_now() {
        // The copy is made under the lock, so the caller compares a snapshot that later traces
        // cannot change.
        std::lock_guard lock(mutex_);
        return ops;
    }
    std::vector<std::string> ops;
    std::vector<std::thread::id> threads;
    /// Every trace as "event value value ...", in order.
    std::vector<std::string> lines;

  private:
    std::mutex mutex_;
};

/// The stand-in on its own, with its queue and journal.
struct AnalyticsBench {
    explicit AnalyticsBench(bool worker = true) : analytics(journal, events, worker) {}
    ThreadNotingJournal journal;
    SdkEvents events;
    // Must stay the last member: its constructor receives the journal and the queue, and as
    // members are destroyed in reverse order it goes while both still exist.
    Analytics analytics;
};

/// What a completion callback saw.
struct Completion {
    std::atomic<int> calls{0};
    std::thread::id thread;
    // Available is also the starting value, so expecting it proves something only together with a
    // check of `calls`.
    DependencyStatus status = DependencyStatus::Available;
    // The callback holds `this`, so the Completion has to outlive its last call. A repeated call
    // overwrites `thread` and `status`, and only `calls` adds up.
    DependencyTask::Callback callback() {
        return [this](DependencyStatus s) {
            thread = std::this_thread::get_id();
            status = s;
            // Counted last: a thread that sees the new value of the atomic also sees the two plain
            // fields written before it.
            ++calls;
        };
    }
};

TEST(AnalyticsStandIn, CallbackRunsOnAWorkerThreadWithTheStatusOnceTheScriptSays) {
    AnalyticsBench bench;
    Completion seen;
    DependencyTask task = bench.analytics.check_and_fix_dependencies();
    task.on_completed(seen.callback());
    bench.events.drain(1);  // nothing completes by itself when scripted
    EXPECT_FALSE(task.completed());
    EXPECT_EQ(seen.calls, 0);

    ASSERT_TRUE(bench.analytics.complete_for_script(DependencyStatus::Unavailable));
    // Returned after the callback ran: no waiting needed here.
    EXPECT_EQ(seen.calls, 1);
    EXPECT_NE(seen.thread, std::this_thread::get_id());
    EXPECT_EQ(seen.status, DependencyStatus::Unavailable);
    EXPECT_TRUE(task.completed());
    EXPECT_EQ(bench.analytics.pending_checks(), 0);

    // A callback attached to a completed check runs there too, with the same status.
    Completion late;
    task.on_completed(late.callback());
    EXPECT_EQ(late.calls, 1);
    EXPECT_NE(late.thread, std::this_thread::get_id());
    EXPECT_EQ(late.status, DependencyStatus::Unavailable);
    // Attaching the late callback must not run the earlier one a second time.
    EXPECT_EQ(seen.calls, 1);
}

TEST(AnalyticsStandIn, ScriptCompletesChecksOldestFirstAndIgnoresOneTooMany) {
    AnalyticsBench bench;
    Completion first, second;
    // The task handle is a temporary, so the counts below also show that a callback stays attached
    // after its handle is gone.
    bench.analytics.check_and_fix_dependencies().on_completed(first.callback());
    bench.analytics.check_and_fix_dependencies().on_completed(second.callback());
    EXPECT_EQ(bench.analytics.pending_checks(), 2);

    // Completing the two checks with different statuses shows which one was taken: Faulted reaches
    // the first while the second still has no call.
    ASSERT_TRUE(bench.analytics.complete_for_script(DependencyStatus::Faulted));
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(first.status, DependencyStatus::Faulted);
    EXPECT_EQ(second.calls, 0);
    ASSERT_TRUE(bench.analytics.complete_for_script(DependencyStatus::Available));
    EXPECT_EQ(second.calls, 1);
    // No check is pending any more, so the call returns false and leaves only the "done ignored"
    // trace.
    EXPECT_FALSE(bench.analytics.complete_for_script(DependencyStatus::Available));
    EXPECT_EQ(bench.journal.ops_now(),
              (std::vector<std::string>{"check", "check", "done", "done", "done ignored"}));
}

TEST(AnalyticsStandIn, TracesFromTheWorkerReachTheJournalOnTheMainThreadAtTheNextDrain) {
    AnalyticsBench bench;
    bench.analytics.check_and_fix_dependencies().on_completed(
        [&bench](DependencyStatus) { bench.analytics.set_collection_enabled(true); });
    bench.analytics.complete_for_script(DependencyStatus::Available);
    EXPECT_EQ(bench.analytics.collection_calls(), std::vector<bool>{true});
    // The callback's call is already recorded by now, but its "collection" trace is still waiting
    // in the queue. "check" and "done" were traced directly by calls on this thread.
    EXPECT_EQ(bench.journal.ops_now(), (std::vector<std::string>{"check", "done"}));

    // One item was waiting, the trace of the callback's collection call.
    EXPECT_EQ(bench.events.drain(0.5), 1);
    EXPECT_EQ(bench.journal.ops_now(), (std::vector<std::string>{"check", "done", "collection"}));
    for (std::thread::id thread : bench.journal.threads)
        EXPECT_EQ(thread, std::this_thread::get_id());
}

TEST(AnalyticsStandIn, SimulatedAndNoFillChecksCompleteAvailableByThemselves) {
    for (AdFill fill : {AdFill::Simulated, AdFill::NoFill}) {
        SCOPED_TRACE(fill == AdFill::Simulated ? "simulated" : "no fill");
        AnalyticsBench bench;
        bench.analytics.set_fill(fill);
        Completion seen;
        // Moves the queue's time to 2 before the check is made, so the deadline below is counted
        // from 2 and not from zero.
        bench.events.drain(2);
        bench.analytics.check_and_fix_dependencies().on_completed(seen.callback());
        // The deadline is in the main thread's queue, so an idle window wakes for it.
        EXPECT_DOUBLE_EQ(bench.events.next_deadline(), 2 + Analytics::kSimulatedCheckSeconds);
        // Has to fall short of the deadline, so the test relies on the simulated check taking
        // longer than 0.25 seconds.
        bench.events.drain(2.25);
        EXPECT_EQ(seen.calls, 0);
        bench.events.drain(2 + Analytics::kSimulatedCheckSeconds);
        EXPECT_EQ(seen.calls, 1);  // the drain returned after the callback ran
        EXPECT_NE(seen.thread, std::this_thread::get_id());
        EXPECT_EQ(seen.status, DependencyStatus::Available);
    }
}

TEST(AnalyticsStandIn, CollectionCallsFromManyThreadsAreAllRecordedAndTraced) {
    AnalyticsBench bench;
    constexpr int kThreads = 4;
    constexpr int kCalls = 50;
    {
        // The `jthread` destructors join at the end of this block, so all calls have returned
        // before the records are read.
        std::vector<std::jthread> callers;
        for (int t = 0; t < kThreads; ++t)
            callers.emplace_back([&bench, t] {
                for (int i = 0; i < kCalls; ++i) bench.analytics.set_collection_enabled(t % 2 == 0);
            });
    }
    std::vector<bool> calls = bench.analytics.collection_calls();
    EXPECT_EQ(calls.size(), size_t{kThreads * kCalls});
    // Threads 0 and 2 pass true, 1 and 3 pass false, giving 2 * 50 = 100 true calls out of 200.
    // The interleaving is not fixed, so only totals are compared.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), true), kThreads / 2 * kCalls);
    // These traces were made on other threads and reach the journal only with this drain.
    bench.events.drain(0);
    EXPECT_EQ(bench.journal.ops_now().size(), size_t{kThreads * kCalls});
}

/// Threads this process runs now.
int threads_running() {
    // Linux keeps one entry per thread in this directory. Where the path does not exist,
    // constructing the iterator throws.
    int count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

TEST(AnalyticsWithoutWorker, RunsCallbacksOnTheCallingThreadWhereTheWorkerWouldHave) {
    // Counted before the bench exists, so that a thread started by its constructor would also show
    // in the comparison at the end.
    const int threads_before = threads_running();
    AnalyticsBench bench(false);
    Completion seen, late, timed;
    DependencyTask task = bench.analytics.check_and_fix_dependencies();
    task.on_completed(seen.callback());
    bench.events.drain(1);
    EXPECT_EQ(seen.calls, 0);

    ASSERT_TRUE(bench.analytics.complete_for_script(DependencyStatus::Unavailable));
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.thread, std::this_thread::get_id());
    EXPECT_EQ(seen.status, DependencyStatus::Unavailable);
    task.on_completed(late.callback());
    EXPECT_EQ(late.calls, 1);
    EXPECT_EQ(late.thread, std::this_thread::get_id());
    EXPECT_EQ(late.status, DependencyStatus::Unavailable);

    // The queue was last drained at 1, so the check made next is due at 1 + kSimulatedCheckSeconds
    // and must still be open at 1.25.
    bench.analytics.set_fill(AdFill::Simulated);
    bench.analytics.check_and_fix_dependencies().on_completed(timed.callback());
    bench.events.drain(1.25);
    EXPECT_EQ(timed.calls, 0);
    bench.events.drain(1 + Analytics::kSimulatedCheckSeconds);
    EXPECT_EQ(timed.calls, 1);
    EXPECT_EQ(timed.thread, std::this_thread::get_id());
    EXPECT_EQ(timed.status, DependencyStatus::Available);
    // The bench is still alive here, so a worker that it kept running would be counted.
    EXPECT_EQ(threads_running(), threads_before) << "a thread was started";
}

TEST(AnalyticsStandIn, ACallbackAttachedFromACallbackRunsAfterItBeforeTheCompletionReturns) {
    for (bool worker : {true, false}) {
        SCOPED_TRACE(worker ? "worker" : "no worker");
        AnalyticsBench bench(worker);
        // With a worker the callbacks run on another thread than the test, so `order` is written
        // and read under this lock in both modes.
        std::mutex mutex;
        std::vector<std::string> order;
        auto note = [&](const char* what) {
            std::lock_guard lock(mutex);
            order.push_back(what);
        };
        DependencyTask task = bench.analytics.check_and_fix_dependencies();
        task.on_completed([&](DependencyStatus) {
            note("outer starts");
            // Attached while the outer callback is still running. If it were called on the spot,
            // the order would be "outer starts", "inner", "outer ends".
            task.on_completed([&](DependencyStatus) { note("inner"); });
            note("outer ends");
        });
        // `order` is read right after this returns, without waiting, so the nested callback must
        // have finished by then as well.
        ASSERT_TRUE(bench.analytics.complete_for_script(DependencyStatus::Available));
        std::lock_guard lock(mutex);
        EXPECT_EQ(order, (std::vector<std::string>{"outer starts", "outer ends", "inner"}));
    }
}

/// Every trace of a stand-in taken through checks completed by the script and by time, with
/// callbacks that trace, complete and attach from inside, and steps noted between the calls.
std::vector<std::string> traces_of_a_busy_run(bool worker) {
    AnalyticsBench bench(worker);
    Analytics& sdk = bench.analytics;
    // Steps go straight to the journal and not through the queue, so their place among the lines
    // shows which traces were held back until a drain.
    auto step = [&](const char* name) { bench.journal.trace("step", {{"name", name}}); };
    DependencyTask first = sdk.check_and_fix_dependencies();
    DependencyTask second = sdk.check_and_fix_dependencies();
    first.on_completed([&](DependencyStatus status) {
        sdk.set_collection_enabled(status == DependencyStatus::Available);
        first.on_completed([&](DependencyStatus) { sdk.set_collection_enabled(false); });
    });
    second.on_completed([&](DependencyStatus) { sdk.set_collection_enabled(true); });
    // Faulted makes the first callback pass false, and the callback it attaches passes false too:
    // two "collection" traces that now wait for a drain.
    sdk.complete_for_script(DependencyStatus::Faulted);
    step("first done");
    // Called on the main thread, so it is traced at once and stands before the two false lines,
    // although their calls were made earlier.
    sdk.set_collection_enabled(true);
    bench.events.drain(0.1);
    step("drained");
    sdk.complete_for_script(DependencyStatus::Available);
    // The second check was completed just above and nothing else is pending, so this one is traced
    // as "done ignored".
    sdk.complete_for_script(DependencyStatus::Unavailable);
    sdk.set_fill(AdFill::Simulated);
    sdk.check_and_fix_dependencies().on_completed([&](DependencyStatus) {
        // The simulated check no longer counts as pending while its own callback runs, so this
        // completion finds nothing and is ignored.
        sdk.complete_for_script(DependencyStatus::Faulted);
        sdk.set_collection_enabled(true);
    });
    // Delivers the trace left by the second check's callback, but comes too early for the
    // simulated check.
    bench.events.drain(0.2);
    step("before its deadline");
    // The check was made when the queue stood at 0.1, so its deadline has passed by this time. Its
    // "done" is traced during the drain, while the traces of its callback wait for the next one.
    bench.events.drain(0.2 + Analytics::kSimulatedCheckSeconds);
    step("simulated check done");
    bench.events.drain(1);
    // This check ended long ago, so the callback runs while being attached. Its trace still waits,
    // which puts it after "attached late".
    second.on_completed([&](DependencyStatus) { sdk.set_collection_enabled(false); });
    step("attached late");
    bench.events.drain(1.1);
    for (std::thread::id thread : bench.journal.threads)
        EXPECT_EQ(thread, std::this_thread::get_id());
    return bench.journal.lines;
}

TEST(AnalyticsStandIn, TracesAreTheSameWithOrWithoutAWorker) {
    const std::vector<std::string> with_worker = traces_of_a_busy_run(true);
    // A callback's traces wait for the next drain, wherever the callback ran.
    EXPECT_EQ(with_worker, (std::vector<std::string>{
                               R"(analytics "check" null null)",
                               R"(analytics "check" null null)",
                               R"(analytics "done" "faulted" null)",
                               R"(step "first done")",
                               R"(analytics "collection" null true)",
                               R"(analytics "collection" null false)",
                               R"(analytics "collection" null false)",
                               R"(step "drained")",
                               R"(analytics "done" "available" null)",
                               R"(analytics "done ignored" "unavailable" null)",
                               R"(analytics "check" null null)",
                               R"(analytics "collection" null true)",
                               R"(step "before its deadline")",
                               R"(analytics "done" "available" null)",
                               R"(step "simulated check done")",
                               R"(analytics "done ignored" "faulted" null)",
                               R"(analytics "collection" null true)",
                               R"(step "attached late")",
                               R"(analytics "collection" null false)",
                           }));
    // The run with a worker was compared with the literal list first, so this cannot pass merely
    // because both runs went wrong in the same way.
    EXPECT_EQ(traces_of_a_busy_run(false), with_worker);
}

/// A scene with `count` objects that each carry a direbase.
class DirebaseWorld {
  public:
    explicit DirebaseWorld(int count = 1) {
        json objects = json::array();
        for (int i = 0; i < count; ++i)
            objects.push_back({{"name", "analytics " + std::to_string(i)},
                               {"components", {{{"type", "direbase"}}}}});
        scene_file_ = dir_.write("analytics.json", json{{"objects", objects}}.dump()).string();
        engine.set_trace(&trace);
    }
    // `trace` is declared after `engine` and so destroyed before it. Detaching here keeps the
    // engine from holding a pointer to a dead trace while it shuts down.
    ~DirebaseWorld() { engine.set_trace(nullptr); }
    DirebaseWorld(const DirebaseWorld&) = delete;
    DirebaseWorld& operator=(const DirebaseWorld&) = delete;

    /// Loads the scene and runs its first frame, where the components start.
    void start_scene() {
        ASSERT_EQ(engine.load_scene_file(scene_file_), "");
        engine.run_frame(Engine::kDefaultFrameTime);
    }
    /// Destroys the scene's direbase objects, as leaving the scene does.
    void destroy_objects() {
        // The names are numbered from 0 without gaps, so the first one not found ends the loop.
        // Asking for a new name on each pass means that it does not matter whether a destroyed
        // object disappears at once.
        for (int i = 0; SceneObject* object = engine.find_active("analytics " + std::to_string(i));
             ++i)
            engine.destroy(object);
        engine.run_frame(Engine::kDefaultFrameTime);
    }
    bool script(const std::string& text) {
        ScriptParse parsed = parse_script(text);
        EXPECT_EQ(parsed.error, "");
        // The runner advances the engine through this lambda, so time in a script passes as
        // ordinary frames.
        ScriptRunner runner(
            engine, [this](double dt) { engine.run_frame(dt); }, Engine::kDefaultFrameTime);
        return runner.run(parsed.commands);
    }
    Analytics& analytics() { return engine.system<AdStandIns>().analytics(); }
    /// The `analytics` trace lines as "op status value", in order.
    std::vector<std::string> traced() const {
        // `dump()` keeps the quotes of a string status and writes an unset field as null, as in
        // `done "available" null`.
        std::vector<std::string> out;
        for (const Event& e : trace.of("analytics"))
            out.push_back(e.fields["op"].get<std::string>() + " " + e.fields["status"].dump() +
                          " " + e.fields["value"].dump());
        return out;
    }

    Engine engine;
    TraceLog trace;

  private:
    ScratchDir dir_;
    std::string scene_file_;
};

TEST(Direbase, EnablesCollectionOnceWhenTheCheckCompletesWhateverTheStatus) {
    for (const char* status : {"available", "unavailable", "faulted"}) {
        SCOPED_TRACE(status);
        DirebaseWorld w;
        w.start_scene();
        EXPECT_EQ(w.analytics().pending_checks(), 1);
        // Another frame alone must not complete a scripted check, so collection is still untouched
        // after it.
        w.engine.run_frame(Engine::kDefaultFrameTime);
        EXPECT_TRUE(w.analytics().collection_calls().empty()) << "enabled before the check ended";

        ASSERT_TRUE(w.script(std::string("analytics done ") + status));
        EXPECT_EQ(w.analytics().collection_calls(), std::vector<bool>{true});
        const std::string quoted = std::string("\"") + status + "\"";
        EXPECT_EQ(w.traced(),
                  (std::vector<std::string>{"check null null", "done " + quoted + " null",
                                            "collection null true"}));
    }
}

TEST(Direbase, EachStartRunsItsOwnCheckAndEachCompletedCheckEnablesOnce) {
    DirebaseWorld w(2);
    w.start_scene();
    EXPECT_EQ(w.analytics().pending_checks(), 2);
    // One line per pending check. The statuses differ on purpose: both must enable collection.
    ASSERT_TRUE(w.script("analytics done unavailable\nanalytics done available\n"));
    EXPECT_EQ(w.analytics().collection_calls(), (std::vector<bool>{true, true}));

    // The scene loaded once more: a check of its own for each new component, nothing undone.
    w.start_scene();
    // The first two checks are finished, so the 2 pending here belong to the newly loaded
    // components.
    EXPECT_EQ(w.analytics().pending_checks(), 2);
    // Three completions meet two checks. The third is ignored without failing the script and
    // enables nothing, so the total is 2 + 2 = 4 calls.
    ASSERT_TRUE(
        w.script("analytics done faulted\nanalytics done faulted\nanalytics done faulted\n"));
    EXPECT_EQ(w.analytics().collection_calls(), (std::vector<bool>{true, true, true, true}));
    std::vector<std::string> ops;
    for (const Event& e : w.trace.of("analytics")) ops.push_back(e.fields["op"]);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "check"), 4);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "done ignored"), 1);
}

TEST(Direbase, ASceneLeftBeforeTheCheckEndsStillGetsCollectionEnabled) {
    DirebaseWorld w;
    w.start_scene();
    w.destroy_objects();
    // Makes sure the component's object is really gone before the check ends; otherwise the test
    // would pass without showing anything about a scene that was left.
    ASSERT_EQ(w.engine.find_active("analytics 0"), nullptr);
    ASSERT_TRUE(w.script("analytics done available\n"));
    EXPECT_EQ(w.analytics().collection_calls(), std::vector<bool>{true});
}

TEST(AnalyticsScript, RefusesOtherWordsAndStatuses) {
    // In turn: an unknown status, an unknown verb, a missing status and one word too many.
    for (const char* line : {"analytics done maybe", "analytics start available", "analytics done",
                             "analytics done available now"}) {
        SCOPED_TRACE(line);
        // The lines are only parsed and never run, so the refusal has to come from the parser
        // itself.
        EXPECT_NE(parse_script(line).error, "");
    }
}

}  // namespace
}  // namespace zibble
