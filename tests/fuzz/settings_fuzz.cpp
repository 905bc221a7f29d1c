// The settings reader: any bytes as the game's settings file. It gives settings or a reason,
// never both; what it accepts writes out as JSON again and reads back the same.
#include <string>

#include "fuzz_support.h"
#include "platform/scene/assets.h"
#include "platform/scene/json_file.h"
#include "shared/game_settings.h"

using namespace zibble;

namespace {

// Puts each input through the settings loader twice: first as raw bytes, then as JSON rebuilt from
// the values that the first load accepted. Both loads go through read_settings, which replaces its
// one static store on every call, so a pointer it gave should be used only until the next call. A
// refused input ends the run once its reason has been checked.
const GameSettings* read_settings(std::string& error) {
    static std::unique_ptr<AssetStore> store;
    store = std::make_unique<AssetStore>(fuzzing::asset_folder().string());  // reads it anew
    return store->load<GameSettings>(GameSettings::kPath, error);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::asset_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::write_input(GameSettings::kPath, data, size);
    std::string error;
    const GameSettings* settings = read_settings(error);
    fuzzing::require(settings ? error.empty() : !error.empty(), "settings or a reason, not both");
    fuzzing::require(is_valid_utf8(error), "messages are UTF-8");
    if (!settings) return 0;
    fuzzing::require(is_valid_utf8(settings->storeHost) && is_valid_utf8(settings->reviewId),
                     "accepted settings are UTF-8");

    const nlohmann::json written = {{"storeHost", settings->storeHost},
                                    {"reviewId", settings->reviewId},
                                    {"adsNoFill", settings->adsNoFill}};
    // Copied out before the second read_settings call, which destroys the store that settings came
    // from. The comparison at the end must not go through the old pointer.
    const std::string store_host = settings->storeHost, review_id = settings->reviewId;
    const bool no_fill = settings->adsNoFill;
    // dump() throws on a string that is not UTF-8, so the UTF-8 check above has to come first.
    const std::string text = written.dump();
    fuzzing::write_input(GameSettings::kPath, reinterpret_cast<const std::uint8_t*>(text.data()),
                         text.size());
    const GameSettings* again = read_settings(error);
    fuzzing::require(again != nullptr, "written settings read back");
    fuzzing::require(again->storeHost == store_host && again->reviewId == review_id &&
                         again->adsNoFill == no_fill,
                     "written settings read back the same");
    return 0;
}
