#pragma once

#include <memory>
#include <string>

#include "platform/core/component.h"
#include "platform/sdk_standins/mobile_ads.h"

namespace zibble {

class Preferences;

/// The game's banner ad unit.
inline constexpr std::string_view kBannerAdUnitId = "zads-pub-4417093825561730/2718281828";
/// The game's full-screen ad unit.
inline constexpr std::string_view kInterstitialAdUnitId = "zads-pub-4417093825561730/3141592653";
/// The preference whose presence means the player's consent to personalised ads.
inline constexpr std::string_view kConsentKey = "Consent";

/// A request for an ad: non-personalised ("npa" = "1") unless the preferences hold the consent
/// key, whatever its value.
AdRequest consented_ad_request(const Preferences& preferences);

/// Keeps a banner at the bottom of the screen: requested once, just before the first frame;
/// destroyed when it closes or with the component.
class Banner : public Component {
  public:
    std::string bannerId;
    std::unique_ptr<BannerView> banner;

    void start() override { RequestBanner(); }
    void on_destroy() override;

    void HandleOnAdLoaded(const AdObject& sender, const AdEventArgs& args);
    void HandleOnAdFailedToLoad(const AdObject& sender, const AdEventArgs& args);
    void HandleOnAdOpened(const AdObject& sender, const AdEventArgs& args);
    void HandleOnAdClosed(const AdObject& sender, const AdEventArgs& args);
    void HandleOnAdLeavingApplication(const AdObject& sender, const AdEventArgs& args);

  private:
    void RequestBanner();
};

/// Prepares one full-screen ad, requested once just before the first frame, and shows it on
/// request once it has loaded; destroyed when it closes or with the component.
class Interstitial : public Component {
  public:
    std::string interstitialId;
    std::unique_ptr<FullScreenAd> interstitial;

    void start() override { RequestInterstitial(); }
    void on_destroy() override;

    /// Shows the ad if it has loaded; else nothing.
    void ShowInterstitial();

    void HandleOnAdLoaded(const AdObject& sender, const AdEventArgs& args);
    void HandleOnAdFailedToLoad(const AdObject& sender, const AdEventArgs& args);
    void HandleOnAdOpened(const AdObject& sender, const AdEventArgs& args);
    void HandleOnAdClosed(const AdObject& sender, const AdEventArgs& args);
    void HandleOnAdLeavingApplication(const AdObject& sender, const AdEventArgs& args);

  private:
    void RequestInterstitial();
};

}  // namespace zibble
