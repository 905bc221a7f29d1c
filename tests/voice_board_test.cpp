// The voice-letters board on a small scene built here: 26 letter buttons A..Z, each with a
// Button, an audio source saying its letter and its letter's voice class, and the board's
// controller listing them.
#include "voice/voice_board.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "piece_world.h"
#include "platform/media/ui.h"

namespace zibble {
namespace {

using piece_testing::json;
using piece_testing::ScratchDir;
using piece_testing::TraceLog;

/// The names scene files use, written out here so that a misspelt class or operation fails.
struct LetterNames {
    // The object's name, its clip file and its voice field's name are all built from this: 'G'
    // gives "G button", voices/G.ogg and G_voice.
    char letter;
    const char* type;
    const char* play;
    const char* ad;  // the ad-named operation, if the class has one
};
// A row's place here is also its letter's place on the board, and the tests use bare indices into
// it: 6 is G, 10 is K, 25 is Z. Inserting or reordering rows would shift all of those. The names
// are written out because they can't be derived from the letter: A's row shares no pattern with
// the rest, and B's class is capitalised differently.
constexpr std::array<LetterNames, 26> kLetters{{
    {'A', "buttonAnimation", "Button_touch", nullptr},
    {'B', "B_BUtton_animation", "B_PLay_Animtion", nullptr},
    {'C', "C_Button_Animation", "C_PLay_Animtion", "openad"},
    {'D', "D_Button_Animation", "D_PLay_Animtion", nullptr},
    {'E', "E_Button_Animation", "E_PLay_Animtion", "playads_E"},
    {'F', "F_Button_Animation", "F_PLay_Animtion", nullptr},
    {'G', "G_Button_Animation", "G_PLay_Animtion", nullptr},
    {'H', "H_Button_Animation", "H_PLay_Animtion", "playAD_H"},
    {'I', "I_Button_Animation", "I_PLay_Animtion", nullptr},
    {'J', "J_Button_Animation", "J_PLay_Animtion", nullptr},
    {'K', "K_Button_Animation", "K_PLay_Animtion", nullptr},
    {'L', "L_Button_Animation", "L_PLay_Animtion", nullptr},
    {'M', "M_Button_Animation", "M_PLay_Animtion", "playAD_M"},
    {'N', "N_Button_Animation", "N_PLay_Animtion", nullptr},
    {'O', "O_Button_Animation", "O_PLay_Animtion", nullptr},
    {'P', "P_Button_Animation", "P_PLay_Animtion", nullptr},
    {'Q', "Q_Button_Animation", "Q_PLay_Animtion", nullptr},
    {'R', "R_Button_Animation", "R_PLay_Animtion", nullptr},
    {'S', "S_Button_Animation", "S_PLay_Animtion", "playADS_S"},
    {'T', "T_Button_Animation", "T_PLay_Animtion", nullptr},
    {'U', "U_Button_Animation", "U_PLay_Animtion", nullptr},
    {'V', "V_Button_Animation", "V_PLay_Animtion", nullptr},
    {'W', "W_Button_Animation", "W_PLay_Animtion", nullptr},
    {'X', "X_Button_Animation", "X_PLay_Animtion", nullptr},
    {'Y', "Y_Button_Animation", "Y_PLay_Animtion", nullptr},
    {'Z', "Z_Button_Animation", "Z_PLay_Animtion", "playAD_Z"},
}};
constexpr size_t kCount = kLetters.size();

// `k` must be below kCount, since the table is indexed without a check. button_of(10) is "K
// button".
std::string button_of(size_t k) {
    return std::string(1, kLetters[k].letter) + " button";
}
/// The clip file of a letter's voice; the trace names a clip by its file's stem.
std::string clip_file(size_t k) {
    // The string comes first so that + appends the letter as a character; a bare literal plus a
    // char would move the pointer instead.
    return std::string("voices/") + kLetters[k].letter + ".ogg";
}
// Must stay the stem of what clip_file returns, because expected plays are built from this and
// actual ones from the loaded file.
std::string clip_of(size_t k) {
    return std::string(1, kLetters[k].letter);
}

/// What a letter's object carries; parts can be left out to see the board cope.
struct LetterParts {
    // When false the object keeps its Button and sound, but the board's lookup for this letter
    // finds no component.
    bool voice_class = true;
    // When false a press still reaches the letter's class, which then has no source on its own
    // object to play.
    bool audio = true;
    // Given as the name of the object to refer to. Null means the key is not written at all, so an
    // explicit null can't be asked for this way.
    json voice_field = nullptr;  // a value for the class's voice field, if any
};

json letter_button(size_t k, const LetterParts& parts) {
    // The Button is there whatever `parts` says, so each letter can be listed and clicked. The
    // inner json{...} makes an object with a "type" key; plain braces there would be taken as an
    // array of two strings.
    json components = json::array({json{{"type", "Button"}}});
    if (parts.audio) components.push_back({{"type", "AudioSource"}, {"clip", clip_file(k)}});
    if (parts.voice_class) {
        json voice = {{"type", kLetters[k].type}};
        // The key follows the letter, so K's object gets "K_voice".
        if (!parts.voice_field.is_null())
            voice[std::string(1, kLetters[k].letter) + "_voice"] = parts.voice_field;
        components.push_back(voice);
    }
    return {{"name", button_of(k)}, {"components", components}};
}

/// The 26 letter buttons in board order, or the first `count` of them.
json standard_list(size_t count = kCount) {
    // `count` must not exceed kCount, as button_of does not check its index. A count of 3 lists A,
    // B and C.
    json list = json::array();
    for (size_t k = 0; k < count; ++k) list.push_back(button_of(k));
    return list;
}

/// The controller first, then the 26 letters (changed where `changed` says), then `extra`.
json board_scene(const std::optional<json>& buttons,
                 const std::map<size_t, LetterParts>& changed = {},
                 const json& extra = json::array()) {
    json controller = {{"type", "voiceletter"}};
    // An absent value leaves the key out, while a JSON null is written as null.
    // AMissingOrEmptyListBindsNothing needs the two kept apart.
    if (buttons) controller["buttons"] = *buttons;
    // VoiceBoard::board() finds the controller by this object's name. Being first in the file, it
    // is listed before the letters it has to look up.
    json objects = json::array({json{{"name", "board"}, {"components", {controller}}}});
    // All 26 letters are built even when `buttons` lists fewer, so a short list leaves buttons in
    // the scene that nothing binds.
    for (size_t k = 0; k < kCount; ++k) {
        auto it = changed.find(k);
        objects.push_back(letter_button(k, it == changed.end() ? LetterParts{} : it->second));
    }
    // Added last, so an extra object with a letter's class comes after that letter's own.
    for (const json& object : extra) objects.push_back(object);
    return objects;
}

/// A scene file named "voiceletter" holding `objects`, loaded into a headless engine.
class VoiceBoard {
  public:
    /// Runs the first frame too (the board binds its buttons then) unless told not to.
    explicit VoiceBoard(const json& objects, bool first_frame = true) {
        // The file's stem is the same word that starts_with_scene expects at the front of each
        // error.
        auto file = dir_.write("voiceletter.json", json{{"objects", objects}}.dump(2));
        // Set before loading, so that what is logged during the load and the first frame is
        // recorded too; errors() with no argument counts on that.
        engine.set_trace(&trace);
        // Empty on success. It is kept rather than checked here because a constructor can't use
        // the ASSERT macros; each test asserts it before going on.
        load_error = engine.load_scene_file(file.string());
        if (first_frame) engine.run_frame(Engine::kDefaultFrameTime);
    }
    // Members are destroyed in reverse order, so `trace` goes before `engine`. The engine has to
    // let go of the pointer first or it would be left dangling.
    ~VoiceBoard() { engine.set_trace(nullptr); }
    // The engine holds a pointer to this object's own `trace`, which a copy would not carry over
    // to its own member.
    VoiceBoard(const VoiceBoard&) = delete;
    VoiceBoard& operator=(const VoiceBoard&) = delete;

