#include "platform/sdl/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/core/journal.h"
#include "platform/scene/assets.h"

namespace zibble::sdl {

namespace {
// The device is opened at the format every sound of the game is made in: 44.1 kHz mono. A
// decoded sound is held at the device's format, so a stereo device would double each one (and
// convert it through a buffer twice that size again) for a second channel that only repeats the
// first; the system spreads the one channel over the speakers.
constexpr int kSampleRate = 44100;
constexpr int kChannels = 1;
constexpr int kBufferFrames = 1024;
}  // namespace

SdlAudio::SdlAudio(const AssetStore& assets, Journal& journal)
    : assets_(assets), journal_(journal) {
    open_ = open_device();
    if (!open_)
        journal_.log(LogLevel::Warning,
                     std::string("no audio device, running silent: ") + SDL_GetError());
}

bool SdlAudio::open_device() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudio(kSampleRate, AUDIO_S16SYS, kChannels, kBufferFrames) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_AllocateChannels(kMixChannels);
    return true;
}

SdlAudio::~SdlAudio() {
    if (!open_) return;
    Mix_HaltChannel(-1);
    for (auto& [path, held] : chunks_)
        if (held.chunk) Mix_FreeChunk(held.chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* SdlAudio::chunk_for(const AudioClip& clip) {
    auto it = chunks_.find(clip.path());
    if (it != chunks_.end()) {
        it->second.played_in = switches_;
        return it->second.chunk;
    }
    SDL_ClearError();
    Mix_Chunk* chunk = Mix_LoadWAV(assets_.full_path(clip.path()).c_str());
    if (!chunk) {
        // A mixer built without a file's decoder gives no reason of its own.
        const std::string reason =
            *Mix_GetError() ? Mix_GetError() : "not a sound format this build decodes";
        journal_.log(LogLevel::Warning, "could not load sound \"" + clip.path() + "\": " + reason);
    }
    chunks_.emplace(clip.path(), Held{chunk, switches_});
    return chunk;
}

long SdlAudio::sound_bytes_held() const {
    long bytes = 0;
    for (const auto& [path, held] : chunks_)
        if (held.chunk) bytes += static_cast<long>(held.chunk->alen);
    return bytes;
}

bool SdlAudio::sounding(const Mix_Chunk* chunk) const {
    for (int channel = 0; channel < kMixChannels; ++channel)
        if (Mix_Playing(channel) && Mix_GetChunk(channel) == chunk) return true;
    return false;
}

void SdlAudio::enter_scene(std::uint64_t scene) {
    if (scene == scene_) return;
    scene_ = scene;
    // The scene left may still be heard (a win sound over the next scene's start), and sounds
    // started as the new scene opened count as the old one's: those stay one more switch.
    // Freeing a chunk halts its channels, so one still sounding is kept too. A file that would
    // not load stays marked, so that it is reported once.
    std::erase_if(chunks_, [this](const auto& entry) {
        const Held& held = entry.second;
        if (!held.chunk || held.played_in == switches_ || sounding(held.chunk)) return false;
        Mix_FreeChunk(held.chunk);
        return true;
    });
    ++switches_;
}

int SdlAudio::sounds_held() const {
    return static_cast<int>(std::count_if(chunks_.begin(), chunks_.end(),
                                          [](const auto& entry) { return entry.second.chunk; }));
}

void SdlAudio::play(const AudioClip& clip, float volume, SoundGroup group) {
    if (!open_ || paused_) return;
    Mix_Chunk* chunk = chunk_for(clip);
    if (!chunk) return;
    // Pick the channel first so its volume is set before the first sample is mixed.
    int channel = Mix_GroupAvailable(-1);
    if (channel < 0) return;  // every channel busy: a dropped one-shot beats a cut-off one
    Mix_Volume(channel,
               static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
    if (Mix_PlayChannel(channel, chunk, 0) < 0) return;
    channel_groups_[static_cast<size_t>(channel)] = group;
}

void SdlAudio::stop_sounds(SoundGroup group) {
    if (!open_) return;
    // A channel that finished and took a later sound carries that sound's group by now.
    for (int channel = 0; channel < kMixChannels; ++channel)
        if (channel_groups_[static_cast<size_t>(channel)] == group && Mix_Playing(channel))
            Mix_HaltChannel(channel);
}

void SdlAudio::set_paused(bool paused) {
    paused_ = paused;
    if (!open_) return;
    if (paused)
        Mix_Pause(-1);
    else
        Mix_Resume(-1);
}

}  // namespace zibble::sdl
