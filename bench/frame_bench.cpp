// One frame of a busy scene: 50 objects, 20 of them with bodies, 200 routines waiting.
#include <benchmark/benchmark.h>

#include "platform/core/engine.h"
#include "platform/media/graphics.h"
#include "platform/physics/physics.h"

namespace {

using namespace zibble;

class Ticker : public Component {
  public:
    int steps = 0;
    void start() override {
        // The pauses run from 0.05 s to 0.5 s, so at 60 frames a second a routine wakes about
        // every 3 to 30 frames and waits in between.
        for (int i = 0; i < 10; ++i) start_routine(tick(0.05 * (i + 1)));
    }
    Routine tick(double pause) {
        for (;;) {
            co_await seconds(pause);
            ++steps;
        }
    }
};

void BM_FrameOfBusyScene(benchmark::State& state) {
    Engine engine;
    for (int i = 0; i < 50; ++i) {
        SceneObject& object = engine.create_object("object " + std::to_string(i));
        // Lays the objects out in rows of ten: object 37 lands at x = 7 - 5 = 2, y = 3 - 2 = 1.
        object.set_position({static_cast<float>(i % 10) - 5, static_cast<float>(i / 10) - 2, 0});
        object.add<Sprite>();
        if (i < 20) {
            object.add<Body>().bodyType = BodyType::Kinematic;
            object.add<BoxCollider>();
        }
        if (i < 20) object.add<Ticker>();  // 20 x 10 routines
    }
    // Runs before the timed loop, so that work done only on a first frame stays out of the
    // measurement.
    engine.run_frame(1.0 / 60);
    DrawList drawing;
    for (auto _ : state) {
        engine.run_frame(1.0 / 60);
        collect_drawing(engine, drawing);
        // Keeps the compiler from dropping the list as unused.
        benchmark::DoNotOptimize(drawing.items.data());
    }
}
BENCHMARK(BM_FrameOfBusyScene);

}  // namespace

BENCHMARK_MAIN();
