// The ad and analytics stand-ins: the input is a run of calls, read a byte at a time. The game's
// side (ad objects, the video and analytics calls, the scene's ad components) and the script's
// side (the events and callbacks it raises) interleave with frames and taps on the test pages,
// in any order and under any fill. Nothing may crash, every trace line must write as JSON, and
// the stand-ins must keep what their headers promise.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/trace_writer.h"
#include "fuzz_support.h"
#include "platform/core/engine.h"
#include "platform/device/services.h"
#include "platform/media/graphics.h"
#include "platform/scene/json_file.h"
#include "platform/scene/registry.h"
#include "platform/sdk_standins/ad_stand_ins.h"

using namespace zibble;

namespace {

/// Hands out the input's bytes; past the end, zeros.
class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
    int below(int n) { return next() % n; }
    bool flag() { return next() & 1; }
    /// A short UTF-8 text: the names the game uses, or characters the trace must escape.
    std::string text() {
        static const char* const kWords[] = {"default", "rewardedVideo", "",     "zads-pub-1",
                                             "ca-app",  "key",           "value"};
        if (int pick = below(10); pick < 7) return kWords[pick];
        std::string out;
        for (int n = below(12); n > 0; --n) {
            std::uint8_t c = next();
            if (c < 0x80)
                out += static_cast<char>(c);  // control characters, quotes and backslashes too
            else
                out += c & 1 ? "\xc3\xa9" : "\xe2\x82\xac";  // two and three byte sequences
        }
        return out;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

/// Writes every event as a JSON line and checks that it reads back.
class CheckedTrace : public Trace {
  public:
    void record(double time, std::uint64_t frame, std::string_view event,
                const TraceFields& fields) override {
        std::ostringstream out;
        TraceWriter(out).record(time, frame, event, fields);
        fuzzing::require(nlohmann::json::accept(out.str()), "every trace line is JSON");
    }
};

/// A listener of the game's own kind, that checks what it is told.
class CheckingListener : public VideoAdsListener {
  public:
    void on_video_ready(const std::string& placement) override { check(placement); }
    void on_video_error(const std::string& message) override { check(message); }
    void on_video_started(const std::string& placement) override { check(placement); }
    void on_video_finished(const std::string& placement, ShowResult) override { check(placement); }

  private:
    static void check(const std::string& text) {
        fuzzing::require(is_valid_utf8(text), "callbacks carry UTF-8");
    }
};

constexpr const char* kScene = R"({"name": "ads", "objects": [
    {"name": "banner", "components": [{"type": "Banner"}]},
    {"name": "full screen", "components": [{"type": "Interstitial"}]},
    {"name": "video", "components": [{"type": "ADSzeltaMANger"}]},
    {"name": "video 3", "components": [{"type": "ADSMANAGER3"}]},
    {"name": "analytics", "components": [{"type": "direbase"}]}]})";

/// The scene's ad components and the operations they offer, as a script's `call` reaches them.
void call_component(Engine& engine, Bytes& in) {
    static const char* const kCalls[][2] = {{"Interstitial", "ShowInterstitial"},
                                            {"ADSzeltaMANger", "ShowInterstitialAd"},
                                            {"ADSzeltaMANger", "ShowRewardedVideo"},
                                            {"ADSMANAGER3", "ShowInterstitialAd"}};
    const auto& call = kCalls[in.below(4)];
    const ComponentType* type = component_registry().find(call[0]);
    fuzzing::require(type != nullptr, "the ad components are registered");
    auto op = type->operations.find(call[1]);
    fuzzing::require(op != type->operations.end(), "the ad operations are registered");
    if (Component* target = find_first_active(engine, *type)) op->second.call(*target, {});
}

void destroy_object(Engine& engine, Bytes& in) {
    static const char* const kNames[] = {"banner", "full screen", "video", "video 3", "analytics"};
    if (SceneObject* object = engine.find_active(kNames[in.below(5)])) engine.destroy(object);
}

/// What the owner of ad objects sees: the stand-in lists exactly the ones not destroyed.
void check_ads(const MobileAds& ads, const std::vector<std::unique_ptr<AdObject>>& owned) {
    for (const AdObject* ad : ads.live_ads())
        fuzzing::require(!ad->destroyed(), "a destroyed ad is not live");
    for (const auto& ad : owned) {
        bool listed = false;
        for (const AdObject* live : ads.live_ads()) listed = listed || live == ad.get();
        fuzzing::require(listed != ad->destroyed(), "an ad not destroyed is live");
        if (auto* full = dynamic_cast<const FullScreenAd*>(ad.get()); full && full->destroyed())
            fuzzing::require(!full->is_loaded(), "a destroyed ad is not loaded");
    }
}

AdObject* pick(std::vector<std::unique_ptr<AdObject>>& owned, Bytes& in) {
    return owned.empty() ? nullptr : owned[in.below(static_cast<int>(owned.size()))].get();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::silence_logs();
    std::string scene(kScene);
    fuzzing::write_input("scenes/fuzz-ads.json", reinterpret_cast<const std::uint8_t*>(kScene),
                         scene.size());
    return 0;
}

