#pragma once

#include <vector>

#include "platform/core/engine_system.h"
#include "platform/media/graphics.h"
#include "platform/sdk_standins/analytics.h"
#include "platform/sdk_standins/mobile_ads.h"
#include "platform/sdk_standins/sdk_events.h"
#include "platform/sdk_standins/video_ads.h"

namespace zibble {

class Input;
class Journal;

/// The ad and analytics stand-ins and the queue that hands their callbacks to the frame. As an
/// engine system it runs the callbacks that are due first thing in a frame, gives their pages the
/// input that is theirs, and draws the pages above the game.
class AdStandIns : public EngineSystem, public DrawnAbove {
  public:
    explicit AdStandIns(Journal& journal);

    /// The stand-ins' way to the main thread; deliver_events drains it.
    SdkEvents& sdk_events() { return sdk_events_; }
    MobileAds& mobile_ads() { return mobile_ads_; }
    VideoAds& video_ads() { return video_ads_; }
    Analytics& analytics() { return analytics_; }
    /// How the stand-ins behave: AdFill::Scripted (the script drives them) until set; a run
    /// mode sets it (a window's: player_ad_fill).
    AdFill ad_fill() const { return ad_fill_; }
    void set_ad_fill(AdFill fill);
    /// Adds what the stand-ins show above the game (test ad pages) to `out`.
    void draw_overlays(DrawList& out) const;
    /// Takes from `input`, before the game sees it, what belongs to the stand-ins: every touch
    /// and key while a page covers the game (the back key closes it), else the fingers that go
    /// down on a banner.
    void divert_input(Input& input);

    /// Runs the callbacks due by `now`, then divert_input().
    void deliver_events(double now, Input& input) override;
    /// When the next callback is due.
    double next_due() const override { return sdk_events_.next_deadline(); }
    /// draw_overlays().
    void draw_above(DrawList& out) const override { draw_overlays(out); }

  private:
    AdFill ad_fill_ = AdFill::Scripted;
    // Before the stand-ins, which post to it.
    SdkEvents sdk_events_;
    MobileAds mobile_ads_;
    VideoAds video_ads_;
    // Its worker thread is joined with it, before the queue it posts to goes.
    Analytics analytics_;
    /// The stand-ins that show pages, in drawing order.
    std::vector<SdkOverlay*> overlays_;
};

}  // namespace zibble
