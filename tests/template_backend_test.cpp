// The backend a new platform starts from fills the whole contract: a session runs over it.
#include "platform/backend_template/template_backend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/session.h"
#include "platform/core/engine.h"
#include "platform/device/services.h"
#include "platform/media/audio.h"

namespace zibble {
namespace {

// The steps build on each other: one backend, engine and session live through the whole test, so
// each check sees the state that the earlier frames left behind.
TEST(TemplateBackend, ASessionRunsOverItFromFirstFrameToQuit) {
    TemplateBackend backend;
    Engine engine;
    Session session(engine, backend);
    // A quarter of a second is exact in binary, so the engine's time carries no rounding here.
    session.frame(0.25);
    EXPECT_DOUBLE_EQ(engine.time(), 0.25) << "a manual clock gives the frame its asked length";
    EXPECT_EQ(backend.frames_presented(), 1);

    backend.queue_touch({TouchEvent::Kind::Down, 0, {10, 20}});
    session.frame(0.25);
    EXPECT_TRUE(engine.input().any_finger()) << "a queued touch reaches the engine at the poll";

    engine.system<Services>().open_url("https://example.org/");
    engine.system<Services>().set_sleep_timeout(Services::kNeverSleep);
    std::string error;
    const AudioClip* clip = engine.system<AssetStore>().load<AudioClip>("sounds/click.ogg", error);
    ASSERT_NE(clip, nullptr) << error;
    engine.system<Audio>().play_at(clip, {}, engine.create_object("player"));
    // Pausing does not drop the sound: the backend must still count one playing while it reports
    // the audio as paused.
    engine.system<Audio>().set_paused(true);
    EXPECT_EQ(backend.links(), std::vector<std::string>{"https://example.org/"});
    EXPECT_EQ(backend.sleep_timeout(), Services::kNeverSleep);
    EXPECT_EQ(backend.sounds_playing(), 1);
    EXPECT_TRUE(backend.audio_paused());

    EXPECT_FALSE(session.quit_requested());
    // The check just above shows that the earlier frames asked for no quit, so the one below can
    // only stem from this event.
    backend.queue_quit();
    session.frame(0.25);
    EXPECT_TRUE(session.quit_requested()) << "a quit handed to the sink ends the app";
}

}  // namespace
}  // namespace zibble
