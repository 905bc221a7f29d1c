// The win decorations: the cup's trigger, the background fade step and the flare turner.
#include "levels/win_decorations.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "level_world.h"
#include "platform/media/graphics.h"
#include "platform/media/ui.h"

namespace zibble {
namespace {

using level_testing::json;
using level_testing::LevelWorld;

// The background's tint is not white, so the fade test can tell that the first step replaces it;
// the cup's Animator has a clip for the trigger that the cup fires.
json decorations() {
    return {
        {"objects",
         {{{"name", "cup"},
           {"components",
            {{{"type", "Animator"},
              {"clips", {{{"trigger", "cupdown"}, {"keys", {{{"time", 0}}}}}}}},
             {{"type", "mycupwin"}}}}},
          {{"name", "background"},
           {"components",
            {{{"type", "UiImage"}, {"color", {0.2, 0.5, 0.7, 1}}}, {{"type", "transparency"}}}}},
          {{"name", "flare"}, {"components", {{{"type", "RotateFlareHolder"}}}}}}}};
}

TEST(WinDecorations, TheCupFiresItsTriggerEachTimeItIsCalled) {
    LevelWorld w({{0, decorations()}});
    w.open(0);
    auto* cup = w.find("cup")->get<mycupwin>();
    cup->mycupmovedown();
    cup->mycupmovedown();
    auto triggers = w.trace.of("trigger");
    ASSERT_EQ(triggers.size(), 2u);
    EXPECT_EQ(triggers[0].fields["name"], "cupdown");
    EXPECT_EQ(w.find("cup")->get<Animator>()->playing(), "cupdown");
}

TEST(WinDecorations, EachFadeStepLowersTheAlphaByATenthOfTheFrameTime) {
    LevelWorld w({{0, decorations()}});
    w.dt = 0.05;
    w.open(0);
    auto* fade = w.find("background")->get<transparency>();
    fade->changecolor();
    EXPECT_EQ(fade->image, w.find("background")->get<UiImage>());
    // A step is 0.1 * 0.05 = 0.005, so the first takes 1 to 0.995.
    EXPECT_FLOAT_EQ(fade->time, 0.995f);
    EXPECT_EQ(fade->image->color, (Color{1, 1, 1, 0.995f})) << "the tint gives way to white";
    // Another 300 steps take off 1.5 and end near -0.505.
    for (int i = 0; i < 300; ++i) fade->changecolor();
    EXPECT_LT(fade->image->color.a, 0) << "no lower bound";
}

glm::quat spin_after(double seconds, double frame_time) {
    LevelWorld w({{0, decorations()}});
    w.dt = frame_time;
    w.open(0);
    // open() has already run one frame, so one less is left: with `seconds` equal to `frame_time`
    // nothing more runs and the flare has turned once.
    w.run(seconds - frame_time);
    return w.find("flare")->orientation();
}

TEST(WinDecorations, TheFlareSpinsAboutItsOwnAxesAtTheSameRateAtAnyFrameRate) {
    // One frame of dt turns about the own y, then x, then z axis.
    const float dt = 0.1f;
    glm::quat one = spin_after(dt, dt);
    // Read from left to right, the product turns about axes that move with the object; another
    // order gives another orientation.
    glm::quat expected = glm::angleAxis(glm::radians(-60 * dt), glm::vec3(0, 1, 0)) *
                         glm::angleAxis(glm::radians(-30 * dt), glm::vec3(1, 0, 0)) *
                         glm::angleAxis(glm::radians(-12 * dt), glm::vec3(0, 0, 1));
    // q and -q are the same rotation, hence the absolute value: 1 means equal whichever sign comes
    // out.
    EXPECT_NEAR(glm::abs(glm::dot(one, expected)), 1, 1e-6);

    // Over a second the frame rate changes the path only a little: small turns nearly commute.
    glm::quat at60 = spin_after(1, 1.0 / 60);
    glm::quat at144 = spin_after(1, 1.0 / 144);
    // The angle between two unit quaternions is 2 * acos(|dot|). Rounding can push the dot just
    // over 1, where acos gives NaN, so it is capped.
    float angle_between =
        glm::degrees(2 * std::acos(std::min(1.0f, glm::abs(glm::dot(at60, at144)))));
    EXPECT_LT(angle_between, 0.5f);
    // And it has really turned: about 68 degrees in all after one second.
    float turned = glm::degrees(2 * std::acos(std::min(1.0f, glm::abs(at60.w))));
    // Rates of 60, 30 and 12 degrees a second combine to sqrt(3600 + 900 + 144), about 68.1; w
    // alone gives the angle from the unturned pose.
    EXPECT_NEAR(turned, 68, 3);
}

TEST(WinDecorations, TheLevelManagerMustSitOnATopLevelObject) {
    json nested = {
        {"objects",
         {{{"name", "menus"},
           {"children",
            {{{"name", "level manager"}, {"components", {{{"type", "Levelmanger"}}}}}}}}}}};
    LevelWorld w({{0, nested}});
    std::string error;
    // The scene is refused as a whole: the lookup gives null and fills `error`, which names the
    // object by its path from the top.
    EXPECT_EQ(w.engine.system<SceneLibrary>().scene("main nemu", error), nullptr);
    EXPECT_NE(error.find("object \"menus/level manager\": component \"Levelmanger\": is kept "
                         "across scene loads and must sit on a top-level object"),
              std::string::npos)
        << error;
}

}  // namespace
}  // namespace zibble
