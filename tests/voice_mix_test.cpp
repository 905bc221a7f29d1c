// The game's own mixing and decoding of its sounds, without a sound device.
#include "platform/sdl/voice_mix.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/journal.h"
#include "platform/scene/assets.h"
#include "platform/sdl/ogg_sound.h"
#include "platform/sdl/sdl_audio.h"
#include "sound_file.h"

namespace zibble::sdl {
namespace {

namespace fs = std::filesystem;
using Samples = std::vector<std::int16_t>;

// The length of the buffer decides how much is mixed; sounds are mono, so a frame is one sample.
Samples mixed(VoiceMix& mix, std::size_t frames) {
    Samples out(frames, 12345);  // not silence: every sample must be written
    mix.mix(out);
    return out;
}

TEST(VoiceMix, SumsItsVoicesAtTheirVolumesWithSaturation) {
    struct Voice {
        Samples sound;
        float volume;
    };
    struct Case {
        const char* what;
        std::vector<Voice> voices;
        Samples heard;  // as many frames as mixed
    };
    // The odd sample shows the rounding: 3 at half volume is 1.5 and must come out as 2, not be
    // cut to 1. In the saturation case 30000 + 30000 is 60000, which has to be held at 32767;
    // wrapped to 16 bits it would turn into -5536.
    const std::vector<Case> cases{
        {"nothing playing is silence", {}, {0, 0, 0}},
        {"one voice at full volume passes unchanged",
         {{{1000, -1000, 32767, -32768, 1}, 1}},
         {1000, -1000, 32767, -32768, 1}},
        {"two voices add", {{{100, 200, -300}, 1}, {{10, -20, 30}, 1}}, {110, 180, -270}},
        {"half volume halves, negative samples too", {{{1000, -1000, 3}, 0.5f}}, {500, -500, 2}},
        {"no volume is silence", {{{1000, -1000}, 0}}, {0, 0}},
        {"a volume past the range plays at full", {{{1000, -1000}, 7}}, {1000, -1000}},
        {"a volume below it is silence", {{{1000, -1000}, -1}}, {0, 0}},
        {"a volume that is no number is silence",
         {{{1000, -1000}, std::numeric_limits<float>::quiet_NaN()}},
         {0, 0}},
        {"a sum past the largest sample saturates",
         {{{30000, -30000, 20000}, 1}, {{30000, -30000, 20000}, 1}},
         {32767, -32768, 32767}},
        {"a voice ending mid-buffer leaves silence after it", {{{7, 8}, 1}}, {7, 8, 0, 0, 0}},
        {"voices of different lengths", {{{1, 1, 1, 1}, 1}, {{2}, 1}}, {3, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new mix for each case, so no voice left from the one before adds to the sum.
        VoiceMix mix;
        for (const Voice& voice : c.voices)
            ASSERT_TRUE(mix.start(voice.sound, voice.volume, kAppSounds));
        EXPECT_EQ(mixed(mix, c.heard.size()), c.heard);
    }
}

TEST(VoiceMix, AVoiceGoesOnAcrossBuffersAndIsFreedAtItsEnd) {
    Samples sound(3000);
    // A ramp makes each sample equal to its index, so a sample skipped or repeated where two
    // buffers meet shows up in the comparison. The top value, 2999, fits 16 bits.
    for (std::size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<std::int16_t>(i);
    struct Case {
        std::size_t frames;  // mixed in buffers of this size
    };
    // 255, 256 and 257 lie on either side of a power of two, 1 puts a buffer edge after each
    // sample, and 4096 takes in the whole sound at once.
    const Case cases[] = {{1}, {255}, {256}, {257}, {1024}, {4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE("buffers of " + std::to_string(c.frames));
        VoiceMix mix;
        ASSERT_TRUE(mix.start(sound, 1, kAppSounds));
        Samples heard;
        // Runs until the sound's length is covered: buffers of 256 take 12 rounds and give 3072
        // samples. The voice must still count as sounding before each round, including the one
        // that ends it.
        while (heard.size() < sound.size()) {
            EXPECT_EQ(mix.sounding(), 1);
            EXPECT_TRUE(mix.sounding(sound.data()));
            const Samples buffer = mixed(mix, c.frames);
            heard.insert(heard.end(), buffer.begin(), buffer.end());
        }
        // The voice is freed by the buffer that holds its last sample, with no further mix needed.
        // With buffers of 1, that is straight after sample 3000.
        EXPECT_EQ(mix.sounding(), 0) << "ended with its last sample";
        EXPECT_FALSE(mix.sounding(sound.data()));
        // This can lengthen but not shorten, as the overshoot is below one buffer. For 256, 3072
        // samples grow to 3256, so after the sound come 72 mixed samples and 184 zeros added here;
        // the count below then has to be exactly 256.
        heard.resize(sound.size() + c.frames, 0);  // the tail of the last buffer stays silent
        EXPECT_EQ(Samples(heard.begin(), heard.begin() + static_cast<long>(sound.size())), sound);
        EXPECT_EQ(std::count(heard.begin() + static_cast<long>(sound.size()), heard.end(), 0),
                  static_cast<long>(c.frames));
    }
}

TEST(VoiceMix, StopsTheVoicesOfOneGroupOnly) {
    // The levels tell the voices apart in the sum: 1000 is the app's voice alone, 20 the scene's
    // two, and 1020 all three.
    const Samples a(100, 10), b(100, 1000);
    const SoundGroup scene = kAppSounds + 3, other = scene + 1;
    struct Case {
        const char* what;
        SoundGroup stopped;
        int left;
        std::int16_t heard;
    };
    const Case cases[] = {
        {"the scene's two voices end, the app's goes on", scene, 1, 1000},
        {"the app's ends, the scene's two go on", kAppSounds, 2, 20},
        {"a group with no voice leaves them all", other, 3, 1020},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VoiceMix mix;
        ASSERT_TRUE(mix.start(a, 1, scene));
        ASSERT_TRUE(mix.start(b, 1, kAppSounds));
        // The same samples again in the same group, so stopping the group has to end both voices
        // and not just the first it finds.
        ASSERT_TRUE(mix.start(a, 1, scene));
        mix.stop(c.stopped);
        EXPECT_EQ(mix.sounding(), c.left);
        EXPECT_EQ(mixed(mix, 1), Samples{c.heard});
    }
}

TEST(VoiceMix, PausedVoicesHoldWhereTheyAreAndTheMixIsSilent) {
    const Samples sound{1, 2, 3, 4, 5, 6};
    VoiceMix mix;
    ASSERT_TRUE(mix.start(sound, 1, kAppSounds));
    EXPECT_EQ(mixed(mix, 2), (Samples{1, 2}));
    mix.set_paused(true);
    // Six frames pass while paused, as many as the whole sound has. A position that kept moving
    // would leave nothing to hear afterwards.
    EXPECT_EQ(mixed(mix, 3), (Samples{0, 0, 0}));
    EXPECT_EQ(mixed(mix, 3), (Samples{0, 0, 0}));
    EXPECT_EQ(mix.sounding(), 1) << "held, not ended";
    mix.set_paused(false);
    EXPECT_EQ(mixed(mix, 5), (Samples{3, 4, 5, 6, 0})) << "on from where it stopped";
}

TEST(VoiceMix, AOneShotIsDroppedWhenEveryVoiceIsBusy) {
    const Samples sound(10, 1);
    VoiceMix mix;
    for (int i = 0; i < VoiceMix::kVoices; ++i) ASSERT_TRUE(mix.start(sound, 1, kAppSounds));
    // With no voice free, start returns false and the new sound is refused; no older one is cut
    // off for it.
    EXPECT_FALSE(mix.start(sound, 1, kAppSounds));
    // Each voice adds 1, so the sample equals the number of voices heard. The braces make this a
    // single sample of that value; parentheses would make kVoices zeros.
    EXPECT_EQ(mixed(mix, 1), Samples{VoiceMix::kVoices}) << "the busy voices only";
    mix.stop(kAppSounds);
    EXPECT_TRUE(mix.start(sound, 1, kAppSounds)) << "a stopped voice is free again";
}

class OggSound : public ::testing::Test {
  protected:
    void SetUp() override {
        // Named after the running test, so tests of this fixture run side by side don't write into
        // each other's folder.
        folder_ = fs::temp_directory_path() /
                  ("zibble-ogg-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an earlier run may have left if it ended before TearDown.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

// What the game plays of a shipped sound is the whole file: the samples it holds, at their size.
TEST_F(OggSound, ShippedSoundsDecodeWhole) {
    for (const sound_testing::ShippedSound& c : sound_testing::kShippedSoundOfEachKind) {
        SCOPED_TRACE(c.file);
        const fs::path path = fs::path(ZIBBLE_ASSET_DIR) / c.file;
        const std::optional<sound_testing::Sound> file = sound_testing::read_sound(path);
        // Has to be an ASSERT: `file` is dereferenced below. It also makes sure the comparison is
        // with a sound in the game's own format.
        ASSERT_TRUE(file && file->channels == 1 && file->rate == kSoundRate)
            << "a whole mono 44.1 kHz Ogg Vorbis file";
        const DecodedSound decoded = decode_ogg_sound(path.string());
        ASSERT_EQ(decoded.error, "");
        EXPECT_EQ(decoded.samples, file->samples) << "every sample the file holds";
        // Spare capacity would be memory held for as long as the sound is, beyond what its samples
        // need.
        EXPECT_EQ(decoded.samples.capacity(), decoded.samples.size()) << "held at its own size";
    }
}

// Anything but a mono 44.1 kHz Ogg Vorbis file is refused with its reason, not converted.
TEST_F(OggSound, OtherFilesAreRefusedWithTheirReason) {
    std::ifstream shipped(fs::path(ZIBBLE_ASSET_DIR) / "voices/A.ogg", std::ios::binary);
    const std::string whole(std::istreambuf_iterator<char>(shipped), {});
    // Makes sure that the first 200 bytes used below really are a cut file and not the whole one.
    ASSERT_GT(whole.size(), 200u);
    struct Case {
        const char* what;
        std::string bytes;  // written as they are, unless a tone is asked for
        // A rate of 0 means `bytes` is written as it stands; any other rate asks for an encoded
        // tone and leaves `bytes` unused.
        int rate = 0, channels = 0;
        const char* reason;
    };
    const Case cases[] = {
        {"text", "this is not a sound", 0, 0, "not an Ogg Vorbis file"},
        {"empty", "", 0, 0, "not an Ogg Vorbis file"},
        {"an Ogg file cut inside its headers", whole.substr(0, 200), 0, 0,
         "not an Ogg Vorbis file"},
        {"stereo", "", 44100, 2, "2 channels; the game's sounds are mono"},
        {"48 kHz", "", 48000, 1, "48000 Hz; the game's sounds are at 44100 Hz"},
        {"22.05 kHz", "", 22050, 1, "22050 Hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = folder_ / "sound.ogg";
        // The unnamed stream closes at the end of its statement, so the bytes are on file before
        // the decoder opens it. Truncating matters because the cases share one file name.
        if (c.rate)
            ASSERT_TRUE(sound_testing::write_sound(file, c.rate, c.channels, 4410));
        else
            std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        const DecodedSound decoded = decode_ogg_sound(file.string());
        EXPECT_NE(decoded.error.find(c.reason), std::string::npos) << decoded.error;
        // A refused file must leave no samples behind, even when its header could be read, as with
        // the stereo tone.
        EXPECT_TRUE(decoded.samples.empty());
    }
    // Nothing writes this name, so the reason must be the system's own and not "not an Ogg Vorbis
    // file".
    const DecodedSound missing = decode_ogg_sound((folder_ / "none.ogg").string());
    EXPECT_NE(missing.error.find("No such file"), std::string::npos) << missing.error;
}

// A test tone in the game's format comes back at its length, which the window tests rely on.
TEST_F(OggSound, AToneInTheGamesFormatDecodesAtItsLength) {
    struct Case {
        int frames;
    };
    // A tenth of a second, a second and a half, and a single frame. Vorbis codes sound in blocks,
    // so the last comes back as one sample only if the decoder drops the padding after it.
    const Case cases[] = {{4410}, {66150}, {1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames");
        const fs::path file = folder_ / "tone.ogg";
        ASSERT_TRUE(sound_testing::write_sound(file, kSoundRate, 1, c.frames));
        const DecodedSound decoded = decode_ogg_sound(file.string());
        ASSERT_EQ(decoded.error, "");
        EXPECT_EQ(decoded.samples.size(), static_cast<std::size_t>(c.frames));
    }
}

/// Keeps what is said, for the test to show.
class HeardJournal : public Journal {
  public:
    // Messages of every level are kept, one to a line, so the test can search them at the end and
    // print them when a check fails.
    void log(LogLevel, std::string_view message) override { said += std::string(message) + "\n"; }
    void trace(std::string_view, const TraceFields&) override {}
    std::string said;
};

// The device's thread mixes while the game's thread starts, stops and frees sounds: a short sound
// is left to end by itself under the callback while other sounds come and go, and scenes switch
// under it. Run under the sanitizers, a voice changed without the device's lock or a sound freed
// while a voice still reads it is reported.
TEST(SdlAudio, TheDeviceMixesWhileTheGameChangesItsVoices) {
    // Must come before the audio is created, since SDL picks its driver when it opens. The dummy
    // driver needs no hardware, and the final 1 replaces any value already set.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    HeardJournal journal;
    AssetStore assets(ZIBBLE_ASSET_DIR);
    {
        // The inner scope destroys the audio before the journal is read at the end. Journal and
        // assets are declared outside it because the audio is given both and must not outlive
        // them.
        SdlAudio audio(assets, journal);
        ASSERT_TRUE(audio.has_device()) << journal.said;
        const AudioClip click("sounds/click.ogg"), letter("voices/A.ogg");
        std::uint64_t scene = 1;
        audio.enter_scene(scene);
        // Started in the app's group, so stopping a scene's sounds below leaves it alone and it
        // can run to its own end.
        audio.play(click, 1, kAppSounds);
        ASSERT_EQ(audio.sounds_playing(), 1);
        // The limit only keeps a device that never plays from hanging the test.
        const auto hung = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Each round is a whole scene: enter, start two voices, stop them. The click's remaining
        // length decides how many rounds there are.
        while (audio.sounds_playing() > 0 && std::chrono::steady_clock::now() < hung) {
            ++scene;
            audio.enter_scene(scene);
            audio.play(letter, 0.5f, scene);
            audio.play(letter, 0.5f, scene);
            // The click and the scene's two letters at most. It is an upper bound, as the device's
            // thread may end the click at any moment.
            EXPECT_LE(audio.sounds_playing(), 3);
            audio.stop_sounds(scene);
            ASSERT_LE(audio.sounds_playing(), 1) << "the scene's voices stopped, the click alone";
            // One round in seven pauses for real. The resume follows at once in each round, or the
            // click would not advance and the loop would run to its limit.
            audio.set_paused(scene % 7 == 0);
            audio.set_paused(false);
        }
        EXPECT_EQ(audio.sounds_playing(), 0) << "the click ended by itself";
        // Further scene changes, now that no voice is left, give the audio the occasion to let go
        // of the sounds it still holds.
        for (int i = 0; i < 3; ++i) audio.enter_scene(++scene);
        EXPECT_EQ(audio.sounds_held(), 0) << "every sound freed once no voice plays it";
        EXPECT_EQ(audio.sound_bytes_held(), 0);
    }
    // A clip that failed to load would have left the loop with little to mix, so that is ruled out
    // here.
    EXPECT_EQ(journal.said.find("could not load"), std::string::npos) << journal.said;
}

}  // namespace
}  // namespace zibble::sdl
