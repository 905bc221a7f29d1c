/*
 * Finds the folder that holds the game's scene list. The candidate places come from the options,
 * the running program's own path and the environment; they are tried in order until one holds the
 * list, and a search without success is turned into an error text. File system errors go into
 * error codes, so a place that cannot be read counts as a miss and the search goes on.
 */
#include "app/asset_folder.h"

#include <cstdlib>
#include <system_error>

namespace zibble {

namespace fs = std::filesystem;

namespace {

/// True when `folder` holds the scene list; else `why` gets the system's reason when it gave one
/// beyond "not there" (a folder that may not be read, a link loop).
bool holds_assets(const fs::path& folder, std::string& why) {
    std::error_code ec;
    if (fs::is_regular_file(folder / kSceneListFile, ec)) return true;
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
        why = ec.message();
    return false;
}

fs::path absolute_or_same(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    // When no absolute path can be had, the path stays as given and is still tried.
    return ec ? path : absolute.lexically_normal();
}

}  // namespace

AssetFolderSearch find_asset_folder(const AssetFolderPlaces& places) {
    std::vector<fs::path> candidates;
    if (places.chosen) {
        candidates.push_back(*places.chosen);
    } else {
        // With /usr/bin/zibble and ../share/zibble/assets this gives
        // /usr/bin/../share/zibble/assets, which absolute_or_same shortens to
        // /usr/share/zibble/assets.
        if (!places.executable.empty())
            candidates.push_back(places.executable.parent_path() /
                                 places.installed_from_executable);
        if (!places.source_tree.empty()) candidates.push_back(places.source_tree);
    }
    AssetFolderSearch search;
    for (const fs::path& candidate : candidates) {
        search.tried.push_back(absolute_or_same(candidate));
        // Added for every place, even when it stays empty, so that reasons[i] belongs to tried[i].
        std::string& why = search.reasons.emplace_back();
        if (holds_assets(search.tried.back(), why)) {
            search.found = search.tried.back();
            break;
        }
    }
    return search;
}

AssetFolderPlaces asset_folder_places(const Options& options) {
    AssetFolderPlaces places;
    if (options.assets) places.chosen = *options.assets;
    std::error_code ec;
    // On failure the path comes back empty, and find_asset_folder then skips the installed place.
    places.executable = fs::read_symlink("/proc/self/exe", ec);
    places.installed_from_executable = ZIBBLE_INSTALLED_ASSETS_FROM_EXE;
    if (!std::getenv("ZIBBLE_NO_SOURCE_ASSETS")) places.source_tree = ZIBBLE_ASSET_DIR;
    return places;
}

std::string no_asset_folder_message(const AssetFolderSearch& search) {
    const std::string hint = "; --assets DIR names one";
    if (search.tried.empty()) return "no asset folder: no place to look" + hint;
    std::string message = std::string("no asset folder (a folder with ") + kSceneListFile + ") in";
    for (size_t i = 0; i < search.tried.size(); ++i) {
        message += (i ? ", " : " ") + search.tried[i].string();
        if (i < search.reasons.size() && !search.reasons[i].empty())
            message += " (" + search.reasons[i] + ")";
    }
    return message + hint;
}

}  // namespace zibble
