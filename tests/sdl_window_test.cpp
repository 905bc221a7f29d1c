#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/session.h"
#include "platform/core/engine.h"
#include "platform/device/services.h"
#include "platform/media/audio.h"
#include "platform/media/graphics.h"
#include "platform/sdl/finger_tracker.h"
#include "platform/sdl/game_window.h"
#include "platform/sdl/letterbox.h"
#include "platform/sdl/picture_file.h"
#include "platform/sdl/sdl_handles.h"
#include "platform/sdl/svg_raster.h"
#include "poll_open.h"
#include "sound_file.h"

namespace zibble::sdl {
namespace {

namespace fs = std::filesystem;

// The canvas is 1920 by 1080. Width limits the scale here: 1000 / 1920 is about 0.521, so the
// canvas is 562.5 px high and (1000 - 562.5) / 2 = 218.75 px stay free above and below.
TEST(LetterboxTest, SquareWindowGetsBarsAboveAndBelow) {
    Letterbox box = Letterbox::fit(1000, 1000);
    EXPECT_FLOAT_EQ(box.scale, 1000.0f / 1920);
    EXPECT_FLOAT_EQ(box.offset.x, 0);
    EXPECT_FLOAT_EQ(box.offset.y, (1000 - 1080 * 1000.0f / 1920) / 2);
}

// Here the height limits the scale: 900 / 1080 is about 0.833, the canvas becomes 1600 px wide,
// and (2000 - 1600) / 2 = 200 px are left on either side.
TEST(LetterboxTest, WideWindowGetsBarsLeftAndRight) {
    Letterbox box = Letterbox::fit(2000, 900);
    EXPECT_FLOAT_EQ(box.scale, 900.0f / 1080);
    EXPECT_FLOAT_EQ(box.offset.y, 0);
    EXPECT_FLOAT_EQ(box.offset.x, (2000 - 1920 * 900.0f / 1080) / 2);
}

// Both directions must use the same scale and offset, or touches would miss what is drawn. Canvas
// (480, 270) lands on window (250, 359.375): 270 * 0.5208 is 140.625, plus the 218.75 px bar. The
// margin of 0.001 allows for float rounding.
TEST(LetterboxTest, WindowAndCanvasPointsRoundTrip) {
    Letterbox box = Letterbox::fit(1000, 1000);
    Vec2 window = box.to_window({480, 270});
    EXPECT_NEAR(window.x, 250, 1e-3);
    EXPECT_NEAR(window.y, 218.75 + 270 * 1000.0 / 1920, 1e-3);
    Vec2 back = box.to_canvas(window);
    EXPECT_NEAR(back.x, 480, 1e-3);
    EXPECT_NEAR(back.y, 270, 1e-3);
}

TEST(SvgRaster, NeverMakesAPictureOfMoreThan4096PixelsASide) {
    struct Case {
        const char* what;
        float drawn_height;
        int width_px, height_px;  // as the header gave them
        int width, height;        // what is made
    };
    const Case cases[] = {
        {"a square drawn small: a bit larger", 100, 36, 36, 125, 125},
        {"a square drawn huge: the limit", 10000, 36, 36, 4096, 4096},
        {"a long thin picture stops at its width", 100, 4096, 1, 4096, 1},
        {"a wide one drawn tall", 4000, 3200, 1800, 4096, 2304},
        {"a tall thin one", 100, 1, 4096, 1, 125},
        {"drawn at no height", 0, 8, 4, 2, 1},
        {"a height that is no number", std::numeric_limits<float>::quiet_NaN(), 8, 4, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int height = svg_raster_height(c.drawn_height, c.width_px, c.height_px);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(svg_raster_width(height, c.width_px, c.height_px), c.width);
    }
}

// SDL's finger ids are 64-bit and may be huge or negative, so they cannot serve as indexes. The
// tracker hands out small numbers instead, and a lifted finger's number is free again: the third
// finger gets 0, while 1 is still held by the second.
TEST(FingerTrackerTest, NumbersFingersWithTheFirstFreeNumber) {
    FingerTracker tracker;
    auto a = tracker.down(9000000001LL, {100, 100});
    auto b = tracker.down(-1, {200, 200});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->finger, 0);
    EXPECT_EQ(b->finger, 1);
    ASSERT_TRUE(tracker.up(9000000001LL, {100, 100}));
    auto c = tracker.down(77, {300, 300});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->finger, 0);
    EXPECT_EQ(c->kind, TouchEvent::Kind::Down);
}

// A finger is judged by where it lands. This one starts at y = -20, above the canvas, so its later
// move to a point inside yields no event either, and it never counts as down.
TEST(FingerTrackerTest, IgnoresFingersThatLandInTheBars) {
    FingerTracker tracker;
    EXPECT_FALSE(tracker.down(5, {100, -20}));
    EXPECT_FALSE(tracker.move(5, {100, 20}));
    EXPECT_FALSE(tracker.up(5, {100, 20}));
    EXPECT_EQ(tracker.fingers_down(), 0);
}

// Once a finger has landed on the canvas it stays tracked, and each coordinate is clamped on its
// own: (-50, 2000) becomes (0, 1080), and a lift at x = 3000 is reported at 1920 with its y of 500
// unchanged.
TEST(FingerTrackerTest, HoldsStrayingFingersToTheCanvasEdge) {
    FingerTracker tracker;
    ASSERT_TRUE(tracker.down(5, {10, 10}));
    auto moved = tracker.move(5, {-50, 2000});
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->position, (Vec2{0, 1080}));
    auto lifted = tracker.up(5, {3000, 500});
    ASSERT_TRUE(lifted);
    EXPECT_EQ(lifted->kind, TouchEvent::Kind::Up);
    EXPECT_EQ(lifted->position, (Vec2{1920, 500}));
}

