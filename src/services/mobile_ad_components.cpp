/*
 * Creates an ad when its component starts, connects the component's handlers to it and loads it
 * with a request that depends on the player's consent. The component owns the ad object; destroy()
 * is called on it when the ad closes and again when the component goes. The banner needs no
 * further call, while the full-screen ad waits for ShowInterstitial().
 */
#include "services/mobile_ad_components.h"

#include "platform/core/engine.h"
#include "platform/device/services.h"
#include "platform/scene/registry.h"
#include "platform/sdk_standins/ad_stand_ins.h"

namespace zibble {

namespace {

/// Subscribes `Owner`'s handlers to the ad's events; they reach the component only while it
/// exists. Leaving the application is no event of the ad, so it stays unsubscribed.
template <class Owner>
void subscribe_handlers(Owner& owner, AdObject& ad) {
    // Turns a handler into a subscriber. Each subscriber holds its own copy of the ComponentRef,
    // as a plain reference to the owner would dangle once the component is gone.
    auto to = [self = ComponentRef<Owner>(&owner)](
                  void (Owner::*handler)(const AdObject&, const AdEventArgs&)) {
        return [self, handler](const AdObject& sender, const AdEventArgs& args) {
            if (self) (self.get()->*handler)(sender, args);
        };
    };
    ad.loaded.subscribe(to(&Owner::HandleOnAdLoaded));
    ad.failed_to_load.subscribe(to(&Owner::HandleOnAdFailedToLoad));
    ad.opening.subscribe(to(&Owner::HandleOnAdOpened));
    ad.closed.subscribe(to(&Owner::HandleOnAdClosed));
}

}  // namespace

AdRequest consented_ad_request(const Preferences& preferences) {
    AdRequestBuilder builder;
    // Read when the request is built, so consent stored later does not alter an ad already
    // requested.
    if (!preferences.has_key(kConsentKey)) builder.add_extra("npa", "1");
    return builder.build();
}

void Banner::RequestBanner() {
    bannerId = kBannerAdUnitId;
    banner = std::make_unique<BannerView>(engine().system<AdStandIns>().mobile_ads(), bannerId,
                                          AdSize::banner(), AdPosition::Bottom);
    // Subscribed before load(), so that no event of the loading is missed.
    subscribe_handlers(*this, *banner);
    banner->load(consented_ad_request(engine().system<Services>().preferences()));
}

void Banner::on_destroy() {
    // After a close the banner is destroyed already; the SDK takes a second destroy calmly.
    if (banner) banner->destroy();
}

// Empty, but needed: subscribe_handlers names this handler for every owner.
void Banner::HandleOnAdLoaded(const AdObject&, const AdEventArgs&) {}
void Banner::HandleOnAdFailedToLoad(const AdObject&, const AdEventArgs&) {}
void Banner::HandleOnAdOpened(const AdObject&, const AdEventArgs&) {}
void Banner::HandleOnAdClosed(const AdObject&, const AdEventArgs&) {
    // Only destroy() is called and the pointer is kept: the event being handled belongs to this
    // object, and a reset would free it during the callback.
    banner->destroy();
}
void Banner::HandleOnAdLeavingApplication(const AdObject&, const AdEventArgs&) {}

void Interstitial::RequestInterstitial() {
    interstitialId = kInterstitialAdUnitId;
    interstitial =
        std::make_unique<FullScreenAd>(engine().system<AdStandIns>().mobile_ads(), interstitialId);
    subscribe_handlers(*this, *interstitial);
    interstitial->load(consented_ad_request(engine().system<Services>().preferences()));
}

void Interstitial::on_destroy() {
    // Null when the component is destroyed before start() made the ad.
    if (interstitial) interstitial->destroy();
}

void Interstitial::ShowInterstitial() {
    // A call that comes too early is dropped, not remembered; the caller has to ask again once the
    // ad has loaded.
    if (interstitial && interstitial->is_loaded()) interstitial->show();
}

void Interstitial::HandleOnAdLoaded(const AdObject&, const AdEventArgs&) {}
void Interstitial::HandleOnAdFailedToLoad(const AdObject&, const AdEventArgs&) {}
void Interstitial::HandleOnAdOpened(const AdObject&, const AdEventArgs&) {}
void Interstitial::HandleOnAdClosed(const AdObject&, const AdEventArgs&) {
    interstitial->destroy();
}
void Interstitial::HandleOnAdLeavingApplication(const AdObject&, const AdEventArgs&) {}

ZIBBLE_COMPONENT(Banner) {
    return TypeBuilder<Banner>("Banner");
}

ZIBBLE_COMPONENT(Interstitial) {
    return TypeBuilder<Interstitial>("Interstitial")
        .op("ShowInterstitial", &Interstitial::ShowInterstitial);
}

}  // namespace zibble
