#include "platform/sdl/ogg_sound.h"

// Only ov_fopen is used: the header's static callback tables would be unused.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zibble::sdl {

namespace {

std::string open_error(int code, int saved_errno) {
    switch (code) {
        case OV_ENOTVORBIS:
            return "not an Ogg Vorbis file";
        case OV_EBADHEADER:
            return "its Ogg Vorbis headers are damaged or cut short";
        case OV_EVERSION:
            return "a Vorbis version this build cannot decode";
        case OV_EREAD:
            return "it could not be read";
        default:
            return saved_errno
                       ? std::string("it could not be opened: ") + std::strerror(saved_errno)
                       : "it could not be opened";
    }
}

/// Closes the file on every way out.
struct OpenFile {
    OggVorbis_File file{};
    ~OpenFile() { ov_clear(&file); }
};

}  // namespace

DecodedSound decode_ogg_sound(const std::string& path) {
    DecodedSound out;
    OpenFile open;
    errno = 0;
    if (const int code = ov_fopen(path.c_str(), &open.file); code != 0) {
        // ov_fopen clears the file itself when it fails.
        open.file = OggVorbis_File{};
        out.error = open_error(code, errno);
        return out;
    }
    const vorbis_info* info = ov_info(&open.file, -1);
    if (!info) {
        out.error = "it holds no Vorbis stream";
        return out;
    }
    if (info->channels != 1) {
        out.error =
            "it has " + std::to_string(info->channels) + " channels; the game's sounds are mono";
        return out;
    }
    if (info->rate != kSoundRate) {
        out.error = "it is at " + std::to_string(info->rate) + " Hz; the game's sounds are at " +
                    std::to_string(kSoundRate) + " Hz";
        return out;
    }
    // A chained file could change format part way through.
    if (ov_streams(&open.file) != 1) {
        out.error = "it chains several streams; the game's sounds are one each";
        return out;
    }
    // Sized once to the whole sound, so that it is held at its own size and never copied.
    const ogg_int64_t frames = ov_pcm_total(&open.file, -1);
    if (frames > 0) out.samples.reserve(static_cast<std::size_t>(frames));
    constexpr int kBigEndian = std::endian::native == std::endian::big ? 1 : 0;
    char buffer[4096];
    int section = 0;
    for (;;) {
        const long got = ov_read(&open.file, buffer, sizeof buffer, kBigEndian, /*word=*/2,
                                 /*sgned=*/1, &section);
        if (got == 0) break;
        if (got < 0) {
            out.error = "its sound data is damaged after " + std::to_string(out.samples.size()) +
                        " samples";
            out.samples = {};
            return out;
        }
        const std::size_t at = out.samples.size();
        out.samples.resize(at + static_cast<std::size_t>(got) / 2);
        std::memcpy(out.samples.data() + at, buffer, static_cast<std::size_t>(got) / 2 * 2);
    }
    if (out.samples.empty()) {
        out.error = "it holds no sound";
        return out;
    }
    out.samples.shrink_to_fit();
    return out;
}

}  // namespace zibble::sdl
