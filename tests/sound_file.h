// A small reader for the game's sound files, for tests that check what is shipped and heard. It
// decodes with libvorbisfile directly, beside the game's own decoding, so a test can compare what
// the game plays with what the file holds; and a writer of short test tones in any format.
#pragma once

// Only ov_fopen is used: the header's static callback tables would be unused.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace sound_testing {

/// A decoded sound: 16-bit samples, channels interleaved.
struct Sound {
    int channels = 0, rate = 0;
    std::vector<std::int16_t> samples;

    double seconds() const {
        return channels && rate ? static_cast<double>(samples.size()) / channels / rate : 0;
    }
};

/// A shipped sound a test plays, by its path under the assets.
struct ShippedSound {
    const char* file;
};
/// One shipped sound of each kind, for the tests of what the game makes of them.
inline constexpr ShippedSound kShippedSoundOfEachKind[] = {
    {"voices/A.ogg"},                     // a letter's name
    {"sounds/click.ogg"},                 // the shortest effect
    {"sounds/whenplayermathletter.ogg"},  // an effect with a reverb tail
    {"sounds/winsound2.ogg"},             // the chime and spoken praise
};

/// Whether the file ends with a whole Ogg page marked as the end of its stream: a file cut short
/// in its sound data still decodes, to less than was recorded.
inline bool ends_its_stream(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string b(std::istreambuf_iterator<char>(in), {});
    // A page: "OggS", version, flags, granule position, serial, sequence, checksum, the number of
    // segments (byte 26), their lengths, then the segments.
    constexpr size_t kFlags = 5, kSegments = 26, kHeader = 27;
    constexpr unsigned kEndOfStream = 0x04;
    const size_t last = b.rfind("OggS");
    if (last == std::string::npos || last + kHeader > b.size()) return false;
    auto byte = [&b](size_t at) { return static_cast<unsigned char>(b[at]); };
    const size_t segments = byte(last + kSegments);
    if (last + kHeader + segments > b.size()) return false;
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += byte(last + kHeader + i);
    return (byte(last + kFlags) & kEndOfStream) != 0 &&
           last + kHeader + segments + body == b.size();
}

/// Decodes a whole Ogg Vorbis file; nullopt when it is not one, cannot be decoded to its end, or
/// is cut short.
inline std::optional<Sound> read_sound(const std::filesystem::path& path) {
    if (!ends_its_stream(path)) return std::nullopt;
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0) return std::nullopt;
    const vorbis_info* info = ov_info(&file, -1);
    Sound sound;
    sound.channels = info->channels;
    sound.rate = static_cast<int>(info->rate);
    char buffer[4096];
    int section = 0;
    for (;;) {
        const long got = ov_read(&file, buffer, sizeof buffer, /*bigendianp=*/0, /*word=*/2,
                                 /*sgned=*/1, &section);
        if (got == 0) break;
        if (got < 0) {
            ov_clear(&file);
            return std::nullopt;
        }
        for (long at = 0; at + 1 < got; at += 2)
            sound.samples.push_back(
                static_cast<std::int16_t>(static_cast<unsigned char>(buffer[at]) |
                                          (static_cast<unsigned char>(buffer[at + 1]) << 8)));
    }
    ov_clear(&file);
    if (sound.samples.empty()) return std::nullopt;
    return sound;
}

/// Writes `frames` frames of a quiet 440 Hz tone on each of `channels` at `rate` as an Ogg Vorbis
/// file. False when the encoder refuses the format.
inline bool write_sound(const std::filesystem::path& path, int rate, int channels, int frames) {
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.4f) != 0) {
        vorbis_info_clear(&info);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    ogg_page page;
    auto write_page = [&out, &page] {
        out.write(reinterpret_cast<const char*>(page.header), page.header_len);
        out.write(reinterpret_cast<const char*>(page.body), page.body_len);
    };
    ogg_packet id, comments, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &id, &comments, &codebooks);
    ogg_stream_packetin(&stream, &id);
    ogg_stream_packetin(&stream, &comments);
    ogg_stream_packetin(&stream, &codebooks);
    while (ogg_stream_flush(&stream, &page)) write_page();
    auto drain = [&] {
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) write_page();
            }
        }
    };
    constexpr int kChunk = 1024;
    for (int done = 0; done < frames; done += kChunk) {
        const int n = std::min(kChunk, frames - done);
        float** buffer = vorbis_analysis_buffer(&dsp, n);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                buffer[c][i] = 0.3f * static_cast<float>(
                                          std::sin(2 * 3.14159265358979 * 440 * (done + i) / rate));
        vorbis_analysis_wrote(&dsp, n);
        drain();
    }
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page)) write_page();
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return static_cast<bool>(out);
}

}  // namespace sound_testing
