/*
 * Plays the part of a video ad service by moving placements through ready, showing and finished.
 * Script calls and simulated timers both queue a Delivery in SdkEvents, and deliver() handles it
 * at a drain: it checks the delivery against the current state, updates that state, traces it and
 * then calls the listeners. A show is accepted after initialise and a ready delivery for its
 * placement. Each accepted show gets a serial number, which ties its queued endings to it alone.
 */
#include "platform/sdk_standins/video_ads.h"

#include <algorithm>
#include <cmath>

#include "platform/core/camera.h"
#include "platform/core/journal.h"

namespace zibble {

std::string_view show_result_name(ShowResult result) {
    switch (result) {
        case ShowResult::Failed:
            return "failed";
        case ShowResult::Skipped:
            return "skipped";
        case ShowResult::Finished:
            return "finished";
    }
    return "failed";
}

// Searches through show_result_name, so the spellings live in one place; the match is exact and an
// unknown name gives nullopt.
std::optional<ShowResult> show_result_named(std::string_view name) {
    for (ShowResult result : {ShowResult::Failed, ShowResult::Skipped, ShowResult::Finished})
        if (show_result_name(result) == name) return result;
    return std::nullopt;
}

void VideoAds::initialize(const std::string& game_id, bool test_mode) {
    // A held game id doubles as the initialised flag, even when the id is empty.
    if (game_id_) {
        trace("initialize ignored");
        return;
    }
    game_id_ = game_id;
    test_mode_ = test_mode;
    trace("initialize");
    // The fill is read at this moment; a later set_fill(Simulated) does not post these first loads
    // by itself.
    if (fill_ != AdFill::Simulated) return;
    for (std::string_view placement : {kDefaultVideoPlacement, kSimulatedRewardedPlacement})
        post({Callback::Ready, std::string(placement)}, kSimulatedReadySeconds);
}

const std::string& VideoAds::game_id() const {
    // Static, so the returned reference stays valid before initialise too.
    static const std::string none;
    return game_id_ ? *game_id_ : none;
}

void VideoAds::add_listener(VideoAdsListener& listener) {
    // A listener added twice is kept once and so hears each delivery once.
    if (std::find(listeners_.begin(), listeners_.end(), &listener) == listeners_.end())
        listeners_.push_back(&listener);
    trace("add listener");
}

void VideoAds::remove_listener(VideoAdsListener& listener) {
    std::erase(listeners_, &listener);
    trace("remove listener");
}

bool VideoAds::is_ready(std::string_view placement) const {
    // Other placements stay in ready_ during a show and are just hidden. With "rewardedVideo"
    // loaded while "default" plays, this is false until the finish, then true again without a
    // reload.
    return !showing_ && ready_.find(placement) != ready_.end();
}

void VideoAds::show(std::string_view placement) {
    if (showing_) {
        refuse("show", "a video shows already", placement);
        return;
    }
    auto it = ready_.find(placement);
    if (it == ready_.end()) {
        trace("show ignored", placement);
        return;
    }
    ready_.erase(it);
    trace("show", placement);
    showing_ = std::string(placement);
    started_ = false;
    // Queued endings carry this number. Say show 1 starts at 10 and is due to end at 14, but is
    // skipped at 11; its placement reloads at 12 and show 2 starts. The timer at 14 still carries
    // 1, finds 2, and leaves the new show alone.
    const std::uint64_t show = ++show_serial_;
    close_tap_.reset();
    // Scripted: the script says when it starts and how it ends.
    if (fill_ != AdFill::Simulated) return;
    // Measured from the last drain: a show at 10 ends at 14, with wake-ups at 11, 12 and 13. The
    // start below is posted without a time, so it is delivered before the finish even if one late
    // drain runs both.
    show_ends_at_ = events_.now() + kSimulatedVideoSeconds;
    post({Callback::Started, *showing_});
    events_.post_at(show_ends_at_, [this, show] { end_show(show, ShowResult::Finished); });
    // The countdown changes once a second; an idle window wakes to draw it.
    for (int second = 1; second < kSimulatedVideoSeconds; ++second)
        events_.post_at(show_ends_at_ - second, [] {});
}

void VideoAds::ready_for_script(const std::string& placement) {
    post({Callback::Ready, placement});
}

void VideoAds::error_for_script(const std::string& message) {
    post({Callback::Error, message});
}

void VideoAds::start_for_script(const std::string& placement) {
    post({Callback::Started, placement});
}

void VideoAds::finish_for_script(const std::string& placement, ShowResult result) {
    post({Callback::Finished, placement, result});
}

void VideoAds::post(Delivery delivery, double delay) {
    // The closure owns its delivery but holds a bare `this`, so the object must outlive the queued
    // callback or the queue must be cleared first.
    auto deliver_it = [this, delivery = std::move(delivery)] { deliver(delivery); };
    // Without a delay the delivery is due at the next drain, ahead of the timed ones.
    if (delay > 0)
        events_.post_after(delay, std::move(deliver_it));
    else
        events_.post(std::move(deliver_it));
}

void VideoAds::deliver(const Delivery& d) {
    // Indexed by the value of Callback, so the names must keep the order of that enum.
    static constexpr std::string_view kOps[] = {"ready", "error", "start", "finish"};
    std::string op(kOps[static_cast<int>(d.callback)]);
    const bool error = d.callback == Callback::Error;
    std::optional<std::string_view> placement;
    // An error's text is a message, not a placement, so it is traced in the result field instead.
    if (!error) placement = d.text;
    std::optional<std::string_view> result;
    if (error) result = d.text;
    if (d.callback == Callback::Finished) result = show_result_name(d.result);
    // Judged on delivery, not on posting: a start queued by a script in the same frame as its show
    // is accepted if the show came before the drain.
    if (const char* why = refusal(d)) {
        refuse(op, why, placement, result);
        return;
    }
    if (d.callback == Callback::Ready) ready_.insert(d.text);
    if (d.callback == Callback::Started) started_ = true;
    if (d.callback == Callback::Finished) {
        // Cleared before the listeners are called, so on_video_finished may show another ready
        // placement at once.
        showing_.reset();
        close_tap_.reset();
    }
    trace(op, placement, result);
    call_listeners(d);
}

const char* VideoAds::refusal(const Delivery& d) const {
    if (!game_id_) return "the stand-in is not initialised";
    // An empty optional equals no string, so this is false whenever nothing shows.
    const bool shown = showing_ == d.text;
    switch (d.callback) {
        case Callback::Ready:
        case Callback::Error:
            return nullptr;
        case Callback::Started:
            if (!shown) return "that placement is not showing";
            return started_ ? "it has started already" : nullptr;
        case Callback::Finished:
            // A finish needs no start before it, so a script may end a show that has not begun
            // playing.
            return shown ? nullptr : "that placement is not showing";
    }
    return nullptr;
}

void VideoAds::refuse(std::string_view op, std::string_view why,
                      std::optional<std::string_view> placement,
                      std::optional<std::string_view> result) const {
    trace(std::string(op) + " ignored", placement, result);
    std::string what = "video ads: \"" + std::string(op) + "\"";
    if (placement) what += " of \"" + std::string(*placement) + "\"";
    journal_.log(LogLevel::Warning, what + " refused: " + std::string(why));
}

void VideoAds::call_listeners(const Delivery& d) {
    // A listener may remove another (or itself): one removed on the way is not called.
    const std::vector<VideoAdsListener*> now = listeners_;
    // Walking a copy keeps the loop valid when a listener adds or removes others; one added on the
    // way first hears the next delivery.
    for (VideoAdsListener* listener : now) {
        // Compares the pointer before using it, so a listener that was removed and then destroyed
        // is not touched.
        if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) continue;
        switch (d.callback) {
            case Callback::Ready:
                listener->on_video_ready(d.text);
                break;
            case Callback::Error:
                listener->on_video_error(d.text);
                break;
            case Callback::Started:
                listener->on_video_started(d.text);
                break;
            case Callback::Finished:
                listener->on_video_finished(d.text, d.result);
                break;
        }
    }
}