// One branch per kind of call; each is a line or two.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    EngineConfig config;
    config.asset_root = fuzzing::asset_folder().string();
    config.seed = 1;
    CheckedTrace trace;
    std::vector<std::unique_ptr<AdObject>> owned;
    CheckingListener listener;
    std::vector<DependencyTask> tasks;
    std::atomic<int> completions = 0;  // the worker runs the callbacks, up to the engine's end
    {
        Engine engine(config);
        engine.set_trace(&trace);
        AdStandIns& stand_ins = engine.system<AdStandIns>();
        static const AdFill kFills[] = {AdFill::Scripted, AdFill::Simulated, AdFill::NoFill};
        stand_ins.set_ad_fill(kFills[in.below(3)]);
        if (in.flag())
            fuzzing::require(
                engine.load_scene_file((fuzzing::asset_folder() / "scenes/fuzz-ads.json").string())
                    .empty(),
                "the ads scene loads");
        MobileAds& ads = stand_ins.mobile_ads();
        VideoAds& video = stand_ins.video_ads();
        Analytics& analytics = stand_ins.analytics();
        const AdKind kinds[] = {AdKind::Banner, AdKind::FullScreen};
        const AdEventKind events[] = {AdEventKind::Loaded, AdEventKind::FailedToLoad,
                                      AdEventKind::Opening, AdEventKind::Closed};
        const ShowResult results[] = {ShowResult::Failed, ShowResult::Skipped,
                                      ShowResult::Finished};
        const DependencyStatus statuses[] = {
            DependencyStatus::Available, DependencyStatus::Unavailable, DependencyStatus::Faulted};
        for (int calls = 0; in.more() && calls < 400; ++calls) {
            AdObject* ad = nullptr;
            switch (in.below(22)) {
                case 0:
                    if (owned.size() < 8)
                        owned.push_back(std::make_unique<BannerView>(
                            ads, in.text(), AdSize::banner(),
                            in.flag() ? AdPosition::Top : AdPosition::Bottom));
                    break;
                case 1:
                    if (owned.size() < 8)
                        owned.push_back(std::make_unique<FullScreenAd>(ads, in.text()));
                    break;
                case 2:
                    if ((ad = pick(owned, in))) {
                        AdRequestBuilder request;
                        for (int n = in.below(3); n > 0; --n)
                            request.add_extra(in.text(), in.text());
                        ad->load(request.build());
                    }
                    break;
                case 3:
                    if (auto* full = dynamic_cast<FullScreenAd*>(pick(owned, in))) full->show();
                    break;
                case 4:
                    if ((ad = pick(owned, in))) ad->destroy();
                    break;
                case 5:  // the owner lets go without a destroy
                    if (!owned.empty())
                        owned.erase(owned.begin() + in.below(static_cast<int>(owned.size())));
                    break;
                case 6:
                    ads.raise_for_script(kinds[in.below(2)], events[in.below(4)]);
                    break;
                case 7:
                case 8:
                    for (int n = 1 + in.below(8); n > 0; --n)
                        engine.run_frame(in.flag() ? Engine::kDefaultFrameTime : 0.5);
                    break;
                case 9: {  // a tap anywhere, mostly near a test page's close button
                    Vec2 at{static_cast<float>(in.next()) * 8, static_cast<float>(in.next()) * 5};
                    int finger = in.below(3);
                    engine.input().push({TouchEvent::Kind::Down, finger, at});
                    engine.run_frame(Engine::kDefaultFrameTime);
                    engine.input().push(
                        {in.flag() ? TouchEvent::Kind::Up : TouchEvent::Kind::Cancel, finger, at});
                    engine.run_frame(Engine::kDefaultFrameTime);
                    break;
                }
                case 10:
                    video.initialize(in.text(), in.flag());
                    break;
                case 11:
                    video.add_listener(listener);
                    break;
                case 12:
                    video.remove_listener(listener);
                    break;
                case 13: {
                    std::string placement = in.text();
                    // One video at a time: a show while another is up is ignored.
                    bool ready = video.is_ready(placement) && !video.showing();
                    video.show(placement);
                    if (ready)
                        fuzzing::require(!video.is_ready(placement), "a shown video is used up");
                    break;
                }
                case 14:
                    video.ready_for_script(in.text());
                    break;
                case 15:
                    video.error_for_script(in.text());
                    break;
                case 16:
                    video.start_for_script(in.text());
                    break;
                case 17:
                    video.finish_for_script(in.text(), results[in.below(3)]);
                    break;
                case 18:
                    if (tasks.size() < 8) tasks.push_back(analytics.check_and_fix_dependencies());
                    if (in.flag())
                        tasks.back().on_completed(
                            [&completions](DependencyStatus) { ++completions; });
                    break;
                case 19: {
                    int pending = analytics.pending_checks();
                    fuzzing::require(
                        analytics.complete_for_script(statuses[in.below(3)]) == (pending > 0),
                        "a check completes exactly when one is pending");
                    fuzzing::require(analytics.pending_checks() == std::max(0, pending - 1),
                                     "completing takes one check off");
                    break;
                }
                case 20:
                    analytics.set_collection_enabled(in.flag());
                    break;
                case 21:
                    if (in.flag())
                        call_component(engine, in);
                    else
                        destroy_object(engine, in);
                    break;
            }
            check_ads(ads, owned);
            fuzzing::require(!video.showing() || video.initialized(), "only a started video shows");
        }
        DrawList drawing;
        collect_drawing(engine, drawing);
        // Ads the game still holds outlive nothing they point to: let go before the stand-ins.
        owned.clear();
        tasks.clear();
        engine.set_trace(nullptr);
    }
    return 0;
}