// A cancel brings no position of its own, so the tracker must remember the last one. SDL finger 2
// was given number 1 and moved to (30, 40), which is where its cancel has to be. Afterwards no
// finger is held.
TEST(FingerTrackerTest, CancelAllReleasesEveryFingerWhereItLastWas) {
    FingerTracker tracker;
    ASSERT_TRUE(tracker.down(1, {10, 10}));
    ASSERT_TRUE(tracker.down(2, {20, 20}));
    ASSERT_TRUE(tracker.move(2, {30, 40}));
    std::vector<TouchEvent> cancels = tracker.cancel_all();
    ASSERT_EQ(cancels.size(), 2u);
    EXPECT_EQ(cancels[1].kind, TouchEvent::Kind::Cancel);
    EXPECT_EQ(cancels[1].finger, 1);
    EXPECT_EQ(cancels[1].position, (Vec2{30, 40}));
    EXPECT_EQ(tracker.fingers_down(), 0);
}

// Runs SDL without a display or a sound card: an offscreen window with the software
// renderer, and the dummy (or disk) audio driver.
class GameWindowTest : public ::testing::Test {
  protected:
    // SDL reads these variables when its subsystems start, so they are set before a test builds
    // its window. Tests that need another audio driver overwrite the last one. The process id and
    // test name in the folder keep tests running side by side from sharing files.
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        folder_ = fs::temp_directory_path() /
                  ("zibble_sdl_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // A white square tinted `color`, two world units wide, in the middle of the canvas.
    Sprite& add_square(Color color) {
        std::string error;
        const Image* white =
            engine_.system<AssetStore>().load<Image>("sprites/ui/white.png", error);
        EXPECT_NE(white, nullptr) << error;
        Sprite& sprite = engine_.create_object("square").add<Sprite>();
        sprite.image = white;
        sprite.color = color;
        sprite.size = {2, 2};
        return sprite;
    }

    DrawList drawing() const {
        DrawList list;
        collect_drawing(engine_, list);
        return list;
    }

    // Presents first, since the shot is of what the window shows, then goes through a PNG file so
    // that the saved picture is what gets checked. An unreadable file gives an empty picture,
    // which fails the size checks in the callers that make them.
    Picture capture(GameWindow& window) {
        window.present(drawing());
        std::string file = (folder_ / "frame.png").string();
        EXPECT_TRUE(window.take_shot(file));
        auto picture = read_picture(file);
        EXPECT_TRUE(picture.has_value());
        return picture.value_or(Picture{});
    }

    std::vector<std::int16_t> run_on_disk_audio(bool play_click);

    // Fresh for each test, and outlives any window or session a test makes in its own body.
    Engine engine_;
    fs::path folder_;
};

// Allows 2 steps of 255 in each channel, as blending and scaling round. Alpha is not compared.
void expect_colour(const Picture& picture, int x, int y, int r, int g, int b) {
    auto p = picture.pixel(x, y);
    EXPECT_NEAR(p[0], r, 2) << "at " << x << "," << y;
    EXPECT_NEAR(p[1], g, 2) << "at " << x << "," << y;
    EXPECT_NEAR(p[2], b, 2) << "at " << x << "," << y;
}

TEST_F(GameWindowTest, DrawsATintedSpriteOverTheBackground) {
    GameWindow window(engine_, engine_.system<AssetStore>(), {false, 1280, 720});
    ASSERT_TRUE(window.ok()) << window.error();
    add_square({1, 0, 0, 1});
    Picture frame = capture(window);
    ASSERT_EQ(frame.width, 1280);
    ASSERT_EQ(frame.height, 720);
    // 2 units at 108 px a unit is 216 canvas px, 144 window px, around the centre.
    expect_colour(frame, 640, 360, 255, 0, 0);
    expect_colour(frame, 640 + 60, 360 - 60, 255, 0, 0);
    expect_colour(frame, 640 + 90, 360, 26, 26, 38);  // the default background
    expect_colour(frame, 5, 5, 26, 26, 38);
}

TEST_F(GameWindowTest, BlendsSeeThroughSpritesWithWhatIsBelow) {
    GameWindow window(engine_, engine_.system<AssetStore>(), {false, 1280, 720});
    ASSERT_TRUE(window.ok()) << window.error();
    add_square({1, 1, 1, 0.5f});
    Picture frame = capture(window);
    expect_colour(frame, 640, 360, (255 + 26) / 2, (255 + 26) / 2, (255 + 38) / 2);
}

TEST_F(GameWindowTest, LetterboxesASquareWindowWithBlackBars) {
    GameWindow window(engine_, engine_.system<AssetStore>(), {false, 1000, 1000});
    ASSERT_TRUE(window.ok()) << window.error();
    add_square({0, 0, 1, 1});
    Picture frame = capture(window);
    ASSERT_EQ(frame.width, 1000);
    ASSERT_EQ(frame.height, 1000);
    // The canvas covers rows 219..781.
    expect_colour(frame, 500, 100, 0, 0, 0);
    expect_colour(frame, 500, 900, 0, 0, 0);
    expect_colour(frame, 20, 225, 26, 26, 38);
    expect_colour(frame, 500, 500, 0, 0, 255);
}

// Scenes switched back and forth: the pictures only the scene left behind drew are let go once
// the next one is on screen, and a picture both draw stays.
TEST_F(GameWindowTest, TexturesOfASceneLeftBehindAreReleasedAfterTheSwitch) {
    GameWindow window(engine_, engine_.system<AssetStore>(),
                      {false, 320, 180, /*manual_clock=*/true});
    ASSERT_TRUE(window.ok()) << window.error();
    auto picture = [this](const char* file) {
        std::string error;
        const Image* image =
            engine_.system<AssetStore>().load<Image>(std::string("sprites/ui/") + file, error);
        EXPECT_NE(image, nullptr) << error;
        return image;
    };
    // Two scenes' pictures; white.png is in both.
    const std::vector<const Image*> first{picture("white.png"), picture("button_play.png"),
                                          picture("button_home.png"), picture("cup.png")};
    const std::vector<const Image*> second{picture("white.png"), picture("button_back.png")};
    auto scene_drawing = [](const std::vector<const Image*>& images, std::uint64_t scene,
                            float shift) {
        DrawList list;
        list.scene = scene;
        for (size_t i = 0; i < images.size(); ++i) {
            DrawItem item;
            item.image = images[i];
            const float x = 100 + 200 * static_cast<float>(i) + shift;
            item.corners = {Vec2{x, 100}, Vec2{x + 150, 100}, Vec2{x + 150, 250}, Vec2{x, 250}};
            item.color = {1, 1, 1, 1};
            list.items.push_back(item);
        }
        return list;
    };
    std::uint64_t scene = 0;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (const auto* shown : {&first, &second}) {
            ++scene;
            // A few frames of each scene, its pictures moving.
            for (int frame = 0; frame < 3; ++frame) {
                window.present(scene_drawing(*shown, scene, static_cast<float>(frame)));
                EXPECT_EQ(window.textures_held(), static_cast<int>(shown->size()));
            }
        }
    }
}

