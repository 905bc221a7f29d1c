#include "platform/sdk_standins/ad_stand_ins.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/input.h"

namespace zibble {

// After the services, as before the stand-ins were a system of their own.
ZIBBLE_ENGINE_SYSTEM(AdStandIns, 45) {
    return std::make_unique<AdStandIns>(engine);
}

AdStandIns::AdStandIns(Journal& journal)
    : mobile_ads_(journal, sdk_events_),
      video_ads_(journal, sdk_events_),
      analytics_(journal, sdk_events_),
      overlays_{&mobile_ads_, &video_ads_} {}

void AdStandIns::set_ad_fill(AdFill fill) {
    ad_fill_ = fill;
    mobile_ads_.set_fill(fill);
    video_ads_.set_fill(fill);
    analytics_.set_fill(fill);
}

void AdStandIns::deliver_events(double now, Input& input) {
    // Drained first, so the input is divided by what the overlays show after these callbacks.
    sdk_events_.drain(now);
    divert_input(input);
}

void AdStandIns::draw_overlays(DrawList& out) const {
    for (const SdkOverlay* overlay : overlays_) overlay->draw(out);
}

void AdStandIns::divert_input(Input& input) {
    // The last drawn is on top.
    SdkOverlay* page = nullptr;
    // Read from the end: if both overlays cover the game, the video page gets the input.
    for (auto it = overlays_.rbegin(); it != overlays_.rend() && !page; ++it)
        if ((*it)->covers_game()) page = *it;
    if (page) {
        input.cancel_game_fingers();
        // Every key is diverted while a page is up, but only Back does anything.
        input.divert_keys([page](Key key) {
            if (key == Key::Back) page->back();
        });
    }
    input.divert_fingers(
        [this, page](const TouchEvent& down) {
            return page || std::any_of(overlays_.begin(), overlays_.end(),
                                       [&down](const SdkOverlay* overlay) {
                                           return overlay->claims_touch(down.position);
                                       });
        },
        [this, page](const TouchEvent& event) {
            if (page) return page->touch(event);
            // Without a covering page, each overlay gets the event and must tell for itself
            // whether it is concerned.
            for (SdkOverlay* overlay : overlays_) overlay->touch(event);
        });
}

}  // namespace zibble