    SceneObject* find(const std::string& name) const { return engine.find_active(name); }
    // Uses find's result unchecked, so the scene must have an active object called "board", as
    // board_scene's scenes do.
    voiceletter* board() const { return find("board")->get<voiceletter>(); }
    // A failed ASSERT here returns from click alone: the failure is recorded, but the calling test
    // carries on with its next line.
    void click(const std::string& name) {
        SceneObject* object = find(name);
        ASSERT_NE(object, nullptr) << name;
        ASSERT_NE(object->get<Button>(), nullptr) << name;
        object->get<Button>()->click();
    }
    /// (object, clip) of every sound played since `from`.
    std::vector<std::pair<std::string, std::string>> plays(size_t from) const {
        // Plays are kept in the order they were traced, duplicates included, so comparing the
        // result with an expected list checks order and count as well as content.
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& e : trace.of("play", from))
            out.emplace_back(e.fields["obj"], e.fields["clip"]);
        return out;
    }
    // `from` is a value of trace.mark(); the default of 0 covers everything since before the scene
    // was loaded.
    std::vector<std::string> errors(size_t from = 0) const {
        std::vector<std::string> out;
        for (const auto& e : trace.of("log", from))
            if (e.fields["level"] == "error") out.push_back(e.fields["text"]);
        return out;
    }

