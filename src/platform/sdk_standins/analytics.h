#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/core/compat.h"
#include "platform/sdk_standins/sdk_events.h"

namespace zibble {

class Journal;
class Analytics;

/// How a dependency check ended: the dependencies are there, they are not, or the check itself
/// failed.
enum class DependencyStatus { Available, Unavailable, Faulted };
/// "available", "unavailable" or "faulted", as traces and scripts name them.
std::string_view dependency_status_name(DependencyStatus status);
std::optional<DependencyStatus> dependency_status_named(std::string_view name);

/// A dependency check under way. Copies are the same check. Valid while its stand-in lives.
class DependencyTask {
  public:
    using Callback = std::function<void(DependencyStatus status)>;
    /// Runs `callback` on the stand-in's worker thread when the check completes; for a check
    /// that has completed already, at once there (and returns once it ran). A stand-in without
    /// a worker runs it on the calling thread at those same points.
    void on_completed(Callback callback) const;
    bool completed() const;

  private:
    friend class Analytics;
    struct State;
    DependencyTask(Analytics& sdk, std::shared_ptr<State> state)
        : sdk_(&sdk), state_(std::move(state)) {}
    Analytics* sdk_;
    std::shared_ptr<State> state_;
};

/// The analytics stand-in: sends nothing anywhere. A dependency check completes on a worker
/// thread of its own, where the task's callbacks run; the main thread waits until they have
/// run, so traces come out the same every time. Every call is traced (`analytics`: op, status,
/// value); a trace from the worker goes to the main thread through SdkEvents, since the journal
/// belongs to the main thread. Without a worker (a platform without threads) the callbacks run
/// on the calling thread where it would have waited for them, and their traces still go through
/// SdkEvents: the traces are the same either way. Completing a check: Scripted, when the script
/// says (complete_for_script); Simulated and NoFill, with "available" kSimulatedCheckSeconds later
/// (the no-fill setting quiets ads only: analytics shows nothing).
class Analytics {
  public:
    /// How long a Simulated check takes, in game time.
    static constexpr double kSimulatedCheckSeconds = 0.5;

    /// The thread that constructs the stand-in is its main thread. `worker`: whether callbacks
    /// run on a worker thread or on the calling one.
    Analytics(Journal& journal, SdkEvents& events, bool worker = kThreadsAvailable);
    /// Runs the callbacks handed to the worker so far, then joins it.
    ~Analytics();
    Analytics(const Analytics&) = delete;
    Analytics& operator=(const Analytics&) = delete;

    void set_fill(AdFill fill);

    /// Starts a check; returns its task at once, pending.
    DependencyTask check_and_fix_dependencies();
    /// Recorded and traced; nothing is collected. Any thread.
    void set_collection_enabled(bool enabled);

    /// Completes the oldest pending check with `status` and returns once its callbacks have
    /// run. False (traced as ignored) when no check is pending.
    bool complete_for_script(DependencyStatus status);

    /// The values set_collection_enabled was called with, in order. Any thread.
    std::vector<bool> collection_calls() const;
    /// Checks started and not completed yet.
    int pending_checks() const;

  private:
    friend class DependencyTask;
    void attach(const std::shared_ptr<DependencyTask::State>& state,
                DependencyTask::Callback callback);
    void complete(const std::shared_ptr<DependencyTask::State>& state, DependencyStatus status);
    /// Runs `job` on the worker and waits until it and any job it queued have run (unless
    /// called from a job: then it runs after that one).
    void run_on_worker(std::function<void()> job);
    void work();
    /// Runs queued jobs in order until none is left. `lock` holds mutex_, again on return.
    void run_jobs(std::unique_lock<std::mutex>& lock);
    /// The worker's part done on the calling thread. A callback that throws ends the game here
    /// as it would on a worker.
    void run_jobs_here(std::unique_lock<std::mutex>& lock) noexcept;
    void trace(std::string_view op, std::optional<DependencyStatus> status,
               std::optional<bool> value);

    Journal& journal_;
    SdkEvents& events_;
    const std::thread::id main_thread_;
    const bool use_worker_;
    AdFill fill_ = AdFill::Scripted;

    mutable std::mutex mutex_;                                     // everything below
    std::vector<std::shared_ptr<DependencyTask::State>> pending_;  // oldest first
    std::vector<bool> collection_calls_;
    std::deque<std::function<void()>> jobs_;
    std::uint64_t jobs_queued_ = 0;
    std::uint64_t jobs_done_ = 0;
    bool stopping_ = false;
    std::condition_variable job_queued_;
    std::condition_variable job_done_;
    std::thread worker_;  // started with the first job
};

}  // namespace zibble
