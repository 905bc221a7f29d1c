#pragma once

#include <string>
#include <string_view>

#include "platform/core/component.h"
#include "platform/sdk_standins/video_ads.h"

namespace zibble {

/// The game's id with the video ads stand-in.
inline constexpr std::string_view kVideoAdsGameId = "4810157";
/// The placement of the rewarded video.
inline constexpr std::string_view kRewardedVideoPlacement = "rewardedVideo";

inline constexpr std::string_view kInterstitialNotReadyText =
    "Interstitial ad not ready at the moment! Please try again later!";
inline constexpr std::string_view kRewardedNotReadyText =
    "Rewarded video is not ready at the moment! Please try again later!";
inline constexpr std::string_view kVideoFailedText = "The ad did not finish due to an error.";

/// Shows a full-screen video on the default placement, or logs that none is ready.
void show_video_interstitial(Component& owner);

/// Drives the video ads in test mode and listens to them: a full-screen video and a rewarded
/// one can be shown; their outcome is only logged (no reward is granted).
class ADSzeltaMANger : public Component, public VideoAdsListener {
  public:
    std::string gameId{kVideoAdsGameId};
    std::string mySurfacingId{kRewardedVideoPlacement};
    bool testMode = true;

    /// Listens first, then initialises.
    void start() override;
    void on_destroy() override;

    void ShowInterstitialAd() { show_video_interstitial(*this); }
    void ShowRewardedVideo();

    void on_video_ready(const std::string& placement) override;
    void on_video_error(const std::string& message) override;
    void on_video_started(const std::string& placement) override;
    void on_video_finished(const std::string& placement, ShowResult result) override;

  private:
    bool listening_ = false;
};

/// Initialises the video ads without test mode and shows a full-screen video on request. It
/// listens to nothing.
class ADSMANAGER3 : public Component {
  public:
    std::string gameId{kVideoAdsGameId};

    void start() override;
    void ShowInterstitialAd() { show_video_interstitial(*this); }
};

}  // namespace zibble
