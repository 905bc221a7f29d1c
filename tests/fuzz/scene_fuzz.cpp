// The scene and template checker: any bytes, as a scene file and as a template file. What the
// checker passes must build and run a few frames, so the builder and the physics are fuzzed too.
#include <string>

#include "fuzz_support.h"
#include "platform/core/engine.h"
#include "platform/media/graphics.h"
#include "platform/scene/json_file.h"
#include "platform/scene/scene_builder.h"
#include "platform/scene/scene_file.h"
#include "platform/scene/scene_library.h"

using namespace zibble;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::silence_logs();
    fuzzing::asset_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string scene = fuzzing::write_input("scenes/fuzz.json", data, size);
    fuzzing::write_input("templates/fuzz.json", data, size);
    EngineConfig config;
    config.asset_root = fuzzing::asset_folder().string();
    config.seed = 1;
    Engine engine(config);

    std::string error = engine.load_scene_file(scene);
    fuzzing::require(is_valid_utf8(error), "messages are UTF-8");
    if (error.empty())
        for (int frame = 0; frame < 3; ++frame) engine.run_frame(1.0 / 60);

    error.clear();
    std::unique_ptr<ObjectTemplate> copied =
        read_template_file(engine.system<SceneLibrary>(), "fuzz", error);
    fuzzing::require(copied || !error.empty(), "a refused template says why");
    fuzzing::require(is_valid_utf8(error), "messages are UTF-8");
    if (copied) {
        spawn(engine, *copied, {1, 2, 0});
        for (int frame = 0; frame < 3; ++frame) engine.run_frame(1.0 / 60);
    }
    DrawList drawing;
    collect_drawing(engine, drawing);
    return 0;
}