    Engine engine;
    TraceLog trace;
    std::string load_error;

  private:
    ScratchDir dir_;
};

using Plays = std::vector<std::pair<std::string, std::string>>;

// The count and the value are constructor arguments: letter_played(3, 2) is {"D button", "D"}
// twice over. `times` must not be negative, as the cast would turn it into a huge size.
Plays letter_played(size_t k, int times = 1) {
    return Plays(static_cast<size_t>(times), {button_of(k), clip_of(k)});
}

bool starts_with_scene(const std::string& text) {
    // With a start of 0, rfind can match at the very beginning alone, so the prefix further inside
    // the text does not count.
    return text.rfind("voiceletter: ", 0) == 0;
}

TEST(VoiceBoard, EachButtonPlaysOnlyItsOwnLetter) {
    VoiceBoard w(board_scene(standard_list()));
    ASSERT_EQ(w.load_error, "");
    for (size_t k = 0; k < kCount; ++k) {
        SCOPED_TRACE(button_of(k));
        // Taken afresh for each letter, so the comparison below sees this click's plays and
        // nothing from earlier rounds. Comparing the whole list also catches a second letter
        // sounding along with the right one.
        size_t mark = w.trace.mark();
        w.click(button_of(k));
        EXPECT_EQ(w.plays(mark), letter_played(k));
    }
    EXPECT_EQ(w.errors(), std::vector<std::string>{});
}

TEST(VoiceBoard, APressRefillsTheVoiceFieldFromItsOwnObject) {
    // Every voice field starts out naming the next letter's object.
    std::map<size_t, LetterParts> crossed;
    // The modulo closes the ring: Z, at 25, names the object of A, at 0.
    for (size_t k = 0; k < kCount; ++k) crossed[k] = {true, true, button_of((k + 1) % kCount)};
    VoiceBoard w(board_scene(standard_list(), crossed));
    ASSERT_EQ(w.load_error, "");
    for (size_t k = 0; k < kCount; ++k) {
        SCOPED_TRACE(button_of(k));
        VoiceButton* voice = w.find(button_of(k))->get<VoiceButton>();
        ASSERT_NE(voice, nullptr);
        // Checked before the click to show that the scene's value was really loaded. Otherwise the
        // last check could pass without the press having changed the field.
        EXPECT_EQ(voice->voice.get(), w.find(button_of((k + 1) % kCount))->get<AudioSource>());
        size_t mark = w.trace.mark();
        w.click(button_of(k));
        EXPECT_EQ(w.plays(mark), letter_played(k));
        EXPECT_EQ(voice->voice.get(), w.find(button_of(k))->get<AudioSource>());
    }
}

TEST(VoiceBoard, LookupsAtCreationFindLettersListedAfterTheController) {
    // Before the board: an inactive B, which is not taken. After the letters: a second C,
    // which comes too late to be the first.
    json hidden_b = {{"name", "hidden B"},
                     {"active", false},
                     {"components", {{{"type", "B_BUtton_animation"}}}}};
    json second_c = {{"name", "second C"}, {"components", {{{"type", "C_Button_Animation"}}}}};
    json objects = board_scene(standard_list(), {}, json::array({second_c}));
    // Put in front of the board, so a lookup that took inactive objects would meet this B before
    // the real one.
    objects.insert(objects.begin(), hidden_b);
    // Without a frame, what is found in `letters` must have been filled in during the load itself.
    VoiceBoard w(objects, /*first_frame=*/false);
    ASSERT_EQ(w.load_error, "");
    voiceletter* board = w.board();
    ASSERT_NE(board, nullptr);
    for (size_t k = 0; k < kCount; ++k) {
        SCOPED_TRACE(button_of(k));
        // Needed beside the next check, which would also pass if both sides were null.
        EXPECT_NE(board->letters[k].get(), nullptr);
        EXPECT_EQ(board->letters[k].get(), w.find(button_of(k))->get<VoiceButton>());
    }
}

TEST(VoiceBoard, ARepeatedButtonPlaysItsFirstPositionTwice) {
    struct Case {
        size_t first;
        size_t repeat;  // this position lists the button of `first` as well
    };
    // One pair inside the list and one at its two ends. In the first, D's button stands at 3 and
    // again at 20, where U's would be.
    for (Case c : {Case{3, 20}, Case{0, 25}}) {
        SCOPED_TRACE(button_of(c.first) + " also at " + std::to_string(c.repeat));
        json list = standard_list();
        // Replaces the entry rather than adding one, so the list keeps its 26 places and the
        // letter that stood here is unlisted.
        list[c.repeat] = button_of(c.first);
        VoiceBoard w(board_scene(list));
        ASSERT_EQ(w.load_error, "");
        size_t mark = w.trace.mark();
        w.click(button_of(c.first));
        EXPECT_EQ(w.plays(mark), letter_played(c.first, 2));
        mark = w.trace.mark();
        w.click(button_of(c.repeat));  // no longer listed
        EXPECT_EQ(w.plays(mark), Plays{});
        // The argument is a position in the list, not a letter: place 20 now holds D's button, so
        // D is heard once and U is not. The mark is still good because the click before it played
        // nothing.
        w.board()->letter_voices(static_cast<int>(c.repeat));
        EXPECT_EQ(w.plays(mark), letter_played(c.first));
        EXPECT_EQ(w.errors(), std::vector<std::string>{});
    }
}

TEST(VoiceBoard, AButtonBeyondTheAlphabetPlaysNothing) {
    // It has a sound of its own, so silence can't be put down to a missing source.
    json extra = {{"name", "extra button"},
                  {"components",
                   {{{"type", "Button"}}, {{"type", "AudioSource"}, {"clip", "voices/A.ogg"}}}}};
    json list = standard_list();
    list.push_back("extra button");
    VoiceBoard w(board_scene(list, {}, json::array({extra})));
    ASSERT_EQ(w.load_error, "");
    size_t mark = w.trace.mark();
    w.click("extra button");
    // With 27 entries, 26 is a valid place in the list that has no letter. Unlike an index past
    // the list's end, it must report no error.
    w.board()->letter_voices(26);
    EXPECT_EQ(w.plays(mark), Plays{});
    w.click(button_of(25));  // bound as ever
    EXPECT_EQ(w.plays(mark), letter_played(25));
    EXPECT_EQ(w.errors(), std::vector<std::string>{});
}

TEST(VoiceBoard, AnIndexOutsideTheListPlaysNothingAndReportsIt) {
    // The operation is fetched from the registry by name, so this also checks that a scene can
    // bind it and that it is declared to take an integer.
    const ComponentType* type = component_registry().find("voiceletter");
    ASSERT_NE(type, nullptr);
    auto op = type->operations.find("letter_voices");
    ASSERT_NE(op, type->operations.end());
    EXPECT_TRUE(op->second.takes_int);
    struct Case {
        size_t listed;
        int index;
        std::optional<size_t> plays;  // the letter heard, if any
    };
    // The limit is the length of the list, not of the alphabet: with three buttons listed, 2 plays
    // C and 3 is refused, though a letter D exists.
    const Case cases[] = {{26, -1, {}},      {26, INT_MIN, {}}, {26, 26, {}},
                          {26, INT_MAX, {}}, {3, 3, {}},        {3, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " of " + std::to_string(c.listed));
        VoiceBoard w(board_scene(standard_list(c.listed)));
        ASSERT_EQ(w.load_error, "");
        size_t mark = w.trace.mark();
        op->second.call(*w.board(), c.index);  // as a scene binding with an argument calls it
        std::vector<std::string> errors = w.errors(mark);
        if (c.plays) {
            EXPECT_EQ(w.plays(mark), letter_played(*c.plays));
            EXPECT_EQ(errors, std::vector<std::string>{});
            continue;
        }
        EXPECT_EQ(w.plays(mark), Plays{});
        // An ASSERT, because errors[0] is read below and must exist.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(starts_with_scene(errors[0])) << errors[0];
        // The index is expected as it was passed, sign included: -1 has to read "-1", not a
        // wrapped unsigned value.
        EXPECT_NE(errors[0].find("button index " + std::to_string(c.index) + " is out of range"),
                  std::string::npos)
            << errors[0];
    }
}

TEST(VoiceBoard, ALetterWhoseComponentIsMissingReportsAndPlaysNothing) {
    // Index 6 is G. The Button and audio source stay, so the button is still bound and the press
    // gets as far as the missing component.
    VoiceBoard w(board_scene(standard_list(), {{6, {.voice_class = false}}}));
    ASSERT_EQ(w.load_error, "");
    EXPECT_EQ(w.board()->letters[6].get(), nullptr);
    size_t mark = w.trace.mark();
    w.click(button_of(6));
    EXPECT_EQ(w.plays(mark), Plays{});
    std::vector<std::string> errors = w.errors(mark);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(starts_with_scene(errors[0])) << errors[0];
    EXPECT_NE(errors[0].find("no active G_Button_Animation (the letter G)"), std::string::npos)
        << errors[0];
    // The gap at G must not shift or stop the letters after it, so H still plays its own clip.
    mark = w.trace.mark();
    w.click(button_of(7));
    EXPECT_EQ(w.plays(mark), letter_played(7));
    EXPECT_EQ(w.errors(mark), std::vector<std::string>{});
}

TEST(VoiceBoard, AButtonWithoutAudioSourceReportsEveryPress) {
    // The voice field names the next letter's source: a press must not fall back on it.
    VoiceBoard w(board_scene(standard_list(), {{10, {true, false, button_of(11)}}}));
    ASSERT_EQ(w.load_error, "");
    size_t mark = w.trace.mark();
    w.click(button_of(10));
    w.click(button_of(10));
    EXPECT_EQ(w.plays(mark), Plays{});
    std::vector<std::string> errors = w.errors(mark);
    // One error for each press: a report made just the first time would give one here.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], errors[1]);
    EXPECT_TRUE(starts_with_scene(errors[0])) << errors[0];
    EXPECT_NE(errors[0].find("object \"K button\" has no AudioSource"), std::string::npos)
        << errors[0];
    EXPECT_NE(errors[0].find("the letter K"), std::string::npos) << errors[0];
    // The press overwrote the field even though it found nothing; the reference to L's source from
    // the scene is gone.
    EXPECT_EQ(w.find(button_of(10))->get<VoiceButton>()->voice.get(), nullptr);
    mark = w.trace.mark();
    w.click(button_of(11));
    EXPECT_EQ(w.plays(mark), letter_played(11));
}

TEST(VoiceBoard, AnEmptyEntryStopsTheBindingThere) {
    constexpr size_t kGap = 10;
    // An object with no components: the name resolves, but there is no Button to bind.
    json plain = {{"name", "plain"}};
    struct Case {
        const char* what;
        json entry;
        const char* message;
    };
    const Case cases[] = {{"null", nullptr, "buttons entry 10 is empty"},
                          {"no Button", "plain", "buttons entry 10 (\"plain\") has no Button"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json list = standard_list();
        list[kGap] = c.entry;
        VoiceBoard w(board_scene(list, {}, json::array({plain})));
        ASSERT_EQ(w.load_error, "");
        std::vector<std::string> errors = w.errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(starts_with_scene(errors[0])) << errors[0];
        EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
        for (size_t k = 0; k < kCount; ++k) {
            SCOPED_TRACE(button_of(k));
            size_t mark = w.trace.mark();
            w.click(button_of(k));
            // Entries 11 to 25 are sound, yet their buttons stay silent because binding stopped at
            // 10. K, at 10, is silent because its entry was replaced.
            EXPECT_EQ(w.plays(mark), k < kGap ? letter_played(k) : Plays{});
        }
        // Only the binding ended: the list still dispatches.
        size_t mark = w.trace.mark();
        w.board()->letter_voices(12);
        EXPECT_EQ(w.plays(mark), letter_played(12));
        // Counted from the start, so this is still the one error from binding; neither the clicks
        // nor the direct call added another.
        EXPECT_EQ(w.errors().size(), 1u);
    }
}

TEST(VoiceBoard, AMissingOrEmptyListBindsNothing) {
    struct Case {
        const char* what;
        std::optional<json> buttons;
        size_t errors_at_start;
    };
    // A list that is absent or null is reported once at the start, while an empty one is accepted
    // in silence.
    const Case cases[] = {
        {"not set", std::nullopt, 1}, {"null", json(nullptr), 1}, {"empty", json::array(), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VoiceBoard w(board_scene(c.buttons));
        ASSERT_EQ(w.load_error, "");
        std::vector<std::string> errors = w.errors();
        ASSERT_EQ(errors.size(), c.errors_at_start);
        for (const std::string& error : errors) {
            EXPECT_TRUE(starts_with_scene(error)) << error;
            EXPECT_NE(error.find("its buttons list is not set; no button is bound"),
                      std::string::npos)
                << error;
        }
        size_t mark = w.trace.mark();
        for (size_t k = 0; k < kCount; ++k) w.click(button_of(k));
        EXPECT_EQ(w.plays(mark), Plays{});
        // Unbound buttons have nothing to call, so clicking them leaves no error either.
        EXPECT_EQ(w.errors(mark), std::vector<std::string>{});
        // With no list or an empty one, even index 0 is outside it, which gives one error.
        w.board()->letter_voices(0);  // a press bound from the scene instead
        EXPECT_EQ(w.plays(mark), Plays{});
        EXPECT_EQ(w.errors(mark).size(), 1u);
    }
}

TEST(VoiceBoard, TheAdNamedOperationsDoNothing) {
    VoiceBoard w(board_scene(standard_list()));
    ASSERT_EQ(w.load_error, "");
    for (size_t k = 0; k < kCount; ++k) {
        if (!kLetters[k].ad) continue;
        SCOPED_TRACE(kLetters[k].ad);
        const ComponentType* type = component_registry().find(kLetters[k].type);
        ASSERT_NE(type, nullptr);
        auto op = type->operations.find(kLetters[k].ad);
        ASSERT_NE(op, type->operations.end());
        EXPECT_FALSE(op->second.takes_int);
        size_t mark = w.trace.mark();
        op->second.call(*w.find(button_of(k))->get<VoiceButton>(), std::nullopt);
        // An unmoved mark means nothing at all was traced, which is stricter than finding no sound
        // or error.
        EXPECT_EQ(w.trace.mark(), mark);
    }
}

TEST(VoiceBoard, EveryPlayOperationCanBeBoundFromAScene) {
    // The bindings give a type and an operation but no object, so each has to reach its letter by
    // class.
    json bindings = json::array();
    for (const LetterNames& letter : kLetters)
        bindings.push_back({{"type", letter.type}, {"op", letter.play}});
    json say_all = {{"name", "say all"},
                    {"components", {{{"type", "Button"}, {"onClick", bindings}}}}};
    VoiceBoard w(board_scene(standard_list(), {}, json::array({say_all})));
    ASSERT_EQ(w.load_error, "");
    size_t mark = w.trace.mark();
    w.click("say all");
    // In table order, so the letters must also sound in the order they were bound. Each play is
    // expected under the letter's own object, not under "say all".
    Plays expected;
    for (size_t k = 0; k < kCount; ++k) expected.emplace_back(button_of(k), clip_of(k));
    EXPECT_EQ(w.plays(mark), expected);
}

}  // namespace
}  // namespace zibble
