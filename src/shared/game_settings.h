#pragma once

#include <memory>
#include <string>

#include "platform/scene/assets.h"

namespace zibble {

/// The game's own settings, read from `settings.json` in the asset folder: values that differ
/// between builds of the game but not between scenes.
class GameSettings : public Asset {
  public:
    static constexpr const char* kPath = "settings.json";

    /// Host name of the app store whose pages the store buttons open; empty for a build with no
    /// store, which shows no store or share button.
    std::string storeHost;
    /// The store's review identifier for this game, already percent-encoded; empty when unset.
    std::string reviewId;
    /// The window asks for a grown-up before any link takes the player out of the game.
    bool grownUpGate = true;
    /// Every ad stand-in answers "no fill" in the window: loads fail, nothing is ever shown.
    bool adsNoFill = false;
    /// Switch play: the key highlight steps by itself every this many seconds; 0 is off.
    double switchStep = 0;

    explicit GameSettings(std::string path) : Asset(std::move(path)) {}
    static std::unique_ptr<GameSettings> load(AssetStore& store, const std::string& path,
                                              std::string& error);
    /// From now on `store` serves the settings of its folder with `host` as the store host.
    /// Returns what went wrong (the file, or a host that is no bare host name), else empty.
    static std::string use_store_host(AssetStore& store, const std::string& host);
};

}  // namespace zibble
