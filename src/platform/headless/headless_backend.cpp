#include "platform/headless/headless_backend.h"

#include "platform/scene/assets.h"

namespace zibble {

double HeadlessBackend::next_frame(double manual, double /*idle_for*/) {
    // Never waits: a headless run goes as fast as it can and its clock is the manual one.
    return manual;
}

void HeadlessBackend::poll(InputSink& /*sink*/) {
    // Input comes from the script, which hands it to the engine itself.
}

void HeadlessBackend::present(const DrawList& /*drawing*/) {
    ++frames_presented_;
}

bool HeadlessBackend::take_shot(const std::string& /*path*/) {
    return false;
}

namespace {

/// Appends to a record that keeps the latest kKeptRecords entries.
template <typename T>
void keep_latest(std::vector<T>& record, T entry) {
    if (record.size() >= HeadlessBackend::kKeptRecords)
        record.erase(record.begin(), record.end() - HeadlessBackend::kKeptRecords + 1);
    record.push_back(std::move(entry));
}

}  // namespace

void HeadlessBackend::play(const AudioClip& clip, float volume, SoundGroup group) {
    // Like a device, a held output drops new clips rather than queue them.
    if (!audio_paused_) keep_latest(played_, Played{clip.name(), volume, group});
}

void HeadlessBackend::stop_sounds(SoundGroup group) {
    for (Played& clip : played_)
        if (clip.group == group) clip.stopped = true;
}

void HeadlessBackend::open_link(const std::string& url) {
    keep_latest(links_, url);
}

}  // namespace zibble
