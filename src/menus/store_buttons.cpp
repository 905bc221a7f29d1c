/*
 * Opens store pages for two menu buttons. Both hide at start in a build without a store, and both
 * end in open_store_details with name and value pairs for the link. The rate button first has to
 * load the settings, since its link needs their reviewId.
 */
#include "menus/store_buttons.h"

#include <string>

#include "platform/core/engine.h"
#include "platform/scene/registry.h"
#include "shared/game_settings.h"
#include "shared/store_link.h"

namespace zibble {

void normalreviewscript::start() {
    hide_without_store(engine(), object());
}

void normalreviewscript::openreviewscript() {
    std::string error;
    const GameSettings* settings =
        engine().system<AssetStore>().load<GameSettings>(GameSettings::kPath, error);
    if (!settings) {
        engine().log(LogLevel::Error, "review page not opened: " + error);
        return;
    }
    // Loading succeeded here, so error holds no reason and the message names its own. Returning
    // keeps a link with a blank reviewId from being opened.
    if (settings->reviewId.empty()) {
        engine().log(LogLevel::Error, "review page not opened: the settings give no reviewId");
        return;
    }
    open_store_details(engine(),
                       {{"id", std::string(kGamePackageId)}, {"reviewId", settings->reviewId}});
}

void openarabicgame::start() {
    hide_without_store(engine(), object());
}

void openarabicgame::openarabicgamesbutton() {
    open_store_details(engine(), {{"id", std::string(kSiblingPackageId)}});
}

ZIBBLE_COMPONENT(normalreviewscript) {
    return TypeBuilder<normalreviewscript>("normalreviewscript")
        .op("openreviewscript", &normalreviewscript::openreviewscript);
}

ZIBBLE_COMPONENT(openarabicgame) {
    return TypeBuilder<openarabicgame>("openarabicgame")
        .op("openarabicgamesbutton", &openarabicgame::openarabicgamesbutton);
}

}  // namespace zibble
