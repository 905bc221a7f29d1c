#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/compat.h"
#include "platform/sdl/sdl_handles.h"

namespace zibble::sdl {

/// Decodes picture files on a few worker threads, so that decoding overlaps with opening the
/// window and the first frame only has to upload the pixels. With no threads, each picture is
/// decoded when it is taken.
class PicturePreloader {
  public:
    /// Worker threads where the platform has threads.
    static constexpr int kDefaultThreads = kThreadsAvailable ? 2 : 0;

    /// Starts decoding `files` (full paths of PNGs) straight away on `threads` workers. Needs
    /// IMG_Init for PNG first.
    explicit PicturePreloader(std::vector<std::string> files, int threads = kDefaultThreads);
    /// Waits for the workers and frees every picture nobody took.
    ~PicturePreloader();
    PicturePreloader(const PicturePreloader&) = delete;
    PicturePreloader& operator=(const PicturePreloader&) = delete;

    /// The decoded picture of `file`, waiting for it if it is still being decoded. Null when
    /// `file` was not asked for, was taken already or would not decode.
    SurfacePtr take(const std::string& file);
    /// Decodes, on the calling thread, the next picture no worker has started; false when
    /// there was none left. Without threads this spreads the decoding over a page's frames.
    bool decode_next();

  private:
    enum class Stage { Waiting, Decoding, Done };
    struct Slot {
        std::string file;
        Stage stage = Stage::Waiting;
        SurfacePtr picture;
    };
    void decode_until_none_left();
    /// Decodes a slot the caller has moved to Decoding, then marks it Done.
    void decode_slot(Slot& slot);

    std::vector<Slot> slots_;
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable decoded_;
    std::vector<std::thread> workers_;
};

}  // namespace zibble::sdl
