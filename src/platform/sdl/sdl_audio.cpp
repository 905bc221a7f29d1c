#include "platform/sdl/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <span>

#include "platform/core/journal.h"
#include "platform/scene/assets.h"
#include "platform/sdl/ogg_sound.h"

namespace zibble::sdl {

namespace {
// The device is opened at the format every sound of the game is made in: 44.1 kHz mono 16-bit,
// so a decoded sound is played as it is held. SDL converts if the hardware wants another
// format; the system spreads the one channel over the speakers.
constexpr int kBufferFrames = 1024;

/// Holds the device's callback off the voices for a scope.
class DeviceLock {
  public:
    explicit DeviceLock(SDL_AudioDeviceID device) : device_(device) {
        if (device_) SDL_LockAudioDevice(device_);
    }
    ~DeviceLock() {
        if (device_) SDL_UnlockAudioDevice(device_);
    }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

  private:
    SDL_AudioDeviceID device_;
};
}  // namespace

SdlAudio::SdlAudio(const AssetStore& assets, Journal& journal)
    : assets_(assets), journal_(journal) {
    if (!open_device())
        journal_.log(LogLevel::Warning,
                     std::string("no audio device, running silent: ") + SDL_GetError());
}

bool SdlAudio::open_device() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = kSoundRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kBufferFrames;
    want.callback = &SdlAudio::fill;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware takes, and the callback always
    // fills 16-bit mono at 44.1 kHz.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

SdlAudio::~SdlAudio() {
    if (!device_) return;
    // Closed before the held sounds go: the callback is done with them once this returns.
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::fill(void* self, Uint8* stream, int bytes) {
    // SDL holds the device's lock around this call.
    auto* audio = static_cast<SdlAudio*>(self);
    audio->mix_.mix(std::span(reinterpret_cast<std::int16_t*>(stream),
                              static_cast<std::size_t>(bytes) / sizeof(std::int16_t)));
}

const std::vector<std::int16_t>* SdlAudio::sound_for(const AudioClip& clip) {
    auto it = sounds_.find(clip.path());
    if (it == sounds_.end()) {
        DecodedSound decoded = decode_ogg_sound(assets_.full_path(clip.path()));
        if (!decoded.error.empty())
            journal_.log(LogLevel::Warning,
                         "could not load sound \"" + clip.path() + "\": " + decoded.error);
        it = sounds_
                 .emplace(clip.path(),
                          Held{std::move(decoded.samples), decoded.error.empty(), switches_})
                 .first;
    }
    it->second.played_in = switches_;
    return it->second.decoded ? &it->second.samples : nullptr;
}

long SdlAudio::sound_bytes_held() const {
    long bytes = 0;
    for (const auto& [path, held] : sounds_)
        bytes += static_cast<long>(held.samples.size() * sizeof(std::int16_t));
    return bytes;
}

void SdlAudio::enter_scene(std::uint64_t scene) {
    if (scene == scene_) return;
    scene_ = scene;
    // The scene left may still be heard (a win sound over the next scene's start), and sounds
    // started as the new scene opened count as the old one's: those stay one more switch. One
    // still sounding is kept too: the callback reads it. A file that would not decode stays
    // marked, so that it is reported once.
    DeviceLock lock(device_);
    std::erase_if(sounds_, [this](const auto& entry) {
        const Held& held = entry.second;
        return held.decoded && held.played_in != switches_ && !mix_.sounding(held.samples.data());
    });
    ++switches_;
}

int SdlAudio::sounds_held() const {
    return static_cast<int>(std::count_if(sounds_.begin(), sounds_.end(),
                                          [](const auto& entry) { return entry.second.decoded; }));
}

int SdlAudio::sounds_playing() const {
    DeviceLock lock(device_);
    return mix_.sounding();
}

void SdlAudio::play(const AudioClip& clip, float volume, SoundGroup group) {
    if (!device_ || paused_) return;
    const std::vector<std::int16_t>* sound = sound_for(clip);
    if (!sound) return;
    DeviceLock lock(device_);
    // Every voice busy: a dropped one-shot beats a cut-off one.
    mix_.start(*sound, volume, group);
}

void SdlAudio::stop_sounds(SoundGroup group) {
    if (!device_) return;
    DeviceLock lock(device_);
    mix_.stop(group);
}

void SdlAudio::set_paused(bool paused) {
    paused_ = paused;
    if (!device_) return;
    // The device keeps running: it plays silence while the voices hold.
    DeviceLock lock(device_);
    mix_.set_paused(paused);
}

}  // namespace zibble::sdl
