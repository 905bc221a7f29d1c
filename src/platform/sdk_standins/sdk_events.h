#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/core/math.h"

namespace zibble {

struct DrawList;
struct TouchEvent;

/// How the ad and analytics stand-ins behave (Services::set_ad_fill; Scripted until set).
enum class AdFill {
    Scripted,   // nothing happens by itself: script commands drive the stand-ins (headless)
    Simulated,  // loads succeed about a second of game time later, shows end by themselves
    NoFill,     // loads fail, nothing is ever ready: a game without any ad
};

/// How the stand-ins fill in front of a player (a window): no ad at all, unless test ads were
/// asked for and nothing (a flag, a setting) refuses them; then test ads that load and show
/// by themselves.
AdFill player_ad_fill(bool test_ads_asked, bool refused);

/// Hands the stand-ins' callbacks to the main thread, which runs them between frames (the
/// engine drains the queue first thing in a frame, before any component runs). Callbacks may
/// be posted from any thread; the queue is locked, the callbacks run unlocked.
class SdkEvents {
  public:
    using Callback = std::function<void()>;

    /// Runs `callback` at the next drain.
    void post(Callback callback);
    /// Runs `callback` at the first drain at or after game time `time`.
    void post_at(double time, Callback callback);
    /// Runs `callback` at the first drain `seconds` of game time after the last drain.
    void post_after(double seconds, Callback callback) {
        post_at(now() + seconds, std::move(callback));
    }
    /// The game time of the last drain (the frame running now, during one); 0 before any.
    double now() const;
    /// Runs every callback due at game time `now`: earlier deadlines first, the same deadline
    /// in posting order. Callbacks posted meanwhile wait for the next drain. Main thread only.
    /// Returns how many ran.
    int drain(double now);
    /// The game time of the earliest callback waiting: -infinity when one waits for the next
    /// drain, infinity when none waits.
    double next_deadline() const;
    /// Drops every waiting callback (nothing may run them any more).
    void clear();

  private:
    struct Entry {
        double time;
        std::uint64_t order;
        Callback callback;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::uint64_t next_order_ = 0;
    double now_ = 0;
};

/// What the stand-ins put above the game: a banner, a test ad page. The engine draws it after
/// everything else. A page that covers the game takes every touch and key until it closes; a
/// banner takes the fingers that go down on it.
class SdkOverlay {
  public:
    virtual ~SdkOverlay() = default;
    /// Adds the overlay's items to `out`, on top of everything drawn so far.
    virtual void draw(DrawList& out) const = 0;
    /// Whether a page covers the game now.
    virtual bool covers_game() const { return false; }
    /// Whether a finger going down at `point` (canvas pixels) lands on the overlay.
    virtual bool claims_touch(Vec2 /*point*/) const { return false; }
    /// A touch event of a finger the overlay took (canvas pixels).
    virtual void touch(const TouchEvent& /*event*/) {}
    /// The back key, pressed while the page covers the game.
    virtual void back() {}
};

/// Overlay items draw on this layer, above every sprite and widget.
inline constexpr int kSdkOverlayLayer = std::numeric_limits<int>::max();

}  // namespace zibble
