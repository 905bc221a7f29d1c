#include "platform/sdl/picture_preloader.h"

#include <SDL_cpuinfo.h>
#include <SDL_image.h>

#include <algorithm>

namespace zibble::sdl {

namespace {

SurfacePtr decode(const std::string& file) {
    SurfacePtr picture(IMG_Load(file.c_str()));
    if (!picture) return picture;
    // An opaque PNG decodes to packed 24-bit RGB, and a palette PNG whose colours are opaque or
    // wholly clear to 8-bit indices (the clear one a colour key); the renderer would widen
    // either to 32-bit on the main thread before uploading. Widen them here instead, to the
    // format it would pick: alpha where a key makes pixels clear.
    Uint32 wide_format = SDL_PIXELFORMAT_UNKNOWN;
    if (SDL_ISPIXELFORMAT_INDEXED(picture->format->format))
        wide_format =
            SDL_HasColorKey(picture.get()) ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGB888;
    else if (picture->format->format == SDL_PIXELFORMAT_RGB24 && !SDL_HasColorKey(picture.get()))
        wide_format = SDL_PIXELFORMAT_RGB888;
    if (wide_format != SDL_PIXELFORMAT_UNKNOWN)
        if (SurfacePtr wide{SDL_ConvertSurfaceFormat(picture.get(), wide_format, 0)})
            picture = std::move(wide);
    return picture;
}

}  // namespace

PicturePreloader::PicturePreloader(std::vector<std::string> files, int threads) {
    // SDL finds out what the processor can do on first use, without a lock. Two threads asking
    // at once can leave it sure there is no SIMD at all, and then no sound converts for the
    // mixer. Ask here, before any worker starts.
    static_cast<void>(SDL_HasSSE2());
    for (std::string& file : files) slots_.push_back({std::move(file), Stage::Waiting, nullptr});
    int worker_count = std::min(threads, static_cast<int>(slots_.size()));
    for (int i = 0; i < worker_count; ++i)
        workers_.emplace_back([this] { decode_until_none_left(); });
}

PicturePreloader::~PicturePreloader() {
    {
        // Workers finish the picture they are on and take no other.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    for (std::thread& worker : workers_) worker.join();
}

void PicturePreloader::decode_until_none_left() {
    for (;;) {
        Slot* slot = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            auto waiting = std::find_if(slots_.begin(), slots_.end(),
                                        [](const Slot& s) { return s.stage == Stage::Waiting; });
            if (waiting == slots_.end()) return;
            slot = &*waiting;
            slot->stage = Stage::Decoding;
        }
        decode_slot(*slot);
    }
}

void PicturePreloader::decode_slot(Slot& slot) {
    SurfacePtr picture = decode(slot.file);  // no one else touches a slot while it decodes
    {
        std::lock_guard lock(mutex_);
        slot.picture = std::move(picture);
        slot.stage = Stage::Done;
    }
    decoded_.notify_all();
}

bool PicturePreloader::decode_next() {
    Slot* slot = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto waiting = std::find_if(slots_.begin(), slots_.end(),
                                    [](const Slot& s) { return s.stage == Stage::Waiting; });
        if (waiting == slots_.end()) return false;
        slot = &*waiting;
        slot->stage = Stage::Decoding;
    }
    decode_slot(*slot);
    return true;
}

SurfacePtr PicturePreloader::take(const std::string& file) {
    auto slot =
        std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.file == file; });
    if (slot == slots_.end()) return nullptr;
    std::unique_lock lock(mutex_);
    if (slot->stage == Stage::Waiting) {
        // Asked for before any worker got to it: decoding it here beats waiting.
        slot->stage = Stage::Decoding;
        lock.unlock();
        decode_slot(*slot);
        lock.lock();
    }
    decoded_.wait(lock, [&] { return slot->stage == Stage::Done; });
    return std::move(slot->picture);
}

}  // namespace zibble::sdl
