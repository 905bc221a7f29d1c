/*
 * Gives menu buttons their actions: loading a scene, quitting, and switching a button on or off.
 * Each press is handed straight to the engine or the button, and no state is kept here. The
 * registrations at the end bind the methods to string names, so a method renamed here keeps its
 * old binding only while that string stays as it is.
 */
#include "menus/menu_buttons.h"

#include "platform/core/engine.h"
#include "platform/device/services.h"
#include "platform/media/ui.h"
#include "platform/scene/registry.h"

namespace zibble {

void startlevels::startlevelss() {
    engine().load_scene("levelone");
}

void startlevels::startvoicelettres() {
    engine().load_scene("voiceletter");
}

void returnback::returnmainmenu() {
    engine().load_scene(kCategoryMenuScene);
}

void exitbutton::start() {
    // Exitgame does not ask again whether the app can end; switching the whole object off here is
    // what keeps it from being pressed.
    if (!engine().system<Services>().app_can_end()) object().set_active(false);
}

void exitbutton::Exitgame() {
    engine().system<Services>().quit();
}

void hidebutton::disbale_Button() {
    set_interactable(false);
}

void hidebutton::enablebutton() {
    set_interactable(true);
}

void hidebutton::set_interactable(bool interactable) {
    // Files always pair it with a button; one made in code may lack it.
    if (auto* button = object().get<Button>()) button->interactable = interactable;
}

ZIBBLE_COMPONENT(startlevels) {
    return TypeBuilder<startlevels>("startlevels")
        .op("startlevelss", &startlevels::startlevelss)
        .op("startvoicelettres", &startlevels::startvoicelettres);
}

ZIBBLE_COMPONENT(returnback) {
    return TypeBuilder<returnback>("returnback").op("returnmainmenu", &returnback::returnmainmenu);
}

ZIBBLE_COMPONENT(exitbutton) {
    return TypeBuilder<exitbutton>("exitbutton").op("Exitgame", &exitbutton::Exitgame);
}

ZIBBLE_COMPONENT(hidebutton) {
    return TypeBuilder<hidebutton>("hidebutton")
        .needs<Button>("Button")
        .op("disbale_Button", &hidebutton::disbale_Button)
        .op("enablebutton", &hidebutton::enablebutton);
}

}  // namespace zibble
