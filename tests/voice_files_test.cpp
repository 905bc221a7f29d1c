// The shipped letter voices and win clips as a player hears them: the format the mixer opens,
// lengths a child waits through, speech that starts at once, peaks where the tools put them, and
// a different recording behind every letter button. Every sound ships as Ogg Vorbis.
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

#include "sound_file.h"

namespace {

namespace fs = std::filesystem;
using sound_testing::read_sound;
using sound_testing::Sound;

// Converts a sample level to dBFS, where 32768 is 0 dB and a tenth of it is -20 dB. The floor of
// 1e-9 keeps the logarithm off zero, so pure silence gives about -270 dB, a finite number that
// still compares and sorts.
double decibels(double level) {
    return 20 * std::log10(std::max(level, 1e-9) / 32768.0);
}

double peak_db(const Sound& w) {
    int peak = 0;
    for (std::int16_t s : w.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return decibels(peak);
}

/// Loudness over 10 ms blocks, in dBFS.
std::vector<double> block_levels(const Sound& w) {
    const size_t block = static_cast<size_t>(w.rate) / 100;
    std::vector<double> levels;
    for (size_t at = 0; at + block <= w.samples.size(); at += block) {
        double sum = 0;
        for (size_t i = at; i < at + block; ++i) sum += double(w.samples[i]) * w.samples[i];
        levels.push_back(decibels(std::sqrt(sum / block)));
    }
    return levels;
}

struct Clip {
    std::string file;
    double longest_s;
    double peak_dbfs;  // what the tool that makes it normalises to, before it is encoded
    bool trimmed;      // silence cut from both ends (the jingle keeps its reverb tail)
};

std::vector<Clip> shipped_clips() {
    std::vector<Clip> clips;
    for (char c = 'A'; c <= 'Z'; ++c)
        clips.push_back({std::string("voices/") + c + ".ogg", 1.5, -0.5, true});
    // the jingle, made by tools/make-sounds, then the chime and spoken praise
    clips.push_back({"sounds/winsound1.ogg", 1.5, -3, false});
    clips.push_back({"sounds/winsound2.ogg", 2.5, -0.5, true});
    return clips;
}

// The encoder moves a peak by up to about half a decibel either way (0.51 dB for voices/S).
constexpr double kEncodedPeakDb = 0.75;

void expect_mixer_format(const Sound& w, const Clip& clip) {
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.rate, 44100);
    EXPECT_GE(w.seconds(), 0.2);
    EXPECT_LE(w.seconds(), clip.longest_s);
    EXPECT_NEAR(peak_db(w), clip.peak_dbfs, kEncodedPeakDb) << "normalised to its peak";
}

void expect_sound_from_end_to_end(const Sound& w, const Clip& clip) {
    std::vector<double> levels = block_levels(w);
    ASSERT_GE(levels.size(), 20u);
    const double peak = peak_db(w);
    // -50 dB under the peak: a faint final f or s still counts as speech
    auto heard = [&](double db) { return db > peak - 50; };
    size_t first = std::find_if(levels.begin(), levels.end(), heard) - levels.begin();
    size_t last = levels.rend() - std::find_if(levels.rbegin(), levels.rend(), heard);
    EXPECT_LE(first, 5u) << "the sound starts within 50 ms: leading silence is trimmed";
    if (clip.trimmed) {
        EXPECT_GE(last + 10, levels.size()) << "and ends within 100 ms of the file's end";
    }
    size_t loud =
        std::count_if(levels.begin(), levels.end(), [&](double db) { return db > peak - 20; });
    EXPECT_GE(loud, 10u) << "at least 0.1 s of it is loud, not a click in silence";
}

TEST(VoiceFiles, EveryVoiceAndWinClipIsShortLoudTrimmedAndInTheMixersFormat) {
    for (const Clip& clip : shipped_clips()) {
        SCOPED_TRACE(clip.file);
        std::optional<Sound> w = read_sound(fs::path(ZIBBLE_ASSET_DIR) / clip.file);
        ASSERT_TRUE(w) << "not a whole Ogg Vorbis file";
        expect_mixer_format(*w, clip);
        expect_sound_from_end_to_end(*w, clip);
    }
}

TEST(VoiceFiles, EachLetterHasItsOwnRecordingAndThePraiseIsNoneOfThem) {
    std::map<std::size_t, std::string> seen;
    for (const Clip& clip : shipped_clips()) {
        if (clip.file == "sounds/winsound1.ogg") continue;
        std::optional<Sound> w = read_sound(fs::path(ZIBBLE_ASSET_DIR) / clip.file);
        ASSERT_TRUE(w) << clip.file;
        std::size_t hash = std::hash<std::string>{}(
            std::string(reinterpret_cast<const char*>(w->samples.data()), w->samples.size() * 2));
        auto [it, fresh] = seen.emplace(hash, clip.file);
        EXPECT_TRUE(fresh) << clip.file << " sounds the same as " << it->second;
    }
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(VoiceFiles, EverySoundInTheSoundFoldersIsOggVorbisInTheMixersFormatAtItsPeak) {
    struct Case {
        const char* folder;
        double peak_dbfs;  // effects at -3 dBFS, speech at -0.5 (the praise is speech)
    };
    const Case cases[] = {{"sounds", -3}, {"voices", -0.5}};
    for (const Case& c : cases) {
        int checked = 0;
        for (const fs::directory_entry& entry :
             fs::directory_iterator(fs::path(ZIBBLE_ASSET_DIR) / c.folder)) {
            const std::string name = entry.path().filename().string();
            if (ends_with(name, ".json")) continue;  // the sound set: names, not sound
            SCOPED_TRACE(std::string(c.folder) + "/" + name);
            EXPECT_TRUE(ends_with(name, ".ogg")) << "the game ships its sounds as Ogg Vorbis";
            std::optional<Sound> sound = read_sound(entry.path());
            ASSERT_TRUE(sound) << "not a whole Ogg Vorbis file";
            EXPECT_EQ(sound->channels, 1);
            EXPECT_EQ(sound->rate, 44100);
            const double peak = name == "winsound2.ogg" ? -0.5 : c.peak_dbfs;
            EXPECT_NEAR(peak_db(*sound), peak, kEncodedPeakDb);
            ++checked;
        }
        EXPECT_GT(checked, 0) << c.folder << " holds no sounds";
    }
}

std::string bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// The sample count an Ogg Vorbis file's last page gives: the length its encoder wrote.
std::int64_t last_granule(const std::string& bytes) {
    const size_t page = bytes.rfind("OggS");
    std::uint64_t granule = 0;
    for (int i = 7; i >= 0; --i)
        granule = (granule << 8) | static_cast<unsigned char>(bytes.at(page + 6 + i));
    return static_cast<std::int64_t>(granule);
}

TEST(VoiceFiles, TheReaderTakesOnlyWholeOggVorbisFiles) {
    const fs::path dir =
        fs::temp_directory_path() /
        ("zibble-sound-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(dir);
    const std::string whole = bytes_of(fs::path(ZIBBLE_ASSET_DIR) / "voices/A.ogg");
    ASSERT_GT(whole.size(), 4000u);
    struct Case {
        const char* what;
        std::string bytes;
        bool taken;
    };
    const Case cases[] = {
        {"a whole file", whole, true},
        {"cut inside its headers", whole.substr(0, 200), false},
        {"cut in its sound", whole.substr(0, whole.size() - 300), false},
        {"a WAV header", std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16), false},
        {"text", "just some text, no header", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir / "clip.ogg";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        std::optional<Sound> sound = read_sound(file);
        ASSERT_EQ(sound.has_value(), c.taken);
        if (!sound) continue;
        EXPECT_EQ(sound->channels, 1);
        EXPECT_EQ(static_cast<std::int64_t>(sound->samples.size()), last_granule(c.bytes))
            << "decoded to the last sample its encoder wrote";
    }
    fs::remove_all(dir);
}
}  // namespace
