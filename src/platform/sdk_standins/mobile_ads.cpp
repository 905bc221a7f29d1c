/*
 * Plays the part of an ads SDK for the game. Ad objects register here when constructed, and what
 * they ask for is traced and, where an answer is due, queued in SdkEvents. A queued event carries
 * the ad's serial, not a pointer. On delivery the serial is looked up among the live ads and the
 * event is checked against the ad's state flags, and only then do the flags change and the
 * handlers run. Drawing and touch handling read the same flags. A full-screen ad goes through
 * load, Loaded, show, Opening and Closed, in that order.
 */
#include "platform/sdk_standins/mobile_ads.h"

#include <algorithm>
#include <array>

#include "platform/core/camera.h"
#include "platform/core/input.h"
#include "platform/core/journal.h"
#include "platform/media/graphics.h"
#include "platform/sdk_standins/overlay_page.h"

namespace zibble {

namespace {

constexpr const char* kTestAdLabel = "Test ad";

TraceFields extras_json(const AdRequest& request) {
    TraceFields extras = TraceFields::object();
    for (const auto& [key, value] : request.extras) extras[key] = value;
    return extras;
}

}  // namespace

std::string_view ad_kind_name(AdKind kind) {
    return kind == AdKind::Banner ? "banner" : "interstitial";
}

// Reverses ad_kind_name, so the two must keep the same spellings; an unknown name gives nullopt,
// not a default kind.
std::optional<AdKind> ad_kind_named(std::string_view name) {
    if (name == "banner") return AdKind::Banner;
    if (name == "interstitial") return AdKind::FullScreen;
    return std::nullopt;
}

std::string_view ad_event_name(AdEventKind event) {
    switch (event) {
        case AdEventKind::Loaded:
            return "loaded";
        case AdEventKind::FailedToLoad:
            return "failed";
        case AdEventKind::Opening:
            return "opened";
        case AdEventKind::Closed:
            return "closed";
    }
    // Reached only by a value outside the enumerators, since every named case returns above.
    return "loaded";
}

std::optional<AdEventKind> ad_event_named(std::string_view name) {
    // Compares against ad_event_name, so the spellings live in one place. A new enumerator has to
    // join this list too, or its name will not be found.
    for (AdEventKind event : {AdEventKind::Loaded, AdEventKind::FailedToLoad, AdEventKind::Opening,
                              AdEventKind::Closed})
        if (ad_event_name(event) == name) return event;
    return std::nullopt;
}

AdRequestBuilder& AdRequestBuilder::add_extra(std::string key, std::string value) {
    request_.extras.emplace_back(std::move(key), std::move(value));
    return *this;
}

void AdEvent::raise(const AdObject& sender, const AdEventArgs& args) const {
    // A handler may subscribe more; those wait for the next event.
    std::vector<AdHandler> now = handlers_;
    // Walks the copy because a subscribe from inside a handler can reallocate handlers_ and
    // invalidate iterators into it.
    for (const AdHandler& handler : now) handler(sender, args);
}

AdObject::AdObject(MobileAds& sdk, AdKind kind, std::string unit_id)
    : sdk_(sdk), kind_(kind), unit_id_(std::move(unit_id)), serial_(0) {
    // Runs before the derived part of the ad exists, so created() may use only what AdObject
    // itself holds. It also replaces the placeholder serial 0.
    sdk_.created(*this);
}

AdObject::~AdObject() {
    // Dropped without destroy(): gone all the same, with nothing to report.
    if (!destroyed_) sdk_.forget(*this);
}

void AdObject::load(const AdRequest& request) {
    // Stored before the SDK is called, because the traces read the extras back through
    // last_request(). Even a load ignored on a destroyed ad is traced with its new extras.
    request_ = request;
    sdk_.load(*this);
}

void AdObject::destroy() {
    sdk_.destroy(*this);
}

BannerView::BannerView(MobileAds& sdk, std::string unit_id, AdSize size, AdPosition position)
    : AdObject(sdk, AdKind::Banner, std::move(unit_id)), size_(size), position_(position) {}

FullScreenAd::FullScreenAd(MobileAds& sdk, std::string unit_id)
    : AdObject(sdk, AdKind::FullScreen, std::move(unit_id)) {}

bool FullScreenAd::is_loaded() const {
    return loaded_ && !shown_ && !destroyed();
}

void FullScreenAd::show() {
    sdk_.show(*this);
}

MobileAds::MobileAds(Journal& journal, SdkEvents& events) : journal_(journal), events_(events) {}

MobileAds::~MobileAds() = default;

void MobileAds::created(AdObject& ad) {
    // Counting starts at 1, which keeps 0 free to mean "no ad". Appending keeps ads_ oldest first,
    // and raise_for_script relies on that.
    ad.serial_ = next_serial_++;
    ads_.push_back(&ad);
    trace(ad.kind(), ad.unit_id(), ad.last_request(), "create");
}

void MobileAds::forget(const AdObject& ad) {
    std::erase(ads_, &ad);
}

// Leaves loaded_ alone until an event is delivered, so a banner that is loaded again stays up
// meanwhile. With a Scripted fill nothing is queued; requested_ merely allows a later scripted
// result to be accepted.
void MobileAds::load(AdObject& ad) {
    if (ad.destroyed()) {
        trace(ad.kind(), ad.unit_id(), ad.last_request(), "load ignored");
        return;
    }
    trace(ad.kind(), ad.unit_id(), ad.last_request(), "load");
    ad.requested_ = true;
    if (fill_ == AdFill::Simulated)
        post_event(ad.serial_, ad.kind(), AdEventKind::Loaded, "", kSimulatedLoadSeconds);
    else if (fill_ == AdFill::NoFill)
        post_event(ad.serial_, ad.kind(), AdEventKind::FailedToLoad, "no fill");
}

void MobileAds::show(AdObject& ad) {
    // The cast holds because FullScreenAd::show is the one caller.
    auto& full_screen = static_cast<FullScreenAd&>(ad);
    if (!full_screen.is_loaded()) {
        trace(ad.kind(), ad.unit_id(), ad.last_request(), "show ignored");
        return;
    }
    // Set at once, not when the page opens: a second show() before the Opening event then finds
    // is_loaded() false and is ignored.
    ad.shown_ = true;
    trace(ad.kind(), ad.unit_id(), ad.last_request(), "show");
    // Scripted: the script says when it opens and closes.
    if (fill_ == AdFill::Simulated) post_event(ad.serial_, ad.kind(), AdEventKind::Opening, "");
}

void MobileAds::destroy(AdObject& ad) {
    if (ad.destroyed()) {
        trace(ad.kind(), ad.unit_id(), ad.last_request(), "destroy ignored");
        return;
    }
    // The flag also tells the destructor that the ad has already left ads_. Events still queued
    // for it will find no live ad with its serial.
    ad.destroyed_ = true;
    forget(ad);
    trace(ad.kind(), ad.unit_id(), ad.last_request(), "destroy");
}

void MobileAds::raise_for_script(AdKind kind, AdEventKind event) {
    AdObject* newest = nullptr;
    for (AdObject* ad : ads_)
        if (ad->kind() == kind) newest = ad;
    std::string message = event == AdEventKind::FailedToLoad ? "failed by the script" : "";
    // Serial 0 is no ad's: delivered as ignored.
    post_event(newest ? newest->serial_ : 0, kind, event, std::move(message));
}

void MobileAds::post_event(std::uint64_t serial, AdKind kind, AdEventKind event,
                           std::string message, double delay) {
    // Captures the serial by value, so the ad may be destroyed while the event waits. It also
    // captures this, so the MobileAds must still exist when the queue runs the call.
    auto deliver_it = [this, serial, kind, event, message = std::move(message)] {
        deliver(serial, kind, event, {message});
    };
    if (delay > 0)
        events_.post_after(delay, std::move(deliver_it));
    else
        events_.post(std::move(deliver_it));
}

AdObject* MobileAds::live(std::uint64_t serial) const {
    auto it = std::find_if(ads_.begin(), ads_.end(),
                           [serial](const AdObject* ad) { return ad->serial_ == serial; });
    return it == ads_.end() ? nullptr : *it;
}

void MobileAds::deliver(std::uint64_t serial, AdKind kind, AdEventKind event,
                        const AdEventArgs& args) {
    AdObject* ad = live(serial);
    std::string op(ad_event_name(event));
    if (!ad) {
        refuse(kind, "", AdRequest{}, op, "no such ad is live");
        return;
    }
    // Checked at delivery and not at posting, since the ad's state can change while the event
    // waits.
    if (const char* why = refusal(*ad, event)) {
        refuse(kind, ad->unit_id(), ad->last_request(), op, why);
        return;
    }
    AdEvent* raised = nullptr;
    switch (event) {
        case AdEventKind::Loaded:
            ad->loaded_ = true;
            raised = &ad->loaded;
            break;
        case AdEventKind::FailedToLoad:
            ad->loaded_ = false;
            raised = &ad->failed_to_load;
            break;
        case AdEventKind::Opening:
            // A banner raises its event too but never counts as open, so it cannot cover the game.
            ad->open_ = ad->kind() == AdKind::FullScreen;
            raised = &ad->opening;
            break;
        case AdEventKind::Closed:
            ad->shown_ = false;
            ad->open_ = false;
            ad->closing_ = false;
            ad->loaded_ = false;  // a full-screen ad is shown once
            // Drops a finger still held on the closed page's button, so that its release cannot
            // count on the next page.
            close_tap_.reset();
            raised = &ad->closed;
            break;
    }
    trace(kind, ad->unit_id(), ad->last_request(), op);
    // Handlers come last, with the flags already updated: a handler of loaded can call show()
    // straight away and is_loaded() will be true.
    raised->raise(*ad, args);
}

std::vector<const AdObject*> MobileAds::live_ads() const {
    return {ads_.begin(), ads_.end()};
}

const char* MobileAds::refusal(const AdObject& ad, AdEventKind event) {
    const bool full_screen = ad.kind() == AdKind::FullScreen;
    switch (event) {
        case AdEventKind::Loaded:
        case AdEventKind::FailedToLoad:
            if (!ad.requested_) return "no load was asked for";
            if (ad.shown_) return "it is being shown";
            // A banner may load again and again, but a full-screen ad takes no second result until
            // a close clears loaded_.
            if (full_screen && ad.loaded_) return "it has loaded already";
            return nullptr;
        case AdEventKind::Opening:
            if (!full_screen) return ad.loaded_ ? nullptr : "it has not loaded";
            // Two flags separate the cases: an opening before any show fails here, while a second
            // opening of the same page gets past this and fails on open_.
            if (!ad.shown_) return "it was not shown";
            return ad.open_ ? "it is open already" : nullptr;
        case AdEventKind::Closed:
            if (!full_screen) return ad.loaded_ ? nullptr : "it has not loaded";
            return ad.open_ ? nullptr : "it is not open";
    }
    return nullptr;
}

void MobileAds::refuse(AdKind kind, std::string_view unit_id, const AdRequest& request,
                       std::string_view op, std::string_view why) const {
    trace(kind, unit_id, request, std::string(op) + " ignored");
    journal_.log(LogLevel::Warning, "mobile ads: \"" + std::string(op) + "\" for the " +
                                        std::string(ad_kind_name(kind)) +
                                        " refused: " + std::string(why));
}

AdObject* MobileAds::open_page() const {
    // Looks among live ads only, so destroying an ad takes its page down at once, without a Closed
    // event.
    for (AdObject* ad : ads_)
        if (ad->open_) return ad;
    return nullptr;
}

void MobileAds::close_page() {
    AdObject* page = open_page();
    // The page stays open until the queued Closed is delivered. Without closing_, a second tap or
    // back key in that gap would queue another Closed, which would then be refused with a warning.
    if (!page || page->closing_) return;
    page->closing_ = true;
    post_event(page->serial_, page->kind(), AdEventKind::Closed, "");
}

namespace {

/// Where a banner sits on the canvas: left, top, width, height.
std::array<float, 4> banner_area(const BannerView& banner) {
    auto width = static_cast<float>(banner.size().width);
    auto height = static_cast<float>(banner.size().height);
    // Centred across the canvas: on one 1000 pixels wide, a banner of width 320 would start at 340
    // and end at 660.
    float left = (Camera::kCanvasWidth - width) / 2;
    float top = banner.position() == AdPosition::Top ? 0 : Camera::kCanvasHeight - height;
    return {left, top, width, height};
}

}  // namespace

const AdObject* MobileAds::banner_at(Vec2 point) const {
    // Edges count as inside, and where loaded banners overlap the oldest one is returned.
    for (const AdObject* ad : ads_) {
        if (ad->kind() != AdKind::Banner || !ad->loaded_) continue;
        auto [left, top, width, height] = banner_area(static_cast<const BannerView&>(*ad));
        if (point.x >= left && point.x <= left + width && point.y >= top && point.y <= top + height)
            return ad;
    }
    return nullptr;
}

void MobileAds::draw(DrawList& out) const {
    // Scripted runs draw nothing, so a headless drawing does not change with the script.
    if (fill_ != AdFill::Simulated) return;
    const Color strip{0.95f, 0.95f, 0.85f, 1};
    const Color ink{0.2f, 0.2f, 0.25f, 1};
    for (const AdObject* ad : ads_) {
        if (ad->kind() != AdKind::Banner || !ad->loaded_) continue;
        auto [left, top, width, height] = banner_area(static_cast<const BannerView&>(*ad));
        out.items.push_back(overlay_rectangle(left, top, width, height, strip));
        out.items.push_back(
            overlay_label(kTestAdLabel, {left + width / 2, top + height / 2}, 30, ink));
    }
    if (!open_page()) return;
    out.items.push_back(
        overlay_rectangle(0, 0, Camera::kCanvasWidth, Camera::kCanvasHeight, strip));
    out.items.push_back(overlay_label(
        kTestAdLabel, {Camera::kCanvasWidth / 2, Camera::kCanvasHeight / 2}, 120, ink));
    OverlayCloseButton::draw(out);
}

void MobileAds::touch(const TouchEvent& event) {
    if (open_page()) {
        // An open page swallows the event whether or not it completes a tap, so banners beneath it
        // see nothing.
        if (close_tap_.touch(event)) close_page();
        return;
    }
    // A tap on a banner: the finger goes down on it and comes up on the same one.
    if (event.kind == TouchEvent::Kind::Down) {
        const AdObject* banner = banner_at(event.position);
        // Only one finger is followed: a later finger going down replaces it, and one that lands
        // off the banners ends the earlier tap.
        banner_finger_ = banner ? event.finger : -1;
        banner_under_finger_ = banner ? banner->serial_ : 0;
        return;
    }
    // Moves are ignored, so a finger may slide off the banner and back before it lifts and still
    // make a tap.
    if (event.finger != banner_finger_ || event.kind == TouchEvent::Kind::Move) return;
    banner_finger_ = -1;
    const AdObject* banner = banner_at(event.position);
    // A Cancel ends the tracking above but is no tap. Comparing serials rejects a different banner
    // that took the same place while the finger was down.
    if (event.kind == TouchEvent::Kind::Up && banner && banner->serial_ == banner_under_finger_)
        trace(banner->kind(), banner->unit_id(), banner->last_request(), "tap");
}

void MobileAds::trace(AdKind kind, std::string_view unit_id, const AdRequest& request,
                      std::string_view op) const {
    journal_.trace("ad", {{"kind", ad_kind_name(kind)},
                          {"op", op},
                          {"id", unit_id},
                          {"extras", extras_json(request)}});
}

}  // namespace zibble
