// The shipped letter voices and win clips as a player hears them: the format the mixer opens,
// lengths a child waits through, speech that starts at once, peaks where the tools put them, and
// a different recording behind every letter button.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "wave_file.h"

namespace {

namespace fs = std::filesystem;
using wave_testing::read_wave;
using wave_testing::Wave;

// Converts a sample level to dBFS, where 32768 is 0 dB and a tenth of it is -20 dB. The floor of
// 1e-9 keeps the logarithm off zero, so pure silence gives about -270 dB, a finite number that
// still compares and sorts.
double decibels(double level) {
    return 20 * std::log10(std::max(level, 1e-9) / 32768.0);
}

double peak_db(const Wave& w) {
    int peak = 0;
    // Widened to int, a sample of -32768 has the absolute value 32768, which 16 bits cannot hold.
    for (std::int16_t s : w.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return decibels(peak);
}

/// Loudness over 10 ms blocks, in dBFS.
std::vector<double> block_levels(const Wave& w) {
    // At 44100 Hz a block is 441 samples of a mono clip. A tail shorter than one block is left
    // out.
    const size_t block = static_cast<size_t>(w.rate) / 100;
    std::vector<double> levels;
    for (size_t at = 0; at + block <= w.samples.size(); at += block) {
        double sum = 0;
        for (size_t i = at; i < at + block; ++i) sum += double(w.samples[i]) * w.samples[i];
        // The root mean square of the block, so one stray spike lifts a block far less than steady
        // sound does.
        levels.push_back(decibels(std::sqrt(sum / block)));
    }
    return levels;
}

struct Clip {
    std::string file;
    double longest_s;
    double peak_dbfs;  // what the tool that makes it normalises to
    bool trimmed;      // silence cut from both ends (the jingle keeps its reverb tail)
};

std::vector<Clip> shipped_clips() {
    std::vector<Clip> clips;
    for (char c = 'A'; c <= 'Z'; ++c)
        clips.push_back({std::string("voices/") + c + ".wav", 1.5, -0.5, true});
    // the jingle, made by tools/make-sounds, then the chime and spoken praise
    clips.push_back({"sounds/winsound1.wav", 1.5, -3, false});
    clips.push_back({"sounds/winsound2.wav", 2.5, -0.5, true});
    return clips;
}

// Uses EXPECT throughout, so one run reports everything that is wrong with a clip. The peak may
// miss its target by 0.1 dB: for -0.5 dBFS that means a largest sample of about 30580 to 31290.
void expect_mixer_format(const Wave& w, const Clip& clip) {
    EXPECT_EQ(w.format, 1) << "plain PCM";
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.rate, 44100);
    EXPECT_GE(w.seconds(), 0.2);
    EXPECT_LE(w.seconds(), clip.longest_s);
    EXPECT_NEAR(peak_db(w), clip.peak_dbfs, 0.1) << "normalised to its peak";
}

void expect_sound_from_end_to_end(const Wave& w, const Clip& clip) {
    std::vector<double> levels = block_levels(w);
    // Twenty blocks are the 0.2 s that is the least length allowed. A failure here leaves only
    // this function, and the caller goes on to the next clip.
    ASSERT_GE(levels.size(), 20u);
    const double peak = peak_db(w);
    // -50 dB under the peak: a faint final f or s still counts as speech
    auto heard = [&](double db) { return db > peak - 50; };
    size_t first = std::find_if(levels.begin(), levels.end(), heard) - levels.begin();
    // One past the index of the last heard block, or 0 if none is heard. With 100 blocks and the
    // last sound in block 92 this is 93, and 93 + 10 reaches 100, so the clip passes.
    size_t last = levels.rend() - std::find_if(levels.rbegin(), levels.rend(), heard);
    EXPECT_LE(first, 5u) << "the sound starts within 50 ms: leading silence is trimmed";
    if (clip.trimmed) {
        EXPECT_GE(last + 10, levels.size()) << "and ends within 100 ms of the file's end";
    }
    // The loud blocks need not be adjacent; ten of them anywhere add up to 0.1 s.
    size_t loud =
        std::count_if(levels.begin(), levels.end(), [&](double db) { return db > peak - 20; });
    EXPECT_GE(loud, 10u) << "at least 0.1 s of it is loud, not a click in silence";
}

TEST(VoiceFiles, EveryVoiceAndWinClipIsShortLoudTrimmedAndInTheMixersFormat) {
    for (const Clip& clip : shipped_clips()) {
        SCOPED_TRACE(clip.file);
        std::optional<Wave> w = read_wave(fs::path(ZIBBLE_ASSET_DIR) / clip.file);
        // This must be fatal because the lines below dereference the result. It ends the whole
        // test, so clips later in the list go unchecked until this one can be read.
        ASSERT_TRUE(w) << "not a WAV file with 16-bit samples";
        expect_mixer_format(*w, clip);
        expect_sound_from_end_to_end(*w, clip);
    }
}

TEST(VoiceFiles, EachLetterHasItsOwnRecordingAndThePraiseIsNoneOfThem) {
    std::map<std::size_t, std::string> seen;
    for (const Clip& clip : shipped_clips()) {
        if (clip.file == "sounds/winsound1.wav") continue;
        std::optional<Wave> w = read_wave(fs::path(ZIBBLE_ASSET_DIR) / clip.file);
        ASSERT_TRUE(w) << clip.file;
        // Hashes the sample bytes alone, two per sample, so a copy with a different header still
        // counts as the same recording. Clips that differ in a single sample count as different.
        std::size_t hash = std::hash<std::string>{}(
            std::string(reinterpret_cast<const char*>(w->samples.data()), w->samples.size() * 2));
        // A hash already present keeps its first entry, so the message can name the earlier clip.
        auto [it, fresh] = seen.emplace(hash, clip.file);
        EXPECT_TRUE(fresh) << clip.file << " sounds the same as " << it->second;
    }
}

/// A little-endian 32-bit field, as RIFF files hold them.
std::string u32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

// The size field counts the four bytes of "WAVE" and the chunks, but not "RIFF" or the field
// itself.
std::string riff(const std::string& chunks) {
    return "RIFF" + u32(4 + chunks.size()) + "WAVE" + chunks;
}

TEST(VoiceFiles, TheReaderTakesOnlyWholeWaveFiles) {
    const fs::path dir =
        fs::temp_directory_path() /
        ("zibble-wave-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(dir);
    auto file = [&](const std::string& name, const std::string& bytes) {
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before the path is handed to the reader.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    };
    // One channel of 16-bit PCM: 2 bytes a frame, so 88200 bytes a second. The explicit lengths
    // are needed because the literals hold zero bytes, at which a plain conversion would stop.
    const std::string fmt = std::string("fmt ") + u32(16) + std::string("\x01\x00\x01\x00", 4) +
                            u32(44100) + u32(88200) + std::string("\x02\x00\x10\x00", 4);
    const std::string data = std::string("data") + u32(4) + std::string("\x01\x00\xff\x7f", 4);

    std::optional<Wave> ok =
        read_wave(file("ok.wav", riff(fmt + "LIST" + u32(3) + "abc" + '\0' + data)));
    ASSERT_TRUE(ok) << "an odd-sized chunk before the data is skipped with its pad byte";
    EXPECT_EQ(ok->rate, 44100);
    EXPECT_EQ(ok->samples, (std::vector<std::int16_t>{1, 32767}));
    // The whole file is 12 + 24 + 12 = 48 bytes. Cut to 46, the data chunk still claims 4 bytes
    // but only 2 are left.
    EXPECT_FALSE(read_wave(file("short.wav", riff(fmt + data).substr(0, 46)))) << "cut short";
    EXPECT_FALSE(read_wave(file("nodata.wav", riff(fmt)))) << "no samples";
    EXPECT_FALSE(read_wave(file("text.wav", "just some text, no header")));
    fs::remove_all(dir);
}

}  // namespace