// Texts are held like pictures: those of a scene left behind go once the next one is drawn,
// those it shares stay.
TEST_F(GameWindowTest, TextsOfASceneLeftBehindAreReleasedAfterTheSwitch) {
    GameWindow window(engine_, engine_.system<AssetStore>(),
                      {false, 320, 180, /*manual_clock=*/true});
    ASSERT_TRUE(window.ok()) << window.error();
    struct Case {
        std::vector<const char*> texts;  // what the scene writes
    };
    const std::vector<Case> scenes{
        {{"1", "2", "3", "4"}},
        {{"1", "cat"}},
        {{"dog", "sun", "hat"}},
    };
    std::uint64_t scene = 0;
    for (int round = 0; round < 3; ++round)
        for (const Case& shown : scenes) {
            ++scene;
            SCOPED_TRACE("scene " + std::to_string(scene));
            DrawList list;
            list.scene = scene;
            for (size_t i = 0; i < shown.texts.size(); ++i) {
                DrawItem item;
                item.kind = DrawItem::Kind::Text;
                item.text = shown.texts[i];
                item.font = "fonts/andika.ttf";
                item.text_size = 60;
                item.color = {1, 1, 1, 1};
                item.corners[0] = {200 + 300 * static_cast<float>(i), 500};
                list.items.push_back(item);
            }
            window.present(list);
            EXPECT_EQ(window.textures_held(), static_cast<int>(shown.texts.size()));
        }
}

// A picture is held at about the size it is drawn: shrunk to a little taller than drawn, and
// made again, sharper, when it is drawn taller.
TEST_F(GameWindowTest, PicturesAreHeldAtTheSizeTheyAreDrawn) {
    struct Case {
        const char* what;
        std::vector<float> heights;  // canvas pixels, one frame each (the window is the canvas)
        long side;                   // the side the 512 x 512 picture is held at after them
    };
    const Case cases[] = {
        {"drawn at full size", {512}, 512},
        {"drawn a little smaller", {450}, 512},
        {"drawn at a third", {170}, 213},
        {"drawn small", {100}, 125},
        {"drawn tiny", {40}, 50},
        {"drawn small, then large", {100, 400}, 500},
        {"drawn large, then small", {400, 100}, 500},
    };
    std::string error;
    const Image* cookie =
        engine_.system<AssetStore>().load<Image>("sprites/cakes/cookie.png", error);
    ASSERT_NE(cookie, nullptr) << error;
    ASSERT_EQ(cookie->height_px(), 512);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameWindow window(engine_, engine_.system<AssetStore>(),
                          {false, 1920, 1080, /*manual_clock=*/true});
        ASSERT_TRUE(window.ok()) << window.error();
        for (float height : c.heights) {
            DrawList list;
            DrawItem item;
            item.image = cookie;
            item.corners = {Vec2{100, 100}, Vec2{100 + height, 100},
                            Vec2{100 + height, 100 + height}, Vec2{100, 100 + height}};
            item.color = {1, 1, 1, 1};
            list.items.push_back(item);
            window.present(list);
        }
        EXPECT_EQ(window.picture_bytes_held(), c.side * c.side * 4);
    }
}

// A picture with no see-through pixel is held as YUV, its colour planes at half resolution
// (a byte and a half a pixel), and still drawn in its own colours; one with clear pixels keeps
// four bytes a pixel.
TEST_F(GameWindowTest, AnOpaquePictureIsHeldAsYuvAndDrawnInItsOwnColours) {
    AssetStore& assets = engine_.system<AssetStore>();
    std::string error;
    const Image* backdrop = assets.load<Image>("sprites/backgrounds/letters.png", error);
    ASSERT_NE(backdrop, nullptr) << error;
    const Image* cookie = assets.load<Image>("sprites/cakes/cookie.png", error);
    ASSERT_NE(cookie, nullptr) << error;
    std::optional<Picture> painted =
        read_picture(assets.full_path("sprites/backgrounds/letters.png"));
    ASSERT_TRUE(painted.has_value());
    ASSERT_EQ(painted->width, 960);
    ASSERT_EQ(painted->height, 540);

    // The window is the picture's size, so the backdrop over the canvas is drawn pixel for pixel.
    GameWindow window(engine_, assets, {false, 960, 540, /*manual_clock=*/true});
    ASSERT_TRUE(window.ok()) << window.error();
    auto drawn = [](const Image* image, Vec2 from, Vec2 to) {
        DrawItem item;
        item.image = image;
        item.corners = {from, Vec2{to.x, from.y}, to, Vec2{from.x, to.y}};
        item.color = {1, 1, 1, 1};
        return item;
    };
    DrawList list;
    list.items.push_back(drawn(backdrop, {0, 0}, {1920, 1080}));
    window.present(list);
    EXPECT_EQ(window.picture_bytes_held(), 960L * 540 * 3 / 2);
    const fs::path shot = folder_ / "backdrop.png";
    ASSERT_TRUE(window.take_shot(shot.string()));
    std::optional<Picture> frame = read_picture(shot.string());
    ASSERT_TRUE(frame.has_value());
    ASSERT_EQ(frame->width, 960);
    long off = 0, worst = 0;
    for (int y = 0; y < 540; ++y)
        for (int x = 0; x < 960; ++x)
            for (int c = 0; c < 3; ++c) {
                const long d = std::abs(frame->pixel(x, y)[c] - painted->pixel(x, y)[c]);
                off += d;
                worst = std::max(worst, d);
            }
    EXPECT_LT(static_cast<double>(off) / (960.0 * 540 * 3), 1.5) << "mean difference a channel";
    EXPECT_LT(worst, 24);

    list.items.push_back(drawn(cookie, {0, 0}, {512, 512}));  // 256 rows: held at 320
    window.present(list);
    EXPECT_EQ(window.picture_bytes_held(), 960L * 540 * 3 / 2 + 320L * 320 * 4);
}

