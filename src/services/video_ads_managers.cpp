/*
 * Starts the video ads for two components and shows videos on request. Both reach VideoAds through
 * their engine and keep no pointer to it. Each show is preceded by a readiness check; when nothing
 * is ready, a line is logged and the request is dropped.
 */
#include "services/video_ads_managers.h"

#include "platform/core/engine.h"
#include "platform/device/services.h"
#include "platform/scene/registry.h"
#include "platform/sdk_standins/ad_stand_ins.h"

namespace zibble {

namespace {
VideoAds& video_ads(Component& owner) {
    return owner.engine().system<AdStandIns>().video_ads();
}
}  // namespace

void show_video_interstitial(Component& owner) {
    VideoAds& ads = video_ads(owner);
    if (ads.is_ready())
        ads.show();
    else
        owner.engine().log(LogLevel::Info, kInterstitialNotReadyText);
}

void ADSzeltaMANger::start() {
    // Added before initialize(), so that events raised while initialising already reach this
    // listener.
    video_ads(*this).add_listener(*this);
    listening_ = true;
    video_ads(*this).initialize(gameId, testMode);
}

void ADSzeltaMANger::on_destroy() {
    // One destroyed before its first frame never listened.
    if (listening_) video_ads(*this).remove_listener(*this);
    // Cleared so that a second call does not remove the listener again.
    listening_ = false;
}

void ADSzeltaMANger::ShowRewardedVideo() {
    VideoAds& ads = video_ads(*this);
    // Asks about the very placement it shows; the check without a placement, as in
    // show_video_interstitial, would not answer for this one.
    if (ads.is_ready(mySurfacingId))
        ads.show(mySurfacingId);
    else
        engine().log(LogLevel::Info, kRewardedNotReadyText);
}

// Nothing to do: readiness is asked for at the moment of showing.
void ADSzeltaMANger::on_video_ready(const std::string&) {}
void ADSzeltaMANger::on_video_error(const std::string&) {}
void ADSzeltaMANger::on_video_started(const std::string&) {}

void ADSzeltaMANger::on_video_finished(const std::string&, ShowResult result) {
    // Skipped and finished alike change nothing: no reward is granted.
    if (result == ShowResult::Failed) engine().log(LogLevel::Warning, kVideoFailedText);
}

void ADSMANAGER3::start() {
    video_ads(*this).initialize(gameId);
}

ZIBBLE_COMPONENT(ADSzeltaMANger) {
    return TypeBuilder<ADSzeltaMANger>("ADSzeltaMANger")
        .op("ShowInterstitialAd", &ADSzeltaMANger::ShowInterstitialAd)
        .op("ShowRewardedVideo", &ADSzeltaMANger::ShowRewardedVideo);
}

ZIBBLE_COMPONENT(ADSMANAGER3) {
    return TypeBuilder<ADSMANAGER3>("ADSMANAGER3")
        .op("ShowInterstitialAd", &ADSMANAGER3::ShowInterstitialAd);
}

}  // namespace zibble
