#pragma once

#include <array>
#include <bitset>
#include <span>
#include <string>

#include "platform/core/component.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_file.h"
#include "shared/sound_set.h"

namespace zibble {

class Levelmanger;
class mycupwin;
class transparency;

/// A middle-letter field: the template it is revealed from, then the object made from it.
struct MiddleLetter {
    const ObjectTemplate* source = nullptr;
    ObjectRef created;
};

template <>
struct FieldCodec<MiddleLetter> {
    static std::string decode(const nlohmann::json& j, MiddleLetter& out, DecodeContext& ctx) {
        return FieldCodec<const ObjectTemplate*>::decode(j, out.source, ctx);
    }
};

/// The level that follows a build index: a scene operation of the level manager.
struct Route {
    int build_index;
    void (Levelmanger::*load)();
};

/// What sets one level controller class apart. Everything else is the one design below.
struct LevelKind {
    /// Field names of the four middle letters, in reveal order.
    std::array<const char*, 4> middle_letter_fields;
    /// The lock flags of the four letter classes, in the same order.
    std::array<bool*, 4> lock_flags;
    const char* build_index_field;
    double second_wait;         // step 1 of the win sequence
    double cup_burst_lifetime;  // how long the burst made with the cup lives
    std::span<const Route> routes;
};

/// Brings a level's four middle letters into play one after another at its own position, each
/// once the one before has been placed, and plays the win sequence once all four are placed.
/// It learns of placements only through the letter classes' lock flags.
class LevelController : public Component {
  public:
    // Fields, in the order the scene files know them.
    ObjectRef wintext;
    std::array<MiddleLetter, 4> middle_letters;
    const ObjectTemplate* particaleffect1 = nullptr;
    const ObjectTemplate* particaleffect3 = nullptr;
    bool iscreatedD = false;
    bool iscreatedP = false;
    bool iscreatedJ = false;
    bool playeffectonce1 = false;
    bool playeffectonce3 = false;
    bool winfirstsoundplayed = false;
    bool winsecondsoundplayed = false;
    const scritableobject* MYSOUNDSCRIPT = nullptr;
    ComponentRef<mycupwin> cupwin;
    ComponentRef<transparency> mybackground;
    ComponentRef<Levelmanger> mylevelmanger;
    float transparencetime = 1;
    int build_index = 0;  // "levelnow" or "levelindex" in the files

    void start() override;
    void update() override;
    void on_destroy() override;

    /// A new, not yet started win sequence bound to this controller.
    Routine PlayParticaleffectLoadnextlevel();

    const LevelKind& kind() const { return kind_; }

  protected:
    explicit LevelController(const LevelKind& kind) : kind_(kind) {}

  private:
    enum class Missing { Cup, Background, Sprite, Count };

    bool placed(int position) const { return *kind_.lock_flags[position]; }
    void reveal(int position);
    void spawn_burst(const ObjectTemplate* burst, double lifetime);
    void play(const AudioClip* clip);
    void fade_step();
    void end_level();
    /// Called every frame once the next level has been asked for: a controller still here
    /// with no switch pending means the switch could not load it.
    void check_next_level_arrived();
    /// Logs why the level cannot go on, naming its scene, and loads the category menu; once.
    void leave_for_category_menu(const std::string& reason);
    void clear_level_flags();
    void report_missing(Missing what, const char* type);

    const LevelKind& kind_;
    /// Set once an instance of the win sequence has asked for the next level: every other
    /// instance then stops, so a completed level celebrates and asks only once.
    bool next_level_requested_ = false;
    /// Set once the category menu has been asked for, so that a menu that does not load
    /// either leaves the level standing instead of asking again every frame.
    bool left_for_category_menu_ = false;
    std::bitset<static_cast<size_t>(Missing::Count)> reported_;
};

/// The fields every level controller class declares to the registry.
template <class T>
TypeBuilder<T> level_controller_type(const char* name, const LevelKind& kind) {
    TypeBuilder<T> type(name);
    type.required("wintext", &T::wintext);
    for (size_t i = 0; i < 4; ++i)
        type.required_element(kind.middle_letter_fields[i], &T::middle_letters, i);
    type.required("particaleffect1", &T::particaleffect1)
        .required("particaleffect3", &T::particaleffect3)
        .field("iscreatedD", &T::iscreatedD)
        .field("iscreatedP", &T::iscreatedP)
        .field("iscreatedJ", &T::iscreatedJ)
        .field("playeffectonce1", &T::playeffectonce1)
        .field("playeffectonce3", &T::playeffectonce3)
        .field("winfirstsoundplayed", &T::winfirstsoundplayed)
        .field("winsecondsoundplayed", &T::winsecondsoundplayed)
        .required("MYSOUNDSCRIPT", &T::MYSOUNDSCRIPT)
        .field("cupwin", &T::cupwin)
        .field("mybackground", &T::mybackground)
        .field("mylevelmanger", &T::mylevelmanger)
        .field("transparencetime", &T::transparencetime)
        .field(kind.build_index_field, &T::build_index);
    return type;
}

}  // namespace zibble
