#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"

namespace zibble {

/// A folder counts as the asset folder when it holds this file: the game cannot start without it.
inline constexpr const char* kSceneListFile = "scenes/scenes.json";

/// The places the asset folder may be, in order of choice.
struct AssetFolderPlaces {
    std::optional<std::filesystem::path> chosen;  // --assets: when given, the only place looked at
    std::filesystem::path executable;             // the running program; empty when unknown
    std::filesystem::path installed_from_executable;  // e.g. ../share/zibble/assets
    std::filesystem::path source_tree;                // empty: not looked at
};

struct AssetFolderSearch {
    std::filesystem::path found;               // absolute; empty when no place holds the assets
    std::vector<std::filesystem::path> tried;  // every place looked at, in order
    std::vector<std::string> reasons;          // for each place tried, the system's reason or ""
};

/// Looks at --assets if given, else the installed place next to the executable, else the
/// source tree.
AssetFolderSearch find_asset_folder(const AssetFolderPlaces& places);

/// The places for this run: --assets, /proc/self/exe with the installed layout, and the source
/// tree unless ZIBBLE_NO_SOURCE_ASSETS is set (so that a broken install cannot pass unnoticed).
AssetFolderPlaces asset_folder_places(const Options& options);

/// The error for a search that found nothing, naming every place tried.
std::string no_asset_folder_message(const AssetFolderSearch& search);

}  // namespace zibble