TEST_F(GameWindowTest, PresentsOnlyWhenTheDrawingChanges) {
    GameWindow window(engine_, engine_.system<AssetStore>(), {false, 640, 360});
    ASSERT_TRUE(window.ok()) << window.error();
    Sprite& square = add_square({1, 0, 0, 1});
    window.present(drawing());
    EXPECT_EQ(window.frames_presented(), 1);
    engine_.run_frame(1.0 / 60);
    window.present(drawing());
    EXPECT_EQ(window.frames_presented(), 1);
    square.color = {0, 1, 0, 1};
    window.present(drawing());
    EXPECT_EQ(window.frames_presented(), 2);
}

// All other fields stay zero, the window id among them.
SDL_Event window_event(SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = static_cast<Uint8>(id);
    return e;
}

SDL_Event event_of_type(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

SDL_Event key_down(SDL_Keycode sym) {
    SDL_Event e = event_of_type(SDL_KEYDOWN);
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    return e;
}

// The picture on screen can be lost or shown anew while the drawing stays the same: the window
// must draw it again then, and only then.
TEST_F(GameWindowTest, RedrawsTheSameDrawingAfterEventsThatSpoilOrReshowIt) {
    struct Case {
        const char* what;
        std::vector<SDL_Event> before;  // handled and drawn before the count starts
        std::vector<SDL_Event> events;
        int redraws;
    };
    const std::vector<Case> cases{
        {"the window exposed", {}, {window_event(SDL_WINDOWEVENT_EXPOSED)}, 1},
        {"the render targets reset", {}, {event_of_type(SDL_RENDER_TARGETS_RESET)}, 1},
        {"the render device reset", {}, {event_of_type(SDL_RENDER_DEVICE_RESET)}, 1},
        // An offscreen window starts without the focus.
        {"focus lost",
         {window_event(SDL_WINDOWEVENT_FOCUS_GAINED)},
         {window_event(SDL_WINDOWEVENT_FOCUS_LOST)},
         1},
        {"focus back", {}, {window_event(SDL_WINDOWEVENT_FOCUS_GAINED)}, 1},
        {"the app sent to the background",
         {window_event(SDL_WINDOWEVENT_FOCUS_GAINED)},
         {event_of_type(SDL_APP_WILLENTERBACKGROUND)},
         1},
        {"fullscreen toggled", {}, {key_down(SDLK_F11)}, 1},
        {"fullscreen toggled back", {key_down(SDLK_F11)}, {key_down(SDLK_F11)}, 1},
        // Controls: events that leave the picture as it is draw nothing.
        {"focus gained while focused",
         {window_event(SDL_WINDOWEVENT_FOCUS_GAINED)},
         {window_event(SDL_WINDOWEVENT_FOCUS_GAINED)},
         0},
        {"focus lost while away", {}, {window_event(SDL_WINDOWEVENT_FOCUS_LOST)}, 0},
        {"a key the game ignores", {}, {key_down(SDLK_a)}, 0},
        {"the window moved", {}, {window_event(SDL_WINDOWEVENT_MOVED)}, 0},
    };
    // A window as large as the desktop keeps its size when it goes fullscreen, so only the
    // toggle itself can ask for the redraw.
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0) << SDL_GetError();
    SDL_Quit();
    add_square({1, 0, 0, 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameWindow window(engine_, engine_.system<AssetStore>(), {false, desktop.w, desktop.h});
        ASSERT_TRUE(window.ok()) << window.error();
        auto handle = [&](const std::vector<SDL_Event>& events) {
            for (SDL_Event e : events) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
            poll_open(window, engine_);
            window.present(drawing());
            window.present(drawing());  // settles whatever the events changed, size and all
        };
        handle(c.before);
        const int settled = window.frames_presented();
        window.present(drawing());
        ASSERT_EQ(window.frames_presented(), settled) << "the still picture is drawn again";
        handle(c.events);
        EXPECT_EQ(window.frames_presented(), settled + c.redraws);
    }
}

TEST_F(GameWindowTest, TheSleepTimeoutReachesTheDesktopsScreenSaver) {
    GameWindow window(engine_, engine_.system<AssetStore>(), {false, 320, 180});
    ASSERT_TRUE(window.ok()) << window.error();
    for (int round = 0; round < 2; ++round) {
        window.set_sleep_timeout(Services::kNeverSleep);
        EXPECT_FALSE(SDL_IsScreenSaverEnabled()) << "the display may still sleep";
        window.set_sleep_timeout(30);
        EXPECT_TRUE(SDL_IsScreenSaverEnabled()) << "the display is kept awake for good";
    }
}

/// A clock that moves only when the window sleeps or waits on it, or a test moves it: the pace
/// is checked in the window's own seconds, whatever the machine's load.
class SteppedClock final : public FrameClock {
  public:
    double now() override { return seconds; }
    void sleep(double s) override {
        sleeps.push_back(s);
        seconds += s;
    }
    void wait_for_event(double s) override {
        waits.push_back(s);
        // An event arriving during the wait ends it there.
        seconds += event_after && *event_after < s ? *event_after : s;
        if (event_after && *event_after < s && on_event) on_event();
    }
    double slept() const {
        double sum = 0;
        for (double s : sleeps) sum += s;
        return sum;
    }

    double seconds = 1000;
    std::vector<double> sleeps;
    std::vector<double> waits;
    std::optional<double> event_after;  // seconds into a wait at which an event arrives
    std::function<void()> on_event;     // queues that event
};

TEST_F(GameWindowTest, PaceHoldsSixtyFramesASecondAndCapsLongSteps) {
    struct Case {
        const char* what;
        double work;  // seconds the game spends on each frame
        double slept_per_frame;
    };
    const Case cases[] = {
        {"a frame that costs nothing", 0, 1.0 / 60},
        {"a frame that costs half its time", 0.5 / 60, 0.5 / 60},
        {"a frame that costs all its time", 1.0 / 60, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SteppedClock clock;
        GameWindow window(engine_, engine_.system<AssetStore>(), {false, 320, 180, false, &clock});
        ASSERT_TRUE(window.ok()) << window.error();
        window.next_frame(1.0 / 60, 0);
        EXPECT_TRUE(clock.sleeps.empty()) << "the first frame goes at once";
        for (int i = 0; i < 6; ++i) {
            clock.seconds += c.work;
            EXPECT_NEAR(window.next_frame(1.0 / 60, 0), 1.0 / 60, 1e-9);
        }
        EXPECT_NEAR(clock.slept(), 6 * c.slept_per_frame, 1e-6);
        EXPECT_TRUE(clock.waits.empty()) << "not idle: paced, never waiting";
        // A stall counts as at most 0.1 s, and the pace starts afresh rather than racing.
        clock.seconds += 0.3;
        size_t sleeps = clock.sleeps.size();
        EXPECT_DOUBLE_EQ(window.next_frame(1.0 / 60, 0), 0.1);
        EXPECT_EQ(clock.sleeps.size(), sleeps);
        EXPECT_NEAR(window.next_frame(1.0 / 60, 0), 1.0 / 60, 1e-9);
    }
}

/// Draws `images` (a red and a blue picture) side by side and checks that a shot shows them.
void expect_red_and_blue_drawn(GameWindow& window, const std::vector<const Image*>& images,
                               const fs::path& shot) {
    DrawList list;
    for (size_t i = 0; i < images.size(); ++i) {
        DrawItem item;
        item.image = images[i];
        const float x = 100 + 1000 * static_cast<float>(i);
        item.corners = {Vec2{x, 200}, Vec2{x + 600, 200}, Vec2{x + 600, 800}, Vec2{x, 800}};
        item.color = {1, 1, 1, 1};
        list.items.push_back(item);
    }
    window.present(list);
    ASSERT_TRUE(window.take_shot(shot.string()));
    std::optional<Picture> frame = read_picture(shot.string());
    ASSERT_TRUE(frame.has_value());
    // Canvas x 400 and 1400, y 500, in a 320 x 180 window.
    expect_colour(*frame, 67, 83, 220, 30, 40);
    expect_colour(*frame, 233, 83, 20, 60, 230);
}

// A page runs the last steps of opening the window between its animation frames (the sound,
// then the start scene's pictures), the page's time passing meanwhile: the pictures decoded then
// are what the first frame draws, and that time is no game time.
TEST_F(GameWindowTest, TheLastStepsOfOpeningTakeNoGameTimeAndDecodeTheFirstPictures) {
    const fs::path root = folder_ / "assets";
    fs::create_directories(root / "sprites");
    struct Colour {
        const char* file;
        Uint8 red, green, blue;
    };
    const std::vector<Colour> colours{{"red.png", 220, 30, 40}, {"blue.png", 20, 60, 230}};
    EngineConfig config;
    config.asset_root = root.string();
    Engine engine(config);
    for (bool sound_in_a_step : {false, true}) {
        SCOPED_TRACE(sound_in_a_step ? "the sound in a step" : "the sound with the window");
        std::vector<const Image*> images;
        std::vector<std::string> files;
        for (const Colour& c : colours) {
            SurfacePtr surface(
                SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 24, SDL_PIXELFORMAT_RGB24));
            ASSERT_NE(surface, nullptr) << SDL_GetError();
            SDL_FillRect(surface.get(), nullptr,
                         SDL_MapRGB(surface->format, c.red, c.green, c.blue));
            ASSERT_EQ(IMG_SavePNG(surface.get(), (root / "sprites" / c.file).c_str()), 0);
            std::string error;
            images.push_back(
                engine.system<AssetStore>().load<Image>(std::string("sprites/") + c.file, error));
            ASSERT_NE(images.back(), nullptr) << error;
            files.push_back(engine.system<AssetStore>().full_path(images.back()->path()));
        }
        SteppedClock clock;
        GameWindow window(engine, engine.system<AssetStore>(),
                          {false, 320, 180, false, &clock, sound_in_a_step}, files);
        ASSERT_TRUE(window.ok()) << window.error();
        EXPECT_EQ(window.sound_open(), !sound_in_a_step)
            << "the dummy sound device opens with the window unless it waits for a step";
        int calls = 0;
        do {
            clock.seconds += 2;  // the page's own time between its frames
            ASSERT_LT(++calls, 10) << "the opening never ends";
        } while (window.finish_opening(0.04));
        EXPECT_FALSE(window.finish_opening(0.04)) << "a finished opening has no step left";
        EXPECT_TRUE(window.sound_open()) << "no sound after the steps";
        // Decoded already: the files are not read again.
        for (const std::string& file : files) fs::remove(file);
        EXPECT_DOUBLE_EQ(window.next_frame(1.0 / 60, 0), 0) << "the opening counted as game time";
        expect_red_and_blue_drawn(window, images, folder_ / "frame.png");
    }
}

TEST_F(GameWindowTest, AManualClockNeitherPacesNorWaits) {
    SteppedClock clock;
    GameWindow window(engine_, engine_.system<AssetStore>(),
                      {false, 320, 180, /*manual_clock=*/true, &clock});
    ASSERT_TRUE(window.ok()) << window.error();
    window.present(drawing());
    for (int i = 0; i < 30; ++i) {
        EXPECT_DOUBLE_EQ(window.next_frame(0.25, std::numeric_limits<double>::infinity()), 0.25);
        window.present(drawing());
    }
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_TRUE(clock.waits.empty());
}

// How long next_frame took on the window's clock and what it returned, after presenting the
// drawing `presents` times.
struct Waited {
    // Real time spent inside the call, against the game time it handed back. The two are checked
    // apart, because a long wait could be measured rightly and still be cut short for the game.
    double seconds;
    double frame;
};

Waited time_next_frame(Engine& engine, GameWindow& window, SteppedClock& clock,
                       const DrawList& drawing, int presents, double idle_for) {
    window.next_frame(1.0 / 60, 0);  // the first frame goes at once and starts the clock
    poll_open(window, engine);       // an event waiting would end the wait at once
    for (int i = 0; i < presents; ++i) window.present(drawing);
    clock.sleeps.clear();
    clock.waits.clear();
    double before = clock.now();
    double frame = window.next_frame(1.0 / 60, idle_for);
    return {clock.now() - before, frame};
}

TEST_F(GameWindowTest, WithNothingDueAndAStillPictureItSleepsToTheDeadline) {
    SteppedClock clock;
    GameWindow window(engine_, engine_.system<AssetStore>(), {false, 320, 180, false, &clock});
    ASSERT_TRUE(window.ok()) << window.error();
    add_square({1, 0, 0, 1});
    // The second present changes nothing on screen.
    Waited waited = time_next_frame(engine_, window, clock, drawing(), 2, 0.3);
    EXPECT_EQ(clock.waits, std::vector<double>{0.3});
    EXPECT_NEAR(waited.seconds, 0.3, 1e-9);
    // The whole wait is game time, not a stall cut to 0.1 s.
    EXPECT_NEAR(waited.frame, 0.3, 1e-9);
}

TEST_F(GameWindowTest, AChangedPictureKeepsTheSixtyFramePace) {
    SteppedClock clock;
    GameWindow window(engine_, engine_.system<AssetStore>(), {false, 320, 180, false, &clock});
    ASSERT_TRUE(window.ok()) << window.error();
    add_square({1, 0, 0, 1});
    // One present: it drew something new, so the next frame may still show motion.
    Waited waited = time_next_frame(engine_, window, clock, drawing(), 1, 0.3);
    EXPECT_TRUE(clock.waits.empty()) << "it waited for an event with the picture moving";
    EXPECT_NEAR(waited.seconds, 1.0 / 60, 1e-9);
    EXPECT_NEAR(waited.frame, 1.0 / 60, 1e-9);
}

TEST_F(GameWindowTest, ATouchEndsAnIdleWaitAndIsInTheFrameItWakes) {
    SteppedClock clock;
    GameWindow window(engine_, engine_.system<AssetStore>(), {false, 320, 180, false, &clock});
    ASSERT_TRUE(window.ok()) << window.error();
    add_square({1, 0, 0, 1});
    Session session(engine_, window);
    for (int i = 0; i < 3; ++i) session.frame(1.0 / 60);  // started and shown: nothing is due
    ASSERT_GT(engine_.idle_for(), 0.1);
    clock.waits.clear();
    clock.event_after = 0.1;
    clock.on_event = [] {
        SDL_Event down{};
        down.type = SDL_FINGERDOWN;
        down.tfinger.fingerId = 7;
        down.tfinger.x = 0.5f;
        down.tfinger.y = 0.5f;
        SDL_PushEvent(&down);
    };
    double before = clock.now();
    session.frame(1.0 / 60);
    ASSERT_EQ(clock.waits.size(), 1u) << "the frame did not wait for an event";
    EXPECT_NEAR(clock.now() - before, 0.1, 1e-9) << "the wait ran on past the touch";
    ASSERT_EQ(engine_.input().touch_count(), 1);
    EXPECT_EQ(engine_.input().touch(0).phase, TouchPhase::Began);
    EXPECT_NEAR(engine_.input().touch(0).position.x, 960, 1);
}

// The wall clock's wait is SDL's: an event sent from another thread ends it, and is left for
// poll(). The long wait only keeps a broken wait from hanging the run.
TEST_F(GameWindowTest, AnEventEndsTheSystemClocksWaitAndStaysQueued) {
    GameWindow window(engine_, engine_.system<AssetStore>(), {false, 320, 180});
    ASSERT_TRUE(window.ok()) << window.error();
    poll_open(window, engine_);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    const Uint32 kind = SDL_RegisterEvents(1);
    ASSERT_NE(kind, static_cast<Uint32>(-1));
    std::jthread sender([kind] {
        SDL_Event event{};
        event.type = kind;
        SDL_PushEvent(&event);
    });
    SystemFrameClock clock;
    constexpr double kHung = 60;
    double before = clock.now();
    clock.wait_for_event(kHung);
    EXPECT_LT(clock.now() - before, kHung / 2) << "the wait ran on past the event";
    sender.join();
    SDL_Event queued{};
    EXPECT_EQ(SDL_PeepEvents(&queued, 1, SDL_PEEKEVENT, kind, kind), 1);
}

TEST_F(GameWindowTest, RunsSilentWithOneWarningWhenThereIsNoAudioDevice) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::string error;
    const AudioClip* click =
        engine_.system<AssetStore>().load<AudioClip>("sounds/click.ogg", error);
    ASSERT_NE(click, nullptr) << error;
    ::testing::internal::CaptureStderr();
    {
        GameWindow window(engine_, engine_.system<AssetStore>(), {false, 320, 180});
        EXPECT_TRUE(window.ok()) << window.error();
        Session session(engine_, window);
        engine_.system<Audio>().play_at(click, {}, engine_.create_object("player"));
        engine_.system<Audio>().set_paused(true);
    }
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("no audio device"), said.rfind("no audio device")) << said;
    EXPECT_NE(said.find("[warning] no audio device"), std::string::npos) << said;
}

