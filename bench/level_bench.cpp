// The level flow on the shipped scenes: the busiest frame of a win sequence, and loading a level.
#include <benchmark/benchmark.h>

#include <memory>

#include "levels/level_controllers.h"
#include "platform/core/engine.h"
#include "platform/media/graphics.h"
#include "platform/scene/scene_library.h"

namespace {

using namespace zibble;

constexpr double kFrame = 1.0 / 60;
constexpr int kFirstLetters = 1;  // build index of "levelone"

void open_level(Engine& engine, int index) {
    engine.system<SceneLibrary>().read_list(
        engine.system<AssetStore>().full_path("scenes/scenes.json"));
    engine.load_scene(index);
    engine.run_frame(kFrame);
}

LevelController& controller(Engine& engine) {
    return *engine.find_first_active<LevelController>();
}

/// The frame just before the first win sequence asks for the next level: about 190 sequences
/// are alive at 60 frames a second, each one making its fade step.
void BM_PeakFrameOfAWinSequence(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<Engine>();
        open_level(*engine, kFirstLetters);
        for (bool* flag : controller(*engine).kind().lock_flags) *flag = true;
        while (engine->time() < 1.0 / 60 + 3.18) engine->run_frame(kFrame);
        state.counters["sequences"] = static_cast<double>(engine->routines_running());
        state.ResumeTiming();
        engine->run_frame(kFrame);
        state.PauseTiming();
        for (bool* flag : controller(*engine).kind().lock_flags) *flag = false;
        engine.reset();  // tearing the engine down is not part of the frame
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PeakFrameOfAWinSequence)->Unit(benchmark::kMillisecond)->Iterations(30);

/// Reading, checking and making a level scene, and its first frame, as a fresh run does.
void BM_LoadALevelScene(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<Engine>();
        engine->system<SceneLibrary>().read_list(
            engine->system<AssetStore>().full_path("scenes/scenes.json"));
        state.ResumeTiming();
        engine->load_scene(static_cast<int>(state.range(0)));
        engine->run_frame(kFrame);
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadALevelScene)->Arg(1)->Arg(16)->Arg(39)->Unit(benchmark::kMillisecond);

/// Switching to another level once its files have been read (the game's usual case).
void BM_SwitchToACachedLevel(benchmark::State& state) {
    Engine engine;
    open_level(engine, 2);
    open_level(engine, kFirstLetters);
    int next = 2;
    for (auto _ : state) {
        engine.load_scene(next);
        engine.run_frame(kFrame);
        next = next == 2 ? kFirstLetters : 2;
    }
}
BENCHMARK(BM_SwitchToACachedLevel)->Unit(benchmark::kMillisecond);

}  // namespace