void VideoAds::end_show(std::uint64_t show, ShowResult result) {
    // Also covers two skips queued before one drain: the first ends the show, and the second finds
    // nothing showing or a newer serial.
    if (!showing_ || show != show_serial_) return;  // ended already (closed early)
    // A copy, because deliver() resets showing_ and the reload still needs the name.
    const std::string placement = *showing_;
    deliver({Callback::Finished, placement, result});
    // The next one loads.
    if (fill_ == AdFill::Simulated) post({Callback::Ready, placement}, kSimulatedReadySeconds);
}

void VideoAds::skip() {
    if (!showing_) return;
    const std::uint64_t show = show_serial_;
    // Queued rather than ended here, so listeners hear the finish from a drain and not from inside
    // touch() or back().
    events_.post([this, show] { end_show(show, ShowResult::Skipped); });
}

void VideoAds::draw(DrawList& out) const {
    // Scripted runs draw nothing, so a headless drawing does not change with the script.
    if (!showing_ || fill_ != AdFill::Simulated) return;
    const Color page{0.15f, 0.2f, 0.3f, 1};
    const Color ink{1, 1, 1, 1};
    out.items.push_back(overlay_rectangle(0, 0, Camera::kCanvasWidth, Camera::kCanvasHeight, page));
    const float middle = Camera::kCanvasWidth / 2;
    out.items.push_back(
        overlay_label("Test video", {middle, Camera::kCanvasHeight / 2 - 80}, 120, ink));
    // Rounds up, so 2.5 seconds left reads 3. The small subtraction keeps a rounding error just
    // above 3 from reading 4, and the floor of 0 covers a frame past the end.
    double left = std::max(0.0, std::ceil(show_ends_at_ - events_.now() - 1e-9));
    out.items.push_back(overlay_label(std::to_string(static_cast<int>(left)),
                                      {middle, Camera::kCanvasHeight / 2 + 120}, 100, ink));
    OverlayCloseButton::draw(out);
}

void VideoAds::touch(const TouchEvent& event) {
    if (showing_ && close_tap_.touch(event)) skip();
}

void VideoAds::trace(std::string_view op, std::optional<std::string_view> placement,
                     std::optional<std::string_view> result) const {
    auto text_or_null = [](std::optional<std::string_view> text) {
        return text ? TraceFields(*text) : TraceFields(nullptr);
    };
    // Missing values are written as null, so the fields are the same in each trace; before
    // initialise the test mode is null rather than a misleading false.
    journal_.trace("video", {{"op", op},
                             {"game", game_id_ ? TraceFields(*game_id_) : TraceFields(nullptr)},
                             {"test", game_id_ ? TraceFields(test_mode_) : TraceFields(nullptr)},
                             {"placement", text_or_null(placement)},
                             {"result", text_or_null(result)}});
}

}  // namespace zibble