// Shows one line of text; stands in for the game's labels.
class TextForTest : public Visual {
  public:
    std::string text;
    Vec2 at;
    Color color;
    // Only the first corner is set: a text item is placed by a single point, unlike a picture with
    // its four corners.
    void draw(DrawList& out) const override {
        DrawItem item;
        item.kind = DrawItem::Kind::Text;
        item.text = text;
        item.font = "fonts/andika-bold.ttf";
        item.text_size = 300;
        item.color = color;
        item.corners[0] = at;
        out.items.push_back(item);
    }
};

TEST_F(GameWindowTest, DrawsTextCentredOnItsPoint) {
    GameWindow window(engine_, engine_.system<AssetStore>(), {false, 1280, 720});
    ASSERT_TRUE(window.ok()) << window.error();
    auto& label = engine_.create_object("label").add<TextForTest>();
    label.text = "HOH";
    label.at = {600, 300};  // window 400, 200
    label.color = {1, 1, 0, 1};
    Picture frame = capture(window);
    long count = 0, sum_x = 0, sum_y = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            auto p = frame.pixel(x, y);
            if (p[0] < 200 || p[1] < 200 || p[2] > 100) continue;  // not yellow ink
            ++count;
            sum_x += x;
            sum_y += y;
        }
    ASSERT_GT(count, 1000);
    // A symmetric word in a box centred on the point: its ink centres there too.
    EXPECT_NEAR(static_cast<double>(sum_x) / count, 400, 6);
    EXPECT_NEAR(static_cast<double>(sum_y) / count, 200, 20);
}

