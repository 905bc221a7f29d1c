/*
 * Turns the command line into one run mode and its result into the exit code. Options that do not
 * parse give 2, a missing asset folder 1 and an escaped exception 3; otherwise the chosen mode
 * decides. The asset folder is settled before the mode starts.
 */
#include <exception>
#include <iostream>

#include "app/asset_folder.h"
#include "app/run_modes.h"
#include "app/windowed.h"

namespace {

int run(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    std::optional<zibble::Options> options = zibble::parse_options(args, error);
    if (!options) {
        std::cerr << "zibble: " << error << '\n' << zibble::usage();
        return 2;
    }
    // Help and version must work where no assets are installed.
    bool needs_assets = options->mode != zibble::Options::Mode::Help &&
                        options->mode != zibble::Options::Mode::Version;
    if (needs_assets) {
        zibble::AssetFolderSearch assets =
            zibble::find_asset_folder(zibble::asset_folder_places(*options));
        if (assets.found.empty()) {
            std::cerr << "zibble: " << zibble::no_asset_folder_message(assets) << '\n';
            return 1;
        }
        // The mode functions get only the options, so the folder found travels in them.
        options->assets = assets.found.string();
    }
    switch (options->mode) {
        case zibble::Options::Mode::Headless:
            return zibble::run_headless(*options);
        case zibble::Options::Mode::Validate:
            return zibble::run_validate(*options);
        case zibble::Options::Mode::ListScenes:
            return zibble::run_list_scenes(*options);
        case zibble::Options::Mode::Window:
            return zibble::run_windowed(*options);
        case zibble::Options::Mode::Help:
            // The comma operator prints first, then yields 0 as the exit code.
            return std::cout << zibble::help(), 0;
        case zibble::Options::Mode::Version:
            return std::cout << zibble::version() << '\n', 0;
    }
    // Reached only if the mode matches no case above.
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Whatever escaped the game ends it with a message instead of an abort.
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "zibble: unexpected error: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "zibble: unexpected error\n";
    }
    return 3;
}
