// The sound-set reader: any bytes as a sound set file.
#include <string>

#include "fuzz_support.h"
#include "platform/scene/assets.h"
#include "platform/scene/json_file.h"
#include "shared/sound_set.h"

using namespace zibble;

// Feeds arbitrary bytes through the asset store's sound-set reader and checks that a load ends
// either in a usable set or in a UTF-8 reason. The folder is copied here, so that the first input
// does not pay for it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::asset_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Writing truncates the file, so nothing of a longer earlier input remains.
    fuzzing::write_input("sounds/fuzz.soundset.json", data, size);
    AssetStore store(fuzzing::asset_folder().string());  // a fresh one reads the file anew
    std::string error;
    const scritableobject* set = store.load<scritableobject>("sounds/fuzz.soundset.json", error);
    fuzzing::require(set ? error.empty() : !error.empty(), "a set or a reason, not both");
    fuzzing::require(is_valid_utf8(error), "messages are UTF-8");
    if (set)
        for (const AudioClip* clip :
             {set->whenplayertouchletter, set->whenplayermathletter, set->notmatch, set->levelstart,
              set->winsound1, set->winsound2})
            fuzzing::require(clip != nullptr, "a loaded set has all six sounds");
    return 0;
}
