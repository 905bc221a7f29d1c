#include "platform/sdk_standins/analytics.h"

#include <utility>

#include "platform/core/journal.h"

namespace zibble {

namespace {
/// The stand-in whose jobs this thread runs now, if any: its worker, or the calling thread of
/// one without a worker while it runs them.
thread_local const Analytics* worker_of = nullptr;
}  // namespace

struct DependencyTask::State {
    std::optional<DependencyStatus> status;           // set when the check completes
    std::vector<DependencyTask::Callback> callbacks;  // waiting for it
};

std::string_view dependency_status_name(DependencyStatus status) {
    switch (status) {
        case DependencyStatus::Available:
            return "available";
        case DependencyStatus::Unavailable:
            return "unavailable";
        case DependencyStatus::Faulted:
            return "faulted";
    }
    return "faulted";
}

std::optional<DependencyStatus> dependency_status_named(std::string_view name) {
    for (DependencyStatus status :
         {DependencyStatus::Available, DependencyStatus::Unavailable, DependencyStatus::Faulted})
        if (dependency_status_name(status) == name) return status;
    return std::nullopt;
}

void DependencyTask::on_completed(Callback callback) const {
    sdk_->attach(state_, std::move(callback));
}

bool DependencyTask::completed() const {
    std::lock_guard lock(sdk_->mutex_);
    return state_->status.has_value();
}

Analytics::Analytics(Journal& journal, SdkEvents& events, bool worker)
    : journal_(journal),
      events_(events),
      main_thread_(std::this_thread::get_id()),
      use_worker_(worker) {}

Analytics::~Analytics() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    job_queued_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void Analytics::set_fill(AdFill fill) {
    std::lock_guard lock(mutex_);
    fill_ = fill;
}

DependencyTask Analytics::check_and_fix_dependencies() {
    auto state = std::make_shared<DependencyTask::State>();
    AdFill fill;
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(state);
        fill = fill_;
    }
    trace("check", std::nullopt, std::nullopt);
    if (fill != AdFill::Scripted) {
        // The deadline lives in the main thread's queue, so an idle window wakes for it.
        events_.post_after(kSimulatedCheckSeconds,
                           [this, state] { complete(state, DependencyStatus::Available); });
    }
    return DependencyTask(*this, std::move(state));
}

void Analytics::set_collection_enabled(bool enabled) {
    {
        std::lock_guard lock(mutex_);
        collection_calls_.push_back(enabled);
    }
    trace("collection", std::nullopt, enabled);
}

bool Analytics::complete_for_script(DependencyStatus status) {
    std::shared_ptr<DependencyTask::State> oldest;
    {
        std::lock_guard lock(mutex_);
        if (!pending_.empty()) oldest = pending_.front();
    }
    if (!oldest) {
        trace("done ignored", status, std::nullopt);
        return false;
    }
    complete(oldest, status);
    return true;
}

std::vector<bool> Analytics::collection_calls() const {
    std::lock_guard lock(mutex_);
    return collection_calls_;
}

int Analytics::pending_checks() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(pending_.size());
}

void Analytics::attach(const std::shared_ptr<DependencyTask::State>& state,
                       DependencyTask::Callback callback) {
    std::optional<DependencyStatus> status;
    {
        std::lock_guard lock(mutex_);
        status = state->status;
        if (!status) {
            state->callbacks.push_back(std::move(callback));
            return;
        }
    }
    run_on_worker([callback = std::move(callback), status = *status] { callback(status); });
}

void Analytics::complete(const std::shared_ptr<DependencyTask::State>& state,
                         DependencyStatus status) {
    std::vector<DependencyTask::Callback> callbacks;
    {
        std::lock_guard lock(mutex_);
        if (state->status) return;
        state->status = status;
        callbacks.swap(state->callbacks);
        std::erase(pending_, state);
    }
    trace("done", status, std::nullopt);
    run_on_worker([callbacks = std::move(callbacks), status] {
        for (const DependencyTask::Callback& callback : callbacks) callback(status);
    });
}

void Analytics::run_on_worker(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    jobs_.push_back(std::move(job));
    ++jobs_queued_;
    // A callback that attaches to a completed task runs after it, by the same hand.
    if (worker_of == this) return;
    if (!use_worker_) {
        run_jobs_here(lock);
        return;
    }
    if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
    job_queued_.notify_one();
    // Jobs queued by this one too, so their traces are posted before this thread goes on.
    job_done_.wait(lock, [this] { return jobs_done_ == jobs_queued_; });
}

void Analytics::work() {
    worker_of = this;
    std::unique_lock lock(mutex_);
    for (;;) {
        job_queued_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, with nothing left to run
        run_jobs(lock);
    }
}

void Analytics::run_jobs(std::unique_lock<std::mutex>& lock) {
    while (!jobs_.empty()) {
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        job = nullptr;  // its captures go before the main thread hears it is done
        lock.lock();
        ++jobs_done_;
        job_done_.notify_all();
    }
}

void Analytics::run_jobs_here(std::unique_lock<std::mutex>& lock) noexcept {
    const Analytics* outer = std::exchange(worker_of, this);
    run_jobs(lock);
    worker_of = outer;
}

void Analytics::trace(std::string_view op, std::optional<DependencyStatus> status,
                      std::optional<bool> value) {
    TraceFields fields{{"op", op},
                       {"status", status ? TraceFields(dependency_status_name(*status)) : nullptr},
                       {"value", value ? TraceFields(*value) : nullptr}};
    if (std::this_thread::get_id() == main_thread_ && worker_of != this) {
        journal_.trace("analytics", fields);
        return;
    }
    // The journal stamps events with the frame's time, which only the main thread may read.
    // A job's traces wait for the drain even when the main thread runs it, as from the worker.
    events_.post(
        [journal = &journal_, fields = std::move(fields)] { journal->trace("analytics", fields); });
}

}  // namespace zibble
