#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/math.h"
#include "platform/sdk_standins/overlay_page.h"
#include "platform/sdk_standins/sdk_events.h"

namespace zibble {

class Journal;
class MobileAds;

/// The fixed publisher prefix of every ad unit id of the mobile ads stand-in.
inline constexpr std::string_view kAdPublisherPrefix = "zads-pub-";

enum class AdKind { Banner, FullScreen };
/// "banner" or "interstitial", as traces and scripts name the kinds.
std::string_view ad_kind_name(AdKind kind);
std::optional<AdKind> ad_kind_named(std::string_view name);

/// The events an ad object raises, in the order they usually come.
enum class AdEventKind { Loaded, FailedToLoad, Opening, Closed };
/// "loaded", "failed", "opened" or "closed", as traces and scripts name them.
std::string_view ad_event_name(AdEventKind event);
std::optional<AdEventKind> ad_event_named(std::string_view name);

struct AdSize {
    int width = 0;
    int height = 0;
    /// The standard banner, in canvas pixels.
    static constexpr AdSize banner() { return {320, 50}; }
    friend bool operator==(const AdSize&, const AdSize&) = default;
};

enum class AdPosition { Top, Bottom };

/// What an ad is loaded with: string extras, in the order they were added.
struct AdRequest {
    std::vector<std::pair<std::string, std::string>> extras;
};

class AdRequestBuilder {
  public:
    AdRequestBuilder& add_extra(std::string key, std::string value);
    AdRequest build() const { return request_; }

  private:
    AdRequest request_;
};

/// What an event tells its handlers besides its sender: why a load failed, else nothing.
struct AdEventArgs {
    std::string message;
};

class AdObject;
using AdHandler = std::function<void(const AdObject& sender, const AdEventArgs& args)>;

/// One event of an ad object: its handlers run in the order they were subscribed.
class AdEvent {
  public:
    void subscribe(AdHandler handler) { handlers_.push_back(std::move(handler)); }
    size_t handler_count() const { return handlers_.size(); }
    void raise(const AdObject& sender, const AdEventArgs& args) const;

  private:
    std::vector<AdHandler> handlers_;
};

/// An ad of the stand-in, owned by whoever created it. Its events come through SdkEvents, on
/// the main thread between frames. After destroy() it takes no events, is never loaded again
/// and a further destroy() is harmless.
class AdObject {
  public:
    AdObject(const AdObject&) = delete;
    AdObject& operator=(const AdObject&) = delete;
    virtual ~AdObject();

    AdEvent loaded;
    AdEvent failed_to_load;
    AdEvent opening;
    AdEvent closed;

    /// Asks for an ad. Scripted: waits for the script; Simulated: loaded a second later;
    /// NoFill: fails at the next drain.
    void load(const AdRequest& request);
    void destroy();

    AdKind kind() const { return kind_; }
    const std::string& unit_id() const { return unit_id_; }
    bool destroyed() const { return destroyed_; }
    /// The extras of the last load; none before one.
    const AdRequest& last_request() const { return request_; }

  protected:
    AdObject(MobileAds& sdk, AdKind kind, std::string unit_id);
    MobileAds& sdk_;
    bool requested_ = false;  // a load was asked for
    bool loaded_ = false;     // set by the loaded event, cleared by a failure or a close
    bool shown_ = false;      // from a show until the close
    bool open_ = false;       // a full-screen page, from the opening event until the close
    bool closing_ = false;    // the page's close is on its way

  private:
    friend class MobileAds;
    AdKind kind_;
    std::string unit_id_;
    std::uint64_t serial_;
    AdRequest request_;
    bool destroyed_ = false;
};

class BannerView : public AdObject {
  public:
    BannerView(MobileAds& sdk, std::string unit_id, AdSize size, AdPosition position);
    AdSize size() const { return size_; }
    AdPosition position() const { return position_; }

  private:
    AdSize size_;
    AdPosition position_;
};

/// An ad that covers the screen when shown, once.
class FullScreenAd : public AdObject {
  public:
    FullScreenAd(MobileAds& sdk, std::string unit_id);
    /// Loaded, not shown yet and not destroyed.
    bool is_loaded() const;
    /// Shows a loaded ad (opening, then closed once the page is closed); else does nothing.
    void show();
};

/// The mobile ads stand-in: makes no contact with any network. Every call is traced (`ad`:
/// kind, op, id, extras); an op that changes nothing is traced as "OP ignored". An event that
/// no ad could raise then (opened before a show, closed twice, any event of a destroyed ad) is
/// refused: traced as ignored, with a warning in the log. A full-screen ad's page covers the
/// game from its opening to its close, whatever the fill (drawn only when Simulated): it takes
/// every touch and key, and its close button or the back key closes it. A loaded banner takes
/// the fingers that go down on it; a tap on it is traced as "tap".
class MobileAds : public SdkOverlay {
  public:
    /// How long a Simulated load takes, in game time.
    static constexpr double kSimulatedLoadSeconds = 1;
    /// The close button of a shown full-screen page, a square of this many canvas pixels.
    static constexpr float kCloseButtonSize = OverlayCloseButton::kSize;

    MobileAds(Journal& journal, SdkEvents& events);
    ~MobileAds() override;
    MobileAds(const MobileAds&) = delete;
    MobileAds& operator=(const MobileAds&) = delete;

    void set_fill(AdFill fill) { fill_ = fill; }
    AdFill fill() const { return fill_; }

    /// Raises `event` on the newest live ad of `kind` at the next drain, as a script asks; with
    /// no such ad then, traced as ignored.
    void raise_for_script(AdKind kind, AdEventKind event);

    /// The ads not destroyed yet, oldest first.
    std::vector<const AdObject*> live_ads() const;

    void draw(DrawList& out) const override;
    bool covers_game() const override { return open_page() != nullptr; }
    bool claims_touch(Vec2 point) const override { return banner_at(point) != nullptr; }
    void touch(const TouchEvent& event) override;
    void back() override { close_page(); }

  private:
    friend class AdObject;
    friend class FullScreenAd;
    void created(AdObject& ad);
    void forget(const AdObject& ad);
    void load(AdObject& ad);
    void show(AdObject& ad);
    void destroy(AdObject& ad);
    /// Raises the event at the next drain, or `delay` seconds after the last one.
    void post_event(std::uint64_t serial, AdKind kind, AdEventKind event, std::string message,
                    double delay = 0);
    void deliver(std::uint64_t serial, AdKind kind, AdEventKind event, const AdEventArgs& args);
    AdObject* live(std::uint64_t serial) const;
    /// Why `event` cannot come for `ad` now, or null when it can.
    static const char* refusal(const AdObject& ad, AdEventKind event);
    void refuse(AdKind kind, std::string_view unit_id, const AdRequest& request,
                std::string_view op, std::string_view why) const;
    /// The full-screen ad whose page is up.
    AdObject* open_page() const;
    /// Asks the open page to close, once.
    void close_page();
    /// The loaded banner under `point`, if any.
    const AdObject* banner_at(Vec2 point) const;
    void trace(AdKind kind, std::string_view unit_id, const AdRequest& request,
               std::string_view op) const;

    Journal& journal_;
    SdkEvents& events_;
    AdFill fill_ = AdFill::Scripted;
    std::vector<AdObject*> ads_;  // oldest first
    std::uint64_t next_serial_ = 1;
    CloseButtonTap close_tap_;
    int banner_finger_ = -1;                 // the finger that went down on a banner, while down
    std::uint64_t banner_under_finger_ = 0;  // that banner's serial
};

}  // namespace zibble
