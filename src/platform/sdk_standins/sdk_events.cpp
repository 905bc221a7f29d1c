/*
 * Keeps callbacks in one mutex-guarded list, each with a due time and a posting number. Posting
 * adds an entry under the lock; drain moves the due entries out, unlocks, and then runs them in
 * order, so a running callback may post again without deadlock.
 */
#include "platform/sdk_standins/sdk_events.h"

#include <algorithm>
#include <utility>

namespace zibble {

AdFill player_ad_fill(bool test_ads_asked, bool refused) {
    return test_ads_asked && !refused ? AdFill::Simulated : AdFill::NoFill;
}

namespace {
constexpr double kTimeTolerance = 1e-9;
}  // namespace

double SdkEvents::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void SdkEvents::post(Callback callback) {
    // Minus infinity sorts ahead of any finite deadline, so plain posts run before timed ones in
    // the same drain.
    post_at(-std::numeric_limits<double>::infinity(), std::move(callback));
}

void SdkEvents::post_at(double time, Callback callback) {
    std::lock_guard lock(mutex_);
    entries_.push_back({time, next_order_++, std::move(callback)});
}

int SdkEvents::drain(double now) {
    std::vector<Entry> due;
    {
        std::lock_guard lock(mutex_);
        // Set before the callbacks run, so a post_after made inside one counts from this drain.
        now_ = now;
        auto not_due =
            std::stable_partition(entries_.begin(), entries_.end(), [now](const Entry& e) {
                // Summed frame times that should reach a
                // deadline exactly do.
                return e.time <= now + kTimeTolerance;
            });
        due.assign(std::make_move_iterator(entries_.begin()), std::make_move_iterator(not_due));
        entries_.erase(entries_.begin(), not_due);
    }
    std::sort(due.begin(), due.end(), [](const Entry& a, const Entry& b) {
        return a.time != b.time ? a.time < b.time : a.order < b.order;
    });
    // The entries are already out of the queue here: a clear() made by one callback does not stop
    // the later ones.
    for (Entry& entry : due) entry.callback();
    return static_cast<int>(due.size());
}

double SdkEvents::next_deadline() const {
    std::lock_guard lock(mutex_);
    double earliest = std::numeric_limits<double>::infinity();
    for (const Entry& entry : entries_) earliest = std::min(earliest, entry.time);
    return earliest;
}

void SdkEvents::clear() {
    std::vector<Entry> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(entries_);
    }
    // Destroyed unlocked: a callback's captures may post on the way out.
}

}  // namespace zibble