std::vector<std::int16_t> GameWindowTest::run_on_disk_audio(bool play_click) {
    std::string file = (folder_ / "sound.raw").string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    std::string error;
    const AudioClip* click =
        engine_.system<AssetStore>().load<AudioClip>("sounds/click.ogg", error);
    EXPECT_NE(click, nullptr) << error;
    {
        GameWindow window(engine_, engine_.system<AssetStore>(), {false, 320, 180});
        EXPECT_TRUE(window.ok()) << window.error();
        Session session(engine_, window);
        if (play_click) engine_.system<Audio>().play_at(click, {}, engine_.create_object("player"));
        // The disk driver writes as its thread gets the processor: wait for the file to hold a
        // few buffers (a third of a second of mono 16-bit sound at 44.1 kHz), however long that
        // takes a busy machine. The limit only keeps a silent driver from hanging the test.
        constexpr std::uintmax_t kEnough = std::uintmax_t{44100} / 3 * 2;
        const auto hung = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::error_code ignored;
        while (fs::file_size(file, ignored) < kEnough && std::chrono::steady_clock::now() < hung)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

int loudest(const std::vector<std::int16_t>& samples) {
    int peak = 0;
    // Widened to int first, because the lowest sample, -32768, has no positive partner in 16 bits.
    // An empty list gives 0, the same as silence.
    for (std::int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

TEST_F(GameWindowTest, PlayedClipReachesTheAudioDevice) {
    std::vector<std::int16_t> samples = run_on_disk_audio(true);
    ASSERT_GT(samples.size(), 1000u);
    EXPECT_GT(loudest(samples), 100);
}

TEST_F(GameWindowTest, NothingPlayedIsSilence) {
    std::vector<std::int16_t> samples = run_on_disk_audio(false);
    // Silence has to be written as zeros. Without this check an empty file would pass as silent.
    ASSERT_GT(samples.size(), 1000u);
    EXPECT_EQ(loudest(samples), 0);
}

TEST_F(GameWindowTest, PausedAudioDropsNewClips) {
    engine_.system<Audio>().set_paused(true);
    std::vector<std::int16_t> samples = run_on_disk_audio(true);
    ASSERT_GT(samples.size(), 1000u);
    EXPECT_EQ(loudest(samples), 0);
}

TEST_F(GameWindowTest, StoppingTheSoundsOfASceneHaltsItsChannelsOnly) {
    std::string error;
    const AudioClip* win =
        engine_.system<AssetStore>().load<AudioClip>("sounds/winsound1.ogg", error);
    ASSERT_NE(win, nullptr) << error;
    GameWindow window(engine_, engine_.system<AssetStore>(), {false, 320, 180});
    ASSERT_TRUE(window.ok()) << window.error();
    const SoundGroup scene = kAppSounds + 5, next_scene = scene + 1;
    window.play(*win, 1, scene);
    window.play(*win, 1, kAppSounds);
    window.play(*win, 1, scene);
    window.set_audio_paused(true);  // held where they are, so that none ends while the test looks
    ASSERT_EQ(window.sounds_playing(), 3) << "the dummy device takes all three";
    window.stop_sounds(next_scene);
    EXPECT_EQ(window.sounds_playing(), 3) << "another scene's stop leaves them";
    window.stop_sounds(scene);
    EXPECT_EQ(window.sounds_playing(), 1)
        << "the scene's two channels halt, the kept sound goes on";
    window.stop_sounds(kAppSounds);  // the one left was the kept sound
    EXPECT_EQ(window.sounds_playing(), 0);
}

// Sounds are decoded when first played and held while their scene (or the one just left) may
// still use them: touring many scenes holds no more than two scenes' sounds.
TEST_F(GameWindowTest, SoundsOfScenesLeftBehindAreFreedAfterTheSwitch) {
    GameWindow window(engine_, engine_.system<AssetStore>(),
                      {false, 320, 180, /*manual_clock=*/true});
    ASSERT_TRUE(window.ok()) << window.error();
    ASSERT_TRUE(window.sound_open()) << "the dummy device opens";
    auto clip = [this](const char* file) {
        std::string error;
        const AudioClip* sound = engine_.system<AssetStore>().load<AudioClip>(file, error);
        EXPECT_NE(sound, nullptr) << error;
        return sound;
    };
    auto show = [&window](std::uint64_t scene) {
        DrawList list;
        list.scene = scene;
        window.present(list);
    };
    struct Case {
        std::vector<const AudioClip*> sounds;  // what the scene plays, none shared
    };
    const std::vector<Case> scenes{
        {{clip("sounds/click.ogg"), clip("sounds/appear.ogg"), clip("sounds/notmatch.ogg")}},
        {{clip("sounds/winsound1.ogg"), clip("sounds/levelstart.ogg")}},
        {{clip("voices/A.ogg"), clip("voices/B.ogg")}},
        {{clip("voices/C.ogg")}},
    };
    size_t left = 0;  // how many sounds the scene left behind played
    for (std::uint64_t scene = 1; scene <= 3 * scenes.size(); ++scene) {
        SCOPED_TRACE("scene " + std::to_string(scene));
        const Case& shown = scenes[(scene - 1) % scenes.size()];
        show(scene);
        EXPECT_EQ(window.sounds_held(), static_cast<int>(left)) << "on entering";
        for (const AudioClip* sound : shown.sounds) window.play(*sound, 1, scene);
        EXPECT_EQ(window.sounds_held(), static_cast<int>(left + shown.sounds.size()))
            << "after playing";
        window.stop_sounds(scene);  // none goes on sounding into the scene after next
        left = shown.sounds.size();
    }
}

// Decoded sounds are held as 16-bit mono at 44.1 kHz, the format the game's sounds are made in, so
// those are held at their own size: nothing is held at a wider format that would double each of
// them. A file in another format is refused and holds nothing.
TEST_F(GameWindowTest, DecodedSoundsAreHeldAsMonoAt44kHz) {
    struct Case {
        const char* file;
        int rate;
        int channels;
        int frames;
        long held_bytes;  // 16-bit mono at 44.1 kHz
    };
    const std::vector<Case> cases{
        {"short.ogg", 44100, 1, 4410, 4410L * 2},
        {"long.ogg", 44100, 1, 66150, 66150L * 2},
        {"stereo.ogg", 44100, 2, 22050, 0},
        {"48k.ogg", 48000, 1, 4800, 0},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(sound_testing::write_sound(folder_ / c.file, c.rate, c.channels, c.frames));
    AssetStore sounds(folder_.string());
    GameWindow window(engine_, sounds, {false, 320, 180, /*manual_clock=*/true});
    ASSERT_TRUE(window.ok()) << window.error();
    long before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        window.play(AudioClip(c.file), 0, kAppSounds);
        EXPECT_EQ(window.sound_bytes_held() - before, c.held_bytes);
        before = window.sound_bytes_held();
    }
    // Played before any scene was shown, they go two switches on, bytes and all.
    window.stop_sounds(kAppSounds);
    DrawList list;
    for (std::uint64_t scene = 1; scene <= 2; ++scene) {
        list.scene = scene;
        window.present(list);
    }
    EXPECT_EQ(window.sounds_held(), 0);
    EXPECT_EQ(window.sound_bytes_held(), 0);
}

// A sound still heard is not cut by freeing: it is held until it ends.
TEST_F(GameWindowTest, ASoundStillHeardIsKeptAcrossSceneSwitches) {
    GameWindow window(engine_, engine_.system<AssetStore>(),
                      {false, 320, 180, /*manual_clock=*/true});
    ASSERT_TRUE(window.ok()) << window.error();
    std::string error;
    const AudioClip* win =
        engine_.system<AssetStore>().load<AudioClip>("sounds/winsound1.ogg", error);
    ASSERT_NE(win, nullptr) << error;
    DrawList list;
    list.scene = 1;
    window.present(list);
    window.play(*win, 1, kAppSounds);
    window.set_audio_paused(
        true);  // held where it is, so that it does not end while the test looks
    for (std::uint64_t scene = 2; scene <= 4; ++scene) {
        list.scene = scene;
        window.present(list);
    }
    EXPECT_EQ(window.sounds_playing(), 1);
    EXPECT_EQ(window.sounds_held(), 1);
}

// What the game holds of a shipped sound it plays is the whole file at its own size, once: the
// samples themselves are compared where they are decoded (OggSound), and what the device plays of
// them in the disk-audio runs.
TEST_F(GameWindowTest, ShippedSoundsOfEachKindAreHeldWholeOnce) {
    for (const sound_testing::ShippedSound& c : sound_testing::kShippedSoundOfEachKind) {
        SCOPED_TRACE(c.file);
        std::string error;
        const AudioClip* clip = engine_.system<AssetStore>().load<AudioClip>(c.file, error);
        ASSERT_NE(clip, nullptr) << error;
        std::optional<sound_testing::Sound> file =
            sound_testing::read_sound(fs::path(ZIBBLE_ASSET_DIR) / c.file);
        ASSERT_TRUE(file && file->channels == 1) << "a whole mono Ogg Vorbis file";
        GameWindow window(engine_, engine_.system<AssetStore>(),
                          {false, 320, 180, /*manual_clock=*/true});
        ASSERT_TRUE(window.ok()) << window.error();
        ASSERT_TRUE(window.sound_open()) << "the dummy device opens";
        window.play(*clip, 1, kAppSounds);
        window.play(*clip, 1, kAppSounds);
        EXPECT_EQ(window.sounds_held(), 1) << "decoded once for both";
        EXPECT_EQ(window.sound_bytes_held(), static_cast<long>(file->samples.size() * 2))
            << "every frame of the file, 16-bit mono";
    }
}

// A file that is not a sound the game can play is named in one warning, and the game goes on.
TEST_F(GameWindowTest, ASoundThatWillNotDecodeIsNamedInOneWarning) {
    std::ifstream shipped(fs::path(ZIBBLE_ASSET_DIR) / "voices/A.ogg", std::ios::binary);
    const std::string whole(std::istreambuf_iterator<char>(shipped), {});
    ASSERT_GT(whole.size(), 200u);
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"text", "this is not a sound"},
        {"an Ogg file cut inside its headers", whole.substr(0, 200)},
        {"empty", ""},
    };
    fs::create_directories(folder_ / "sounds");
    EngineConfig config;
    config.asset_root = folder_.string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(folder_ / "sounds/bad.ogg", std::ios::binary | std::ios::trunc) << c.bytes;
        Engine engine(config);
        std::string error;
        const AudioClip* bad = engine.system<AssetStore>().load<AudioClip>("sounds/bad.ogg", error);
        ASSERT_NE(bad, nullptr) << error;
        ::testing::internal::CaptureStderr();
        {
            GameWindow window(engine, engine.system<AssetStore>(),
                              {false, 320, 180, /*manual_clock=*/true});
            EXPECT_TRUE(window.ok()) << window.error();
            window.play(*bad, 1, kAppSounds);
            window.play(*bad, 1, kAppSounds);
            EXPECT_EQ(window.sounds_playing(), 0) << "nothing plays";
            EXPECT_EQ(window.sounds_held(), 0);
        }
        const std::string said = ::testing::internal::GetCapturedStderr();
        const std::string warning = "[warning] could not load sound \"sounds/bad.ogg\": ";
        const size_t at = said.find(warning);
        ASSERT_NE(at, std::string::npos) << said;
        EXPECT_EQ(said.find("could not load sound", at + warning.size()), std::string::npos)
            << "reported once: " << said;
        const size_t reason = at + warning.size();
        EXPECT_FALSE(said.substr(reason, said.find('\n', reason) - reason).empty())
            << "with the reason: " << said;
    }
}

}  // namespace
}  // namespace zibble::sdl
