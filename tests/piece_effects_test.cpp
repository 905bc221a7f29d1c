// The sparkles that follow the A piece's lock flag, and the appearing sound's four beats.
#include "pieces/piece_effects.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "piece_world.h"
#include "pieces/letter_family.h"

namespace zibble {
namespace {

using piece_testing::Event;
using piece_testing::json;
using piece_testing::PieceWorld;

// Held as floats, while the test below compares with the doubles 7.2 and 3.6. 7.2f merely widened
// to double does not equal 7.2, so the trace has to give the position in a form that does.
constexpr Vec2 kEffectAt{7.2f, 3.6f};

// The extra braces around the component make "components" an array of one object. The effect named
// here is the name expected in the spawn event.
json effect_scene() {
    return json::array(
        {{{"name", "A placed effect"},
          {"position", piece_testing::at(kEffectAt, 0)},
          {"components", {{{"type", "PF_A"}, {"particaleffect1", "match effect"}}}}}});
}

// Flags are cleared on both sides of a test: one left set earlier would spawn the effect too soon,
// and one left set here would reach later tests.
class PF_ATest : public ::testing::Test {
  protected:
    void SetUp() override { piece_testing::clear_lock_flags(); }
    void TearDown() override { piece_testing::clear_lock_flags(); }
};

TEST_F(PF_ATest, SpawnsOnceWhenLockedASetsAndClearingDoesNotRearm) {
    PieceWorld w(effect_scene());
    ASSERT_EQ(w.load_error, "");
    w.run(0.5);
    EXPECT_TRUE(w.trace.of("spawn").empty());

    Aletter::Locked_A = true;
    w.frame();
    std::vector<Event> spawns = w.trace.of("spawn");
    ASSERT_EQ(spawns.size(), 1u);
    EXPECT_EQ(spawns[0].fields["name"], "match effect");
    EXPECT_EQ(spawns[0].fields["x"], 7.2);
    EXPECT_EQ(spawns[0].fields["y"], 3.6);
    const double spawned_at = spawns[0].time;

    // The flag falls and rises again within the effect's life. These runs add up to 3.2 seconds,
    // just past the 3 after which the destroy is expected.
    w.run(0.5);
    Aletter::Locked_A = false;
    w.run(0.5);
    Aletter::Locked_A = true;
    w.run(2.2);
    EXPECT_EQ(w.trace.of("spawn").size(), 1u);

    std::vector<Event> gone = w.trace.of("destroy");
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].fields["id"], spawns[0].fields["id"]);
    EXPECT_GE(gone[0].time, spawned_at + 3 - 1e-6);
    EXPECT_LT(gone[0].time, spawned_at + 3 + w.dt);
}

TEST_F(PF_ATest, SpawnsOnItsFirstFrameWhenLockedAIsAlreadySet) {
    // Set before the world exists, so the component sees no change of the flag, only its value.
    Aletter::Locked_A = true;
    PieceWorld w(effect_scene());
    ASSERT_EQ(w.load_error, "");
    w.frame();
    EXPECT_EQ(w.trace.of("spawn").size(), 1u);
    w.run(1);
    EXPECT_EQ(w.trace.of("spawn").size(), 1u);
}

TEST_F(PF_ATest, IgnoresEveryOtherLetterFlag) {
    PieceWorld w(effect_scene());
    ASSERT_EQ(w.load_error, "");
    w.frame();
// Relies on the letter list leaving out Aletter, whose flag would otherwise be set here and spawn
// the effect.
#define ZIBBLE_SET_FLAG(Class, Flag, Marker) Class::Flag = true;
    ZIBBLE_LETTER_CLASSES(ZIBBLE_SET_FLAG)
#undef ZIBBLE_SET_FLAG
    w.run(1);
    EXPECT_TRUE(w.trace.of("spawn").empty());
}

TEST(letterapperTest, PlaysAtItsFourBeatsWhileItsObjectLasts) {
    struct Case {
        std::optional<double> removed_after;
        std::vector<double> beats;
    };
    // Removal at 2.0 seconds falls between the beats at 1.6 and 2.3, so two sounds remain; removal
    // at 0.5 comes before the first beat.
    const Case cases[] = {{std::nullopt, {0.8, 1.6, 2.3, 3.0}}, {2.0, {0.8, 1.6}}, {0.5, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed_after ? "removed after " + std::to_string(*c.removed_after)
                                     : std::string("kept"));
        PieceWorld w(json::array(
            {{{"name", "appear sound"},
              {"position", {1, 2, 0}},
              {"components",
               {{{"type", "letterapper"}, {"letterapperinside", "sounds/appear.ogg"}}}}}}));
        ASSERT_EQ(w.load_error, "");
        w.frame();
        // Beats are counted from the time reached after the object's first frame, so that frame
        // has to run before the clock is read.
        const double started_at = w.engine.time();
        if (c.removed_after) {
            w.run_until(started_at + *c.removed_after);
            w.engine.destroy(w.find("appear sound"));
        }
        w.run_until(started_at + 4);
        std::vector<Event> played = w.trace.sounds("appear");
        ASSERT_EQ(played.size(), c.beats.size());
        for (size_t i = 0; i < played.size(); ++i) {
            EXPECT_GE(played[i].time, started_at + c.beats[i] - 1e-9) << "beat " << i;
            EXPECT_LT(played[i].time, started_at + c.beats[i] + w.dt) << "beat " << i;
            EXPECT_EQ(played[i].fields["x"], 1);
            EXPECT_EQ(played[i].fields["y"], 2);
        }
    }
}

}  // namespace
}  // namespace zibble
