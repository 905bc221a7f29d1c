#pragma once

#include <memory>
#include <string>

#include "platform/scene/assets.h"

namespace zibble {

/// The sound set shared by the pieces and the level controllers: six clips, read from a JSON
/// file that maps each field name to a sound file path.
class scritableobject : public Asset {
  public:
    const AudioClip* whenplayertouchletter = nullptr;
    const AudioClip* whenplayermathletter = nullptr;
    const AudioClip* notmatch = nullptr;
    const AudioClip* levelstart = nullptr;
    const AudioClip* winsound1 = nullptr;
    const AudioClip* winsound2 = nullptr;

    explicit scritableobject(std::string path) : Asset(std::move(path)) {}
    static std::unique_ptr<scritableobject> load(AssetStore& store, const std::string& path,
                                                 std::string& error);
};

}  // namespace zibble
