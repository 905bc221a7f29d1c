#include "menus/menu_buttons.h"

#include "platform/core/engine.h"
#include "platform/scene/registry.h"

namespace zibble {

void startlevels::startlevelss() {
    engine().load_scene("levelone");
}

void startlevels::startvoicelettres() {
    engine().load_scene("voiceletter");
}

void returnback::returnmainmenu() {
    engine().load_scene("scroller main menu");
}

ZIBBLE_COMPONENT(startlevels) {
    return TypeBuilder<startlevels>("startlevels")
        .op("startlevelss", &startlevels::startlevelss)
        .op("startvoicelettres", &startlevels::startvoicelettres);
}

ZIBBLE_COMPONENT(returnback) {
    return TypeBuilder<returnback>("returnback").op("returnmainmenu", &returnback::returnmainmenu);
}

}  // namespace zibble
