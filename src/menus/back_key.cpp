/*
 * Shows an exit prompt on the back key and answers its two buttons; all of them go through
 * show_prompt(), which logs an error when there is no prompt. The surviving handler and its prompt
 * outlive scene loads, so whether the prompt is open carries over from scene to scene.
 */
#include "menus/back_key.h"

#include "platform/core/engine.h"
#include "platform/scene/registry.h"
#include "shared/single_survivor.h"

namespace zibble {

void backandroidbutton::on_create() {
    keep_single_survivor(*this);
    if (!object().root().survives_scene_loads()) return;  // a copy on its way out
    if (Panel && &Panel->root() != &object().root())
        engine().log(LogLevel::Error, "back key: the exit prompt \"" + Panel->name() +
                                          "\" lies outside the handler's own object and will "
                                          "be lost at the next scene load");
}

void backandroidbutton::update() {
    if (input().key_down(Key::Back)) show_prompt(true);
}

void backandroidbutton::makepanelfalsewhennobutton() {
    show_prompt(false);
}

void backandroidbutton::exitthegamewhenbuttonyes() {
    engine().load_scene("main nemu");
    // The prompt survives the load, so without this it would still be open on the start screen.
    show_prompt(false);
}

void backandroidbutton::show_prompt(bool shown) {
    if (!Panel) {
        engine().log(LogLevel::Error, "back key: there is no exit prompt to show or hide");
        return;
    }
    Panel->set_active(shown);
}

ZIBBLE_COMPONENT(backandroidbutton) {
    return TypeBuilder<backandroidbutton>("backandroidbutton")
        .kept_across_scene_loads()
        .required("Panel", &backandroidbutton::Panel)
        .op("makepanelfalsewhennobutton", &backandroidbutton::makepanelfalsewhennobutton)
        .op("exitthegamewhenbuttonyes", &backandroidbutton::exitthegamewhenbuttonyes);
}

}  // namespace zibble
