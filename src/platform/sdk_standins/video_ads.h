#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sdk_standins/overlay_page.h"
#include "platform/sdk_standins/sdk_events.h"

namespace zibble {

class Journal;

/// The placement shown when none is named.
inline constexpr std::string_view kDefaultVideoPlacement = "default";

/// How a shown video ended.
enum class ShowResult { Failed, Skipped, Finished };
/// "failed", "skipped" or "finished", as traces and scripts name them.
std::string_view show_result_name(ShowResult result);
std::optional<ShowResult> show_result_named(std::string_view name);

/// What the video ads stand-in tells its listeners, on the main thread between frames.
class VideoAdsListener {
  public:
    virtual ~VideoAdsListener() = default;
    virtual void on_video_ready(const std::string& placement) = 0;
    virtual void on_video_error(const std::string& message) = 0;
    virtual void on_video_started(const std::string& placement) = 0;
    virtual void on_video_finished(const std::string& placement, ShowResult result) = 0;
};

/// The video ads stand-in: placements (named ad slots) become ready and are shown; it makes no
/// contact with any network. Every call and callback is traced (`video`: op, game, test,
/// placement, result); an op that changes nothing is traced as "OP ignored". The first
/// initialise holds: a later one keeps its game id and test mode. Scripted: the script says
/// when a placement is ready and when a shown video starts and finishes; Simulated: the default
/// placement and "rewardedVideo" are ready a second after initialise, a shown video is a test
/// page that finishes by itself after kSimulatedVideoSeconds and its placement is ready again a
/// second later; NoFill: nothing is ever ready. One video shows at a time: from its show to its
/// finish nothing is ready, and its page covers the game whatever the fill (drawn only when
/// Simulated), taking every touch and key; its close button or the back key skips it. A
/// callback that cannot come then (before initialise, a start or finish of a video not showing,
/// a second start) and a show while a video shows are refused: traced as ignored, with a
/// warning in the log.
class VideoAds : public SdkOverlay {
  public:
    static constexpr double kSimulatedReadySeconds = 1;
    static constexpr double kSimulatedVideoSeconds = 4;
    /// The placements a Simulated initialise makes ready.
    static constexpr std::string_view kSimulatedRewardedPlacement = "rewardedVideo";

    VideoAds(Journal& journal, SdkEvents& events) : journal_(journal), events_(events) {}
    VideoAds(const VideoAds&) = delete;
    VideoAds& operator=(const VideoAds&) = delete;

    void set_fill(AdFill fill) { fill_ = fill; }

    void initialize(const std::string& game_id, bool test_mode = false);
    bool initialized() const { return game_id_.has_value(); }
    const std::string& game_id() const;
    bool test_mode() const { return test_mode_; }

    /// A listener is called until it is removed; removing one that is not there is harmless.
    void add_listener(VideoAdsListener& listener);
    void remove_listener(VideoAdsListener& listener);

    bool is_ready() const { return is_ready(kDefaultVideoPlacement); }
    /// False while a video shows.
    bool is_ready(std::string_view placement) const;
    /// Shows a ready placement (it is not ready again until it reloads); else does nothing.
    void show() { show(kDefaultVideoPlacement); }
    void show(std::string_view placement);

    /// The callbacks as a script raises them, delivered at the next drain; before initialise
    /// they are traced as ignored.
    void ready_for_script(const std::string& placement);
    void error_for_script(const std::string& message);
    void start_for_script(const std::string& placement);
    void finish_for_script(const std::string& placement, ShowResult result);

    /// The placement whose video shows, if any.
    const std::optional<std::string>& showing() const { return showing_; }

    void draw(DrawList& out) const override;
    bool covers_game() const override { return showing_.has_value(); }
    void touch(const TouchEvent& event) override;
    void back() override { skip(); }

  private:
    enum class Callback { Ready, Error, Started, Finished };
    /// What one delivery carries: a placement, or the message of an error.
    struct Delivery {
        Callback callback;
        std::string text;
        ShowResult result = ShowResult::Finished;
    };
    void post(Delivery delivery, double delay = 0);
    void deliver(const Delivery& delivery);
    void call_listeners(const Delivery& delivery);
    /// Why `d` cannot come now, or null when it can.
    const char* refusal(const Delivery& d) const;
    void refuse(std::string_view op, std::string_view why,
                std::optional<std::string_view> placement = std::nullopt,
                std::optional<std::string_view> result = std::nullopt) const;
    /// Ends the show `show`, unless it has ended already.
    void end_show(std::uint64_t show, ShowResult result);
    /// Ends the show under way as skipped, at the next drain.
    void skip();
    void trace(std::string_view op, std::optional<std::string_view> placement = std::nullopt,
               std::optional<std::string_view> result = std::nullopt) const;

    Journal& journal_;
    SdkEvents& events_;
    AdFill fill_ = AdFill::Scripted;
    std::optional<std::string> game_id_;
    bool test_mode_ = false;
    std::vector<VideoAdsListener*> listeners_;
    std::set<std::string, std::less<>> ready_;
    std::optional<std::string> showing_;
    bool started_ = false;           // the video showing has started
    std::uint64_t show_serial_ = 0;  // the show under way, or the last one
    double show_ends_at_ = 0;
    CloseButtonTap close_tap_;
};

}  // namespace zibble
