// The play-script reader, the command line, and the headless game run as a separate process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/run_modes.h"
#include "app/script.h"
#include "app/script_runner.h"
#include "platform/scene/json_file.h"

namespace zibble {
namespace {

namespace fs = std::filesystem;

// Checks the play-script harness from the inside out. The script parser, the UTF-8 helpers, the
// drag helpers and the option parser are called directly; then the built game runs as a separate
// process through the shell; last, start_run and run_validate are called in this process. The
// process tests write their scripts into a folder of their own and judge a run by its exit code,
// its error text or its trace, which holds one JSON object per line. Exit code 0 means success, 1
// a run or check that failed, and 2 a command line, script or trace file refused beforehand.
TEST(ScriptParse, ReadsWordsQuotesCommentsAndLineNumbers) {
    const ScriptParse parsed = parse_script(
        "# warm up\n"
        "frames 3\n"
        "\n"
        "click \"Play Button\"   # the big one\n"
        "drag 0 0 1.5 -2 4\n"
        "   \t\n"
        "call Aletter.Jump -3\n");
    ASSERT_EQ(parsed.error, "");
    ASSERT_EQ(parsed.commands.size(), 4u);
    EXPECT_EQ(parsed.commands[0].name, "frames");
    EXPECT_EQ(parsed.commands[0].line, 2);
    // The quotes are dropped and the space inside them kept, which makes one argument; the comment
    // after it is cut off.
    EXPECT_EQ(parsed.commands[1].args, std::vector<std::string>{"Play Button"});
    EXPECT_EQ(parsed.commands[1].line, 4);
    EXPECT_EQ(parsed.commands[2].args.size(), 5u);
    // Arguments are indexed from 0 without the command's name, so index 2 of the drag is its third
    // number, 1.5.
    EXPECT_DOUBLE_EQ(parsed.commands[2].number(2), 1.5);
    EXPECT_DOUBLE_EQ(parsed.commands[2].number(3), -2);
    EXPECT_EQ(parsed.commands[3].line, 7);
    EXPECT_EQ(parsed.commands[3].args, (std::vector<std::string>{"Aletter.Jump", "-3"}));
}

TEST(ScriptParse, RejectsTheWholeScriptAtTheFirstBadLine) {
    struct Case {
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases{
        {"frames 1\nhop 2\n", "script:2: unknown command \"hop\""},
        {"# aim\n\nmove 1 x\n", "script:3: expected a number, got \"x\""},
        {"down 1 2e\n", "script:1: expected a number, got \"2e\""},
        {"wait inf\n", "script:1: expected a number of seconds, got \"inf\""},
        {"wait -1\n", "script:1: expected a number of seconds, got \"-1\""},
        {"frames 1.5\n", "script:1: expected a whole number, got \"1.5\""},
        {"down 0 0 12\n", "script:1: expected a finger number 0..9, got \"12\""},
        {"quit now\n", "script:1: \"quit\" takes 0 arguments"},
        {"wait 1\ndump a b\n", "script:2: \"dump\" takes 1 arguments"},
        {"down 1 2 3 4\n", "script:1: \"down\" takes 2 to 3 arguments"},
        {"drag 1 2 3\n", "script:1: \"drag\" takes 4 to 5 arguments"},
        {"click \"Play\n", "script:1: unclosed quote"},
        {"frames 1\nclick \"Play Button\" \"more\n", "script:2: unclosed quote"},
        {"click \"\"\n", "script:1: expected a name"},
        {"focus maybe\n", "script:1: expected on or off"},
        {"key home\n",
         "script:1: expected the key back, left, right, up, down, tab, space or enter"},
        {"key return\n",
         "script:1: expected the key back, left, right, up, down, tab, space or enter"},
        {"wheel 1.5\n", "script:1: expected a whole number, got \"1.5\""},
        {"call Aletter\n", "script:1: expected TYPE.OPERATION"},
        {"call Aletter.Jump 1.5\n", "script:1: expected a whole number, got \"1.5\""},
        {"pref set volume\n", "script:1: expected pref set KEY VALUE"},
        {"pref drop volume\n", "script:1: expected pref set or pref del"},
        {"drag 0 0 1 1 0\n", "script:1: a drag needs at least one step"},
        // Numbers beyond a double, below its smallest, or not numbers at all.
        {"wait 1e400\n", "script:1: expected a number of seconds, got \"1e400\""},
        {"wait nan\n", "script:1: expected a number of seconds, got \"nan\""},
        {"down 1e-400 0\n", "script:1: expected a number, got \"1e-400\""},
        {"move 0 -1e400\n", "script:1: expected a number, got \"-1e400\""},
        {"up inf 0\n", "script:1: expected a number, got \"inf\""},
        {"scroll bar nan\n", "script:1: expected a number, got \"nan\""},
        {"scroll bar 1e39\n", "script:1: expected a number, got \"1e39\""},
        {"pref set volume 1e39\n", "script:1: \"1e39\" is too large for a preference"},
        {"down 0 0 -1\n", "script:1: expected a finger number 0..9, got \"-1\""},
        // Frame times held to what --dt takes.
        {"dt 0\n", "script:1: expected a frame time of 0.0001 to 1 seconds, got \"0\""},
        {"dt 1e-310\n", "script:1: expected a frame time of 0.0001 to 1 seconds, got \"1e-310\""},
        {"dt 0.00009\n", "script:1: expected a frame time of 0.0001 to 1 seconds, got \"0.00009\""},
        {"dt 1.5\n", "script:1: expected a frame time of 0.0001 to 1 seconds, got \"1.5\""},
        {"dt -0.1\n", "script:1: expected a frame time of 0.0001 to 1 seconds, got \"-0.1\""},
        // Far outside the world.
        {"drag 0 0 5000 0\n", "script:1: expected a coordinate from -1000 to 1000, got \"5000\""},
        {"down -1000.5 0\n", "script:1: expected a coordinate from -1000 to 1000, got \"-1000.5\""},
        {"place Aletter 0 1e6\n",
         "script:1: expected a coordinate from -1000 to 1000, got \"1e6\""},
        // Runs that would not end: over 10^7 frames.
        {"wait 1e9\n", "script:1: the script would run more than 10000000 frames"},
        {"frames 99999999\n", "script:1: the script would run more than 10000000 frames"},
        {"drag 0 0 1 1 99999999\n", "script:1: the script would run more than 10000000 frames"},
        {"frames 6000000\nwait 1\nframes 6000000\n",
         "script:3: the script would run more than 10000000 frames"},
        {"dt 0.0001\nwait 1001\n", "script:2: the script would run more than 10000000 frames"},
        // Names that are not UTF-8 never reach the trace or the preferences.
        {"click \"\xff\"\n", "script:1: a word that is not valid UTF-8"},
        {"frames 1\nload Level\xc3\n", "script:2: a word that is not valid UTF-8"},
        {"pref set name \xe2\x82\n", "script:1: a word that is not valid UTF-8"},
        {"dump \xc0\xaf\n", "script:1: a word that is not valid UTF-8"},
        {"call Aletter.\xed\xa0\x80\n", "script:1: a word that is not valid UTF-8"},
        {"\xfe\n", "script:1: a word that is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ScriptParse parsed = parse_script(c.text);
        EXPECT_EQ(parsed.error, c.error);
        // Good lines before the bad one are dropped too: "frames 1" ahead of "hop 2" leaves no
        // command, so a refused script cannot be played halfway.
        EXPECT_TRUE(parsed.commands.empty());
    }
}

TEST(ScriptParse, ReadsNumbersOnceAtCheckTime) {
    const ScriptParse parsed = parse_script(
        "down 1e-310 +2\n"
        "wait 0\n"
        "dt 0.0001\n"
        "dt 1\n"
        "call Aletter.Jump -3\n"
        "drag -1000 1000 0 0 7\n"
        "up 1 2 9\n"
        "pref set volume 0.25\n");
    ASSERT_EQ(parsed.error, "");
    ASSERT_EQ(parsed.commands.size(), 8u);
    // 1e-310 is below the smallest normal double but can still be held with less precision, so it
    // is accepted, unlike 1e-400, which would become zero.
    EXPECT_DOUBLE_EQ(parsed.commands[0].number(0), 1e-310);
    EXPECT_DOUBLE_EQ(parsed.commands[0].number(1), 2);
    EXPECT_DOUBLE_EQ(parsed.commands[1].number(0), 0);
    EXPECT_DOUBLE_EQ(parsed.commands[2].number(0), 0.0001);
    EXPECT_DOUBLE_EQ(parsed.commands[3].number(0), 1);
    // Index 0 is the word Aletter.Jump, so the operation's own first argument is at index 1.
    EXPECT_EQ(parsed.commands[4].integer(1), -3);
    EXPECT_EQ(parsed.commands[5].integer(4), 7);
    EXPECT_DOUBLE_EQ(parsed.commands[5].number(0), -1000);
    EXPECT_EQ(parsed.commands[6].integer(2), 9);
    EXPECT_EQ(parsed.commands[6].integer(3, 5), 5);  // left out: the fallback
    EXPECT_DOUBLE_EQ(parsed.commands[7].number(2), 0.25);
    EXPECT_TRUE(std::isnan(parsed.commands[7].number(1)));  // "volume" is no number
    // Pointers are compared, not names: a command must refer to the very entry of the table that a
    // lookup by its name finds.
    for (const ScriptCommand& c : parsed.commands) EXPECT_EQ(c.rule, find_script_command(c.name));
}

TEST(ScriptParse, TakesNamesInAnyScript) {
    // The encoding is what is judged, not the characters: sequences of two, three and four bytes
    // pass, in quoted words and in bare ones.
    const ScriptParse parsed = parse_script(
        "click \"Bouton vert é\"\n"
        "dump \xf0\x9f\x98\x80\n"
        "load \xe4\xb8\x80\n"
        "pref set \xef\xbf\xbf \xf4\x8f\xbf\xbf\n");
    ASSERT_EQ(parsed.error, "");
    ASSERT_EQ(parsed.commands.size(), 4u);
    EXPECT_EQ(parsed.commands[0].args[0], "Bouton vert é");
    EXPECT_EQ(parsed.commands[1].args[0], "\xf0\x9f\x98\x80");
}

TEST(ScriptParse, FrameBudgetCountsAtTheFrameTimeInForce) {
    struct Case {
        std::string text;
        // The frame time the run would start with. A dt command in the script replaces it for the
        // lines that follow, so after "dt 1" a wait of 9000000 s costs 9000000 frames and passes,
        // while at the default it would cost 540 million.
        double dt;
        bool accepted;
    };
    // 10^7 frames: 166666 s at 1/60 s a frame.
    const std::vector<Case> cases{
        {"wait 160000\n", kDefaultFrameTime, true},
        {"wait 170000\n", kDefaultFrameTime, false},
        {"wait 170000\n", 1.0 / 30, true},
        {"wait 999\n", kShortestFrameTime, true},
        {"wait 1001\n", kShortestFrameTime, false},
        {"dt 1\nwait 9000000\n", kDefaultFrameTime, true},
        {"wait 9000000\n", kDefaultFrameTime, false},
        {"frames 9999990\n", kDefaultFrameTime, true},
        {"frames 9999990\nframes 20\n", kDefaultFrameTime, false},
        // A drag's moves each wait for a physics step (0.02 s): more frames at a short dt.
        {"drag 0 0 1 1 3000000\n", 0.02, true},
        {"drag 0 0 1 1 3000000\n", kDefaultFrameTime, false},
        {"down 0 0\nmove 1 1\nup 1 1\nstay\ncancel\nkey back\n", kDefaultFrameTime, true},
    };
    // Seconds are turned into frames by dividing by the frame time in force: 160000 s at 1/60 make
    // 9600000 frames and pass, 170000 s make 10200000 and do not, and at 1/30 the same 170000 s
    // take just 5100000.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " at dt " + std::to_string(c.dt));
        const ScriptParse parsed = parse_script(c.text, c.dt);
        EXPECT_EQ(parsed.error.empty(), c.accepted) << parsed.error;
        if (!c.accepted) {
            // The reason is checked as well, so that a row refused for some other mistake in its
            // text does not count as a refusal for the budget.
            EXPECT_NE(parsed.error.find("more than 10000000 frames"), std::string::npos);
        }
    }
}

TEST(ScriptUtf8, AcceptsWellFormedTextOnly) {
    struct Case {
        std::string text;
        bool valid;
    };
    // The rows sit on both sides of the limits of each sequence length. Looking at the lead byte
    // and the continuation bits alone would let the overlong forms, the surrogates and the values
    // past U+10FFFF through, so the reader also has to bound the value that the bytes spell.
    const std::vector<Case> cases{
        {"", true},
        {"plain ascii", true},
        {"\xc2\x80", true},          // U+0080, the first two-byte
        {"\xdf\xbf", true},          // U+07FF
        {"\xe0\xa0\x80", true},      // U+0800, the first three-byte
        {"\xed\x9f\xbf", true},      // U+D7FF, just below the surrogates
        {"\xee\x80\x80", true},      // U+E000, just above them
        {"\xf0\x90\x80\x80", true},  // U+10000, the first four-byte
        {"\xf4\x8f\xbf\xbf", true},  // U+10FFFF, the last
        {"\x80", false},             // a continuation byte alone
        {"\xc2", false},             // cut short
        {"\xe0\xa0", false},
        {"\xf0\x90\x80", false},
        {"\xc1\xbf", false},          // overlong U+007F
        {"\xe0\x9f\xbf", false},      // overlong U+07FF
        {"\xf0\x8f\xbf\xbf", false},  // overlong U+FFFF
        {"\xed\xa0\x80", false},      // U+D800, a surrogate
        {"\xed\xbf\xbf", false},      // U+DFFF
        {"\xf4\x90\x80\x80", false},  // U+110000, past the last
        {"\xf8\x88\x80\x80\x80", false},
        {"\xff", false},
        {"a\xc3(", false},  // a continuation byte that is not one
    };
    for (const Case& c : cases) {
        // The text is printed with its odd bytes escaped, because many rows are not valid UTF-8
        // and would garble a failure message.
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ(is_valid_utf8(c.text), c.valid);
    }
}

TEST(DecodeUtf8, ReadsWellFormedTextAndMarksEachByteThatIsNot) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u32string points;
    };
    // Some byte strings are joined from two pieces because a hex escape takes in as many hex
    // digits as follow it: written in one piece, "\x80b" would be a single escape and not a byte
    // followed by the letter b.
    const std::vector<Case> cases = {
        {"ascii", "Go!", U"Go!"},
        {"two bytes", "\xC3\xA9t\xC3\xA9", U"\u00E9t\u00E9"},
        {"three bytes", "\xE2\x80\xA6", U"\u2026"},
        {"four bytes", "\xF0\x9F\x90\xBC", U"\U0001F43C"},
        {"stray continuation", std::string("a\x80") + "b", U"a\uFFFDb"},
        {"cut short at the end", "a\xE2\x80", U"a\uFFFD\uFFFD"},
        {"cut short by a new start", std::string("\xE2\x80") + "A", U"\uFFFD\uFFFDA"},
        {"overlong", "\xC0\xAF", U"\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"not a lead byte", std::string("\xFF") + "x", U"\uFFFDx"},
    };
    // Each byte outside a well-formed sequence becomes one U+FFFD, and reading resumes at the byte
    // after it. So E2 80 followed by A gives two marks and keeps the A, where one mark for the
    // whole broken sequence would give a shorter text.
    for (const Case& c : cases) EXPECT_EQ(decode_utf8(c.bytes), c.points) << c.name;
}

TEST(ScriptCommands, DocsDescribeEveryCommandOfTheTable) {
    // The path climbs from the test data folder, so the test needs the docs folder in its place in
    // the source tree.
    std::ifstream docs(std::string(ZIBBLE_TEST_DATA) + "/../../docs/headless.md");
    ASSERT_TRUE(docs) << "docs/headless.md not found";
    // The first word of each `code` span in the first column of the command table.
    std::set<std::string> documented;
    bool in_scripts = false;
    for (std::string line; std::getline(docs, line);) {
        // Each second-level heading switches the flag on or off, so tables under other sections
        // add nothing. A third-level heading does not match "## " with its space and leaves the
        // flag as it is.
        if (line.starts_with("## ")) in_scripts = line == "## Scripts";
        if (!in_scripts || !line.starts_with("| `")) continue;
        // The first cell ends at the first " |" after the opening bar; code spans in later columns
        // are not commands and must stay out.
        const std::string first_cell = line.substr(0, line.find(" |", 1));
        // A cell may name several commands. One holding `down X Y` and `up X Y` would yield "down"
        // and "up": each turn takes the text between a pair of backticks, keeps what stands before
        // its first space, and goes on after the closing backtick. A span without a space is kept
        // whole.
        for (size_t open = first_cell.find('`'); open != std::string::npos;) {
            const size_t close = first_cell.find('`', open + 1);
            const std::string code = first_cell.substr(open + 1, close - open - 1);
            documented.insert(code.substr(0, code.find(' ')));
            open = first_cell.find('`', close + 1);
        }
    }
    std::set<std::string> in_table;
    for (const ScriptCommandRule& rule : script_commands()) {
        in_table.insert(std::string(rule.name));
        EXPECT_NE(rule.run, nullptr) << rule.name;
    }
    // Equality catches both directions: a command added to the table but not to the docs, and one
    // described in the docs that the table does not have.
    EXPECT_EQ(documented, in_table);
}

TEST(ScriptCommands, NamesInScriptAreTheObjectsCommandsMention) {
    const ScriptParse parsed = parse_script(
        "click \"Play Button\"\n"
        "scroll Slider 0.5\n"
        "watch \"whitechoose (4)\"\n"
        "dump \"A piece\"\n"
        "dump @Aletter\n"
        "load Level_three\n"
        "place Aletter\n"
        "call Aletter.Jump\n"
        "shot out.png\n");
    ASSERT_EQ(parsed.error, "");
    // Four of the nine commands contribute. The scene to load, the type to place, the operation to
    // call, the picture's file name and the word starting with @ are not names of objects, so they
    // are left out; a caller that took them for objects would look for things that are not there.
    EXPECT_EQ(names_in_script(parsed.commands),
              (std::set<std::string>{"Play Button", "Slider", "whitechoose (4)", "A piece"}));
}

TEST(DragPoints, StepsOfAtMostAFifthOfAUnitEndingOnTheTarget) {
    struct Case {
        Vec2 from, to;
        // Without a count the function chooses the number of moves from the distance; with one it
        // divides the way evenly, however long each move gets.
        std::optional<int> steps;
        size_t points;
    };
    // Without a count the distance is divided by 0.2 and rounded up, with at least one move: 0.58
    // units give 2.9, so 3 points. The rows one unit long must give exactly 5, so float rounding
    // may not push the division just over and add a sixth. With a count of 4, the five units from
    // (0, 0) to (3, 4) go in moves of 1.25.
    const std::vector<Case> cases{
        {{0, 0}, {1, 0}, std::nullopt, 5},
        {{-4, -2}, {-3, -2}, std::nullopt, 5},
        {{0, 0}, {0.5f, 0.3f}, std::nullopt, 3},  // 0.58 units
        {{2, 2}, {2, 2}, std::nullopt, 1},        // nowhere to go: one move onto the spot
        {{0, 0}, {0.1f, 0}, std::nullopt, 1},
        {{0, 0}, {3, 4}, 4, 4},  // a count: even moves of any length
        {{1, 1}, {1, 1}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.from.x << ", " << c.from.y << ") to ("
                                          << c.to.x << ", " << c.to.y << ")");
        const std::vector<Vec2> points = drag_points(c.from, c.to, c.steps);
        ASSERT_EQ(points.size(), c.points);
        // The last point has to equal the target exactly, not nearly, so it cannot be left to a
        // sum of rounded steps.
        EXPECT_EQ(points.back().x, c.to.x);
        EXPECT_EQ(points.back().y, c.to.y);
        const float longest =
            c.steps ? length(c.to - c.from) / static_cast<float>(*c.steps) : kDragStep;
        Vec2 last = c.from;
        for (Vec2 p : points) {
            // The small allowance covers float rounding in the interpolated points; the starting
            // point itself is not among the points, so the first move is measured from it.
            EXPECT_LE(length(p - last), longest + 1e-5f);
            last = p;
        }
    }
}

TEST(DragFinger, SettlesAfterEveryMove) {
    std::vector<std::string> calls;
    // 0.4 units make two moves, and the settle step has to come after each one, the last included,
    // so that the game can react to one position before the finger goes on. The text is cut to
    // three characters to hide float digits, turning "0.200000" into "0.2".
    drag_finger(
        {0, 0}, {0.4f, 0}, std::nullopt,
        [&](Vec2 p) { calls.push_back("move " + std::to_string(p.x).substr(0, 3)); },
        [&] { calls.push_back("settle"); });
    EXPECT_EQ(calls, (std::vector<std::string>{"move 0.2", "settle", "move 0.4", "settle"}));
}

TEST(Options, ReadsEveryOption) {
    std::string error;
    const std::optional<Options> headless = parse_options(
        {"--headless", "--index", "3", "--seed", "42", "--dt", "0.02", "--run", "1.5", "--autoplay",
         "2", "--script", "-", "--trace", "-", "--prefs", "p.json", "--editor"},
        error);
    ASSERT_TRUE(headless) << error;
    EXPECT_EQ(headless->mode, Options::Mode::Headless);
    EXPECT_EQ(headless->index, 3);
    EXPECT_EQ(headless->seed, 42u);
    EXPECT_EQ(headless->dt, 0.02);
    EXPECT_EQ(headless->run, 1.5);
    EXPECT_EQ(headless->autoplay, 2);
    EXPECT_EQ(headless->script, "-");
    EXPECT_EQ(headless->trace, "-");
    EXPECT_EQ(headless->prefs, "p.json");
    EXPECT_TRUE(headless->editor);
    // The start scene is optional and stays empty unless given, which lets a caller tell no choice
    // from a choice.
    EXPECT_FALSE(headless->scene);

    const std::optional<Options> window =
        parse_options({"--size", "800x600", "--fullscreen", "--scene", "Level three", "--seed",
                       "18446744073709551615"},
                      error);
    ASSERT_TRUE(window) << error;
    EXPECT_EQ(window->mode, Options::Mode::Window);
    EXPECT_EQ(window->window_width, 800);
    EXPECT_EQ(window->window_height, 600);
    EXPECT_TRUE(window->fullscreen);
    EXPECT_EQ(window->scene, "Level three");
    // The largest 64-bit value must come through digit for digit. A double cannot hold it exactly,
    // so a seed written in digits may not be read by way of one.
    EXPECT_EQ(window->seed, 18446744073709551615u);
    // An absent --dt stays empty and is not filled with the default here, so later code can still
    // see that it was not given.
    EXPECT_FALSE(window->dt);
    // Zero stands for no autoplay. The option itself refuses 0, so the value cannot be reached by
    // asking for it.
    EXPECT_EQ(window->autoplay, 0);

    const std::optional<Options> defaults = parse_options({}, error);
    ASSERT_TRUE(defaults) << error;
    EXPECT_EQ(defaults->mode, Options::Mode::Window);
    EXPECT_EQ(defaults->window_width, 1280);
    EXPECT_EQ(defaults->window_height, 720);
    EXPECT_EQ(defaults->run, 0);

    // Whole numbers may come written as numbers with nothing after the point.
    const std::optional<Options> written =
        parse_options({"--index", "1e1", "--seed", "7.0"}, error);
    ASSERT_TRUE(written) << error;
    EXPECT_EQ(written->index, 10);
    EXPECT_EQ(written->seed, 7u);

    // These flags each select a mode by themselves; -h is the one short form among them and must
    // act just like --help.
    for (const auto& [flag, mode] : std::vector<std::pair<std::string, Options::Mode>>{
             {"--validate", Options::Mode::Validate},
             {"--list-scenes", Options::Mode::ListScenes},
             {"--help", Options::Mode::Help},
             {"-h", Options::Mode::Help},
             {"--version", Options::Mode::Version}}) {
        const std::optional<Options> o = parse_options({flag}, error);
        ASSERT_TRUE(o) << flag << ": " << error;
        EXPECT_EQ(o->mode, mode) << flag;
    }
}

TEST(Options, RefusesBadOptionsWithAMessage) {
    struct Case {
        std::vector<std::string> args;
        std::string error;  // the message, or a part of it for CLI11's own
    };
    // Several values would slip through a careless conversion: 4294967297 is 2^32 + 1 and would
    // wrap to 1 in 32 bits, and 18446744073709551616 is one past the largest seed and would wrap
    // to 0. The refusal has to come before the value is narrowed. 1001 s at 0.0001 s a frame are
    // refused as 10010000 frames, though neither option is wrong alone.
    const std::vector<Case> cases{
        {{"--dt", "0"}, "--dt: expected a frame time of 0.0001 to 1 seconds, got \"0\""},
        {{"--dt", "1.5"}, "--dt: expected a frame time of 0.0001 to 1 seconds, got \"1.5\""},
        {{"--dt", "0.00001"},
         "--dt: expected a frame time of 0.0001 to 1 seconds, got \"0.00001\""},
        {{"--dt", "nan"}, "--dt: expected a frame time of 0.0001 to 1 seconds, got \"nan\""},
        {{"--switch", "0.1"}, "--switch: expected 0, or 0.25 to 600 seconds, got \"0.1\""},
        {{"--switch", "601"}, "--switch: expected 0, or 0.25 to 600 seconds, got \"601\""},
        {{"--switch", "-2"}, "--switch: expected 0, or 0.25 to 600 seconds, got \"-2\""},
        {{"--switch", "inf"}, "--switch: expected 0, or 0.25 to 600 seconds, got \"inf\""},
        {{"--index", "1.5"}, "--index: expected a whole number, got \"1.5\""},
        {{"--index", "-1"}, "--index: expected a whole number, got \"-1\""},
        {{"--index", "4294967297"},
         "--index: expected a whole number from 0 to 2147483647, got \"4294967297\""},
        {{"--index", "1e10"},
         "--index: expected a whole number from 0 to 2147483647, got \"1e10\""},
        {{"--seed", "x"}, "--seed: expected a whole number, got \"x\""},
        {{"--seed", "18446744073709551616"},
         "--seed: expected a whole number from 0 to 18446744073709551615, got"},
        {{"--seed", "1e300"}, "--seed: expected digits for a number this large, got \"1e300\""},
        {{"--autoplay", "0"}, "--autoplay: expected a whole number from 1 to 1000000, got \"0\""},
        {{"--autoplay", "1000001"}, "--autoplay: expected a whole number from 1 to 1000000"},
        {{"--run", "-1"}, "--run: expected a number of seconds, got \"-1\""},
        {{"--run", "1e400"}, "--run: expected a number of seconds, got \"1e400\""},
        {{"--run", "1e300"}, "--run: more than 10000000 frames"},
        {{"--run", "1001", "--dt", "0.0001"}, "--run: more than 10000000 frames"},
        {{"--size", "10x10"}, "--size: expected WIDTHxHEIGHT, each 64 to 8192, got \"10x10\""},
        {{"--size", "800x600x"}, "--size: expected WIDTHxHEIGHT, each 64 to 8192"},
        {{"--size", "800"}, "--size: expected WIDTHxHEIGHT, each 64 to 8192"},
        {{"--size", "99999999999x600"}, "--size: expected WIDTHxHEIGHT, each 64 to 8192"},
        {{"--scene", "a", "--index", "0"}, "give at most one of --scene, --index and --scene-file"},
        {{"--index", "0", "--scene-file", "f.json"},
         "give at most one of --scene, --index and --scene-file"},
        {{"--headless", "--validate"},
         "give at most one of --headless, --validate and --list-scenes"},
        {{"--loud"}, "--loud"},
        {{"--script"}, "--script"},
        {{"level_1"}, "level_1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::string error;
        EXPECT_FALSE(parse_options(c.args, error));
        // A partial match is enough, so for options refused by the library itself the test asks
        // just that the message name the culprit.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(Options, HelpDescribesEveryOptionUnderTheUsage) {
    const std::string text = help();
    // The usage text ends in a pointer to --help, which would make no sense within the help, so
    // just the part before that pointer has to open the help text.
    const std::string synopsis = usage().substr(0, usage().find("Run zibble --help"));
    EXPECT_TRUE(text.starts_with(synopsis)) << text;
    // "--scene " carries a space at its end so that the entry for --scene-file cannot stand in for
    // it.
    for (const char* option :
         {"--headless", "--validate", "--list-scenes", "--scene ", "--index", "--scene-file",
          "--script", "--dt", "--run", "--autoplay", "--seed", "--prefs", "--editor", "--trace",
          "--fullscreen", "--size", "--help", "--version"})
        EXPECT_NE(text.find(option), std::string::npos) << option;
    EXPECT_TRUE(version().starts_with("zibble ")) << version();
}

/// Runs the game binary through the shell; returns its exit code and standard output.
struct ProcessResult {
    // Stays -1 when the command could not be started or did not exit normally, a value that equals
    // none of the codes the tests expect.
    int code = -1;
    std::string out;
};

/// Runs a shell command: what it wrote to its standard output, and its exit code.
ProcessResult run_command(const std::string& command) {
    ProcessResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    // Reads until the pipe closes, before pclose waits for the process: with a full pipe and no
    // reader the child could not finish. Appending by count keeps zero bytes in the output.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.out.append(buffer, n);
    const int status = pclose(pipe);
    // pclose returns a packed wait status, not the exit code; the code may be unpacked just when
    // the process ended by exiting.
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Standard error is thrown away so that the output holds nothing but what the game printed, and a
// trace can be parsed line by line. Standard input is left to the caller, who adds a redirection
// to the arguments where one is needed. The quotes let the binary's path contain spaces.
ProcessResult run_binary(const std::string& arguments) {
    return run_command(std::string("'") + ZIBBLE_BINARY + "' " + arguments + " 2>/dev/null");
}

// Gives a test that starts the binary a scratch folder, made before the body runs and removed
// after it, also when an expectation failed.
class HarnessBinary : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process number and the test's name together keep tests that run side by side in
        // separate processes out of one another's files.
        dir = fs::temp_directory_path() /
              ("zibble-harness-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Returns the path already in single quotes, ready to be pasted into a shell command, so
    // callers must not quote it again. The stream is a temporary that closes at the end of its
    // statement, which puts the text on disk before the binary starts. Writing the same name again
    // replaces the file.
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = (dir / name).string();
        std::ofstream(path) << text;
        return "'" + path + "'";
    }

    fs::path dir;
};

TEST_F(HarnessBinary, ExitCodesTellBadUsageFromFailedRuns) {
    struct Case {
        const char* what;
        std::string arguments;
        int code;
    };
    const std::string bad_script = write("bad.script", "frames 2\nhop\n");
    const std::string missing_dump = write("dump.script", "frames 1\ndump nobody\n");
    const std::string good_script = write("good.script", "frames 2\n");
    const std::string long_wait = write("long.script", "wait 1e9\n");
    // The budget is counted over the whole script before it runs, even past the quit: 1001 s are
    // 60060 frames at the default frame time and pass, but 10010000 at 0.0001 and are refused.
    // Where it is accepted, the quit on the first line keeps the run short.
    const std::string short_wait = write("short.script", "quit\nwait 1001\n");
    const std::string not_utf8 = write("utf8.script", "frames 1\ndump \"\xff\xfe\"\n");
    const std::string zero_dt = write("dt.script", "dt 0\nframes 1\n");
    const std::string unknown_load = write("load.script", "frames 1\nload nowhere\nframes 1\n");
    const std::string no_piece = write("place.script", "place B_letter\n");
    const std::string placing =
        "--scene-file '" + std::string(ZIBBLE_TEST_DATA) + "/harness/placing.json'";
    // The line between the codes is drawn by when the trouble shows. What can be told from the
    // command line and the script text alone gives 2. What needs the game's scenes or objects,
    // such as an unknown start scene, a dump of a missing object or a place without its piece,
    // gives 1.
    const std::vector<Case> cases{
        {"a bad script", "--headless --script " + bad_script, 2},
        {"a script that cannot be read", "--headless --script '" + (dir / "none").string() + "'",
         2},
        {"an unknown option", "--headless --loud", 2},
        {"an option without its value", "--headless --script", 2},
        {"two start scenes", "--headless --scene a --index 0", 2},
        {"a frame time out of range", "--headless --dt 0", 2},
        {"an unknown start scene", "--headless --scene nowhere", 1},
        {"a command that fails", "--headless --script " + missing_dump, 1},
        {"a good script", "--headless --script " + good_script, 0},
        {"help", "--help", 0},
        {"the version", "--version", 0},
        {"a stray word", "--headless level_1", 2},
        {"two modes", "--headless --list-scenes", 2},
        {"a script refused for its frames", "--headless --script " + long_wait, 2},
        // The same script is refused at --dt 0.0001: the frame budget counts at that frame time.
        {"a script over the budget at --dt", "--headless --dt 0.0001 --script " + short_wait, 2},
        {"a script under it", "--headless --script " + short_wait + " --dt 0.02", 0},
        {"a script that is not UTF-8", "--headless --script " + not_utf8, 2},
        {"a script frame time of 0", "--headless --script " + zero_dt, 2},
        {"a load of an unknown scene", "--headless --script " + unknown_load, 1},
        {"a place with no piece", "--headless " + placing + " --script " + no_piece, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The empty input keeps a run from waiting on the terminal that the tests were started
        // from.
        EXPECT_EQ(run_binary(c.arguments + " </dev/null").code, c.code);
    }
}

/// Runs the game binary (stopped after a minute, should it never end) with standard output sent
/// to `output`, after `environment` (an `env ...` prefix); returns its exit code and what it
/// wrote to standard error.
ProcessResult run_binary_for_errors(const std::string& arguments,
                                    const std::string& output = "/dev/null",
                                    const std::string& environment = "") {
    // The order of the redirections matters: standard error is first pointed at the pipe, and then
    // standard output is moved away to its own target. The other way round, both would end up in
    // that target and the messages would be lost. A run stopped by timeout exits with 124, which
    // no test takes for a result.
    return run_command(environment + "timeout 60 '" + ZIBBLE_BINARY + "' " + arguments + " 2>&1 >" +
                       output);
}

TEST_F(HarnessBinary, OptionsTheModeHasNoUseForAreRefused) {
    struct Case {
        std::string arguments;
        std::vector<std::string> said;  // each is in the message
    };
    // Each option here is valid in some other mode, so silently ignoring it would leave the user
    // believing it took effect. The message has to name both sides of the clash. --soak-report is
    // refused for a different reason: it needs --autoplay, with or without --headless.
    const std::vector<Case> cases{
        {"--headless --size 800x600", {"--headless", "--size"}},
        {"--headless --fullscreen", {"--headless", "--fullscreen"}},
        {"--headless --no-ads", {"--headless", "--no-ads"}},
        {"--headless --test-ads", {"--headless", "--test-ads"}},
        {"--validate --scene levelone", {"--validate", "--scene"}},
        {"--validate --trace -", {"--validate", "--trace"}},
        {"--validate --script -", {"--validate", "--script"}},
        {"--validate --size 800x600", {"--validate", "--size"}},
        {"--list-scenes --seed 4", {"--list-scenes", "--seed"}},
        {"--list-scenes --store-host store.example", {"--list-scenes", "--store-host"}},
        {"--list-scenes --autoplay 2", {"--list-scenes", "--autoplay"}},
        {"--headless --soak-report 2", {"--soak-report", "--autoplay"}},
        {"--soak-report 2", {"--soak-report", "--autoplay"}},
        {"--monkey 10 --seed 1", {"--monkey needs --headless"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProcessResult run = run_binary_for_errors(c.arguments + " </dev/null");
        // These are usage errors, found before the game starts, so the code is 2 and not the 1 of
        // a failed run.
        EXPECT_EQ(run.code, 2) << run.out;
        for (const std::string& part : c.said)
            EXPECT_NE(run.out.find(part), std::string::npos) << part << " in: " << run.out;
    }
}

TEST_F(HarnessBinary, AScriptThatIsAFolderOrHasNoEndIsRefused) {
    struct Case {
        std::string arguments;
        std::string said;
        int code;
    };
    // At the limit a script of blank lines plays; one byte more is refused.
    const std::string at_limit = (dir / "at limit.script").string();
    const std::string past_limit = (dir / "past limit.script").string();
    // Blank lines make a valid script with no commands, so the file exactly at the limit is judged
    // by its size alone and plays to a clean end.
    std::ofstream(at_limit) << std::string(kMaxScriptBytes, '\n');
    std::ofstream(past_limit) << std::string(kMaxScriptBytes + 1, '\n');
    // /dev/zero has no end, so the reader must stop by itself once past the limit; reading to the
    // end first and measuring afterwards would not return. Standard input gets the same limit as a
    // named file, though its size cannot be known in advance, and its messages say "standard
    // input" where the others give the path.
    const std::vector<Case> cases{
        {"--script '" + dir.string() + "'", dir.string() + ": is a folder, not a file", 2},
        {"--script /dev/zero", "/dev/zero: larger than 16 MB, too large to read", 2},
        {"--script - </dev/zero", "standard input: larger than 16 MB, too large to read", 2},
        {"--script '" + past_limit + "'", past_limit + ": larger than 16 MB", 2},
        {"--script - <'" + past_limit + "'", "standard input: larger than 16 MB", 2},
        {"--script '" + at_limit + "'", "", 0},
        {"--script - <'" + at_limit + "'", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProcessResult run = run_binary_for_errors("--headless " + c.arguments);
        EXPECT_EQ(run.code, c.code) << run.out;
        // At the limit the run must not print even a warning, so the whole error output is
        // compared with the empty string.
        if (c.said.empty()) {
            EXPECT_EQ(run.out, "");
        } else {
            EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        }
    }
}

TEST_F(HarnessBinary, ATraceThatCannotBeWrittenFailsTheRunNamingTheFile) {
    struct Case {
        std::string arguments;
        std::string output;  // where standard output goes
        std::string said;
    };
    // /dev/full can be opened, but writes to it fail with "no space left", so the trouble shows
    // after the run has begun. That is why these rows give 1, while a trace file that cannot be
    // opened at all is refused with 2. Plain, autoplay and monkey runs are each tried, since each
    // of them must notice the failed write.
    const std::vector<Case> cases{
        {"--run 0.1 --trace /dev/full", "/dev/null",
         "/dev/full: cannot write the trace (No space left on device)"},
        {"--run 0.1 --trace -", "/dev/full",
         "standard output: cannot write the trace (No space left on device)"},
        {"--autoplay 1 --trace /dev/full", "/dev/null",
         "/dev/full: cannot write the trace (No space left on device)"},
        {"--monkey 50 --seed 3 --trace /dev/full", "/dev/null",
         "/dev/full: cannot write the trace (No space left on device)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments + " >" + c.output);
        // The row that traces to standard output needs that output itself to be the full device;
        // the others send it to /dev/null.
        const ProcessResult run =
            run_binary_for_errors("--headless " + c.arguments + " </dev/null", c.output);
        EXPECT_EQ(run.code, 1) << run.out;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
    }
}

TEST_F(HarnessBinary, AFailedLoadOrPlaceSaysWhyAndTheRunGoesOn) {
    const std::string script = write("fail.script",
                                     "load nowhere\n"
                                     "place B_letter\n"
                                     "place Aletter\n"
                                     "dump \"A piece\"\n");
    // The script comes in through standard input and the trace goes out through standard output,
    // so the dash stands for a different stream in each option.
    const ProcessResult run =
        run_binary("--headless --scene-file '" + std::string(ZIBBLE_TEST_DATA) +
                   "/harness/placing.json' --script - --trace - < " + script);
    // The failures are remembered: the code is 1 although later commands succeeded and the script
    // ran to its end.
    EXPECT_EQ(run.code, 1);
    std::vector<std::string> errors;
    bool placed = false;
    size_t begin = 0;
    // Cuts the output at its newlines and parses each piece by itself, since the trace as a whole
    // is not one JSON document. Text after the last newline would not be looked at.
    for (size_t end; (end = run.out.find('\n', begin)) != std::string::npos; begin = end + 1) {
        const nlohmann::json line = nlohmann::json::parse(run.out.substr(begin, end - begin));
        if (line["ev"] == "log" && line["level"] == "error") errors.push_back(line["text"]);
        if (line["ev"] == "dump") placed = line["x"] == 4.0 && line["y"] == 0.0;
    }
    EXPECT_EQ(errors,
              (std::vector<std::string>{"script:1: no scene named \"nowhere\" in the scene list",
                                        "script:2: no active piece of type \"B_letter\""}));
    EXPECT_TRUE(placed) << "the commands after the failures still ran";
}

TEST_F(HarnessBinary, FramesRunsExactlyThatManyFrames) {
    // Zero is among the counts because it must run no frame at all: the first dump then reports
    // frame 0 and the second frame 3.
    for (int frames : {0, 1, 5, 12}) {
        SCOPED_TRACE(std::to_string(frames) + " frames");
        const std::string script =
            write("frames.script", "frames " + std::to_string(frames) +
                                       "\ndump \"A piece\"\nframes 3\ndump \"A piece\"\n");
        const ProcessResult run =
            run_binary("--headless --scene-file '" + std::string(ZIBBLE_TEST_DATA) +
                       "/harness/placing.json' --script - --trace - < " + script);
        ASSERT_EQ(run.code, 0) << run.out;
        std::vector<nlohmann::json> dumps;
        size_t begin = 0;
        for (size_t end; (end = run.out.find('\n', begin)) != std::string::npos; begin = end + 1) {
            nlohmann::json line = nlohmann::json::parse(run.out.substr(begin, end - begin));
            if (line["ev"] == "dump") dumps.push_back(line);
        }
        // The two dumps are indexed below, so a missing one has to end the test here.
        ASSERT_EQ(dumps.size(), 2u);
        // From a fresh start, the first frame run is frame 1.
        EXPECT_EQ(dumps[0]["frame"], frames);
        // Time is the frame number times the default frame time: 12 frames give 0.2 s. The
        // allowance leaves room for rounding in the written trace.
        EXPECT_NEAR(dumps[0]["t"].get<double>(), frames * kDefaultFrameTime, 1e-4);
        // Exactly three more than the first dump, which also shows that a dump uses up no frame of
        // its own.
        EXPECT_EQ(dumps[1]["frame"], frames + 3);
    }
}

TEST_F(HarnessBinary, HelpAndVersionPrintAndExitZero) {
    const ProcessResult help = run_binary("--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.starts_with("usage: zibble")) << help.out;
    for (const char* option : {"--headless", "--trace", "--autoplay", "--size", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    const ProcessResult version = run_binary("--version");
    EXPECT_EQ(version.code, 0);
    EXPECT_TRUE(version.out.starts_with("zibble ")) << version.out;
    // The name alone would satisfy the check before; a digit shows that a version really follows
    // it.
    EXPECT_NE(version.out.find_first_of("0123456789"), std::string::npos) << version.out;
}

TEST_F(HarnessBinary, ValidateAcceptsTheShippedAssets) {
    const ProcessResult run = run_binary("--validate");
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.out.find("all scenes and templates are valid"), std::string::npos) << run.out;
}

TEST_F(HarnessBinary, ValidateChecksTheStoreHostTheGameWouldUse) {
    struct Case {
        std::string host;  // as --store-host gives it, quoted for the shell
        int code;
        const char* said;
    };
    // A host has to stand alone: a scheme, a port, a space or a path beside it is refused. An
    // empty host is valid and means that there is no store. The code for a bad one is 1 because it
    // is reported by the validation, not by the option parser.
    const std::vector<Case> cases{
        {"''", 0, "all scenes and templates are valid"},
        {"store.example.invalid", 0, "all scenes and templates are valid"},
        {"'https://store.example'", 1, "not a bare host name"},
        {"store.example:8443", 1, "not a bare host name"},
        {"'store example'", 1, "not a bare host name"},
        {"store.example/details", 1, "not a bare host name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const ProcessResult run = run_binary("--validate --store-host " + c.host);
        EXPECT_EQ(run.code, c.code) << run.out;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
    }
}

TEST_F(HarnessBinary, StoreButtonsShowOnlyWithAStoreHostAndThenRecordTheirLinks) {
    const std::string script = write("store.script",
                                     "frames 2\n"
                                     "click \"rate button\"\n"
                                     "click \"more games button\"\n"
                                     "click \"share button\"\n");
    struct Case {
        std::string options;
        size_t links;
        size_t hidden;
        int code;  // 1: the clicks failed, there was no button to press
    };
    // Without a host the three buttons are switched off, so the three clicks have nothing to press
    // and the run ends with 1. With a host nothing is switched off and each click leaves one link
    // in the trace, which is also how the test sees the links without opening a browser.
    const std::vector<Case> cases{
        {"", 0, 3, 1},  // the shipped settings name no store
        {"--store-host store.example.invalid", 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const ProcessResult run = run_binary("--headless --scene 'main nemu' " + c.options +
                                             " --script " + script + " --trace -");
        EXPECT_EQ(run.code, c.code) << run.out;
        std::vector<std::string> links;
        std::vector<std::string> hidden;
        size_t begin = 0;
        for (size_t end; (end = run.out.find('\n', begin)) != std::string::npos; begin = end + 1) {
            nlohmann::json line = nlohmann::json::parse(run.out.substr(begin, end - begin));
            if (line["ev"] == "url") links.push_back(line["url"]);
            if (line["ev"] == "active" && line["on"] == false) hidden.push_back(line["obj"]);
        }
        EXPECT_EQ(links.size(), c.links) << run.out;
        EXPECT_EQ(hidden.size(), c.hidden) << run.out;
        if (c.links == 3) {
            // The links come in the order of the clicks, so the first belongs to the rate button.
            // The hyphens in its review id arrive percent-encoded as %2D.
            EXPECT_EQ(links[0],
                      "https://store.example.invalid/store/apps/details?id=com.Pellovar.tallykite"
                      "&reviewId=zibble%2Dreview%2D01");
            // The share button makes a mail link and not a store page, yet it is hidden along with
            // the other two when no store is named.
            EXPECT_TRUE(links[2].starts_with("mailto:?subject=")) << links[2];
        }
        if (c.hidden == 3) {
            EXPECT_EQ(hidden, (std::vector<std::string>{"rate button", "more games button",
                                                        "share button"}));
        }
    }
}

TEST_F(HarnessBinary, TraceOfAPlacedPieceShowsSceneSpawnDelayedDestroyAndDump) {
    // The wait of 3.5 s outlasts the three seconds that the match effect lives, so its removal is
    // in the trace before the dump is taken.
    const std::string script = write("place.script",
                                     "place Aletter\n"
                                     "wait 3.5\n"
                                     "dump \"A piece\"\n"
                                     "watch \"whitechoose (4)\"\n");
    const ProcessResult run =
        run_binary("--headless --scene-file '" + std::string(ZIBBLE_TEST_DATA) +
                   "/harness/placing.json' --script - --trace - < " + script);
    ASSERT_EQ(run.code, 0) << run.out;

    std::vector<nlohmann::json> lines;
    size_t begin = 0;
    for (size_t end; (end = run.out.find('\n', begin)) != std::string::npos; begin = end + 1)
        lines.push_back(nlohmann::json::parse(run.out.substr(begin, end - begin)));
    ASSERT_FALSE(lines.empty());

    constexpr double kDt = kDefaultFrameTime;
    // Starts at 0 and follows the trace: several events may share a frame, but a line may not go
    // back to an earlier one.
    std::uint64_t last_frame = 0;
    std::map<std::string, std::vector<nlohmann::json>> by_event;
    for (const nlohmann::json& line : lines) {
        // Time, frame and event name are required on each line; without them the reads below would
        // have nothing to work on, so the test stops at the first line that lacks one.
        ASSERT_TRUE(line.contains("t") && line.contains("frame") && line.contains("ev")) << line;
        const auto frame = line["frame"].get<std::uint64_t>();
        EXPECT_GE(frame, last_frame) << line;
        // Time moves on by dt at the start of every frame: frame n runs at n * dt.
        EXPECT_NEAR(line["t"].get<double>(), static_cast<double>(frame) * kDt, 1e-4) << line;
        last_frame = frame;
        by_event[line["ev"].get<std::string>()].push_back(line);
    }

    const nlohmann::json& scene = lines.front();
    EXPECT_EQ(scene["ev"], "scene");
    EXPECT_EQ(scene["name"], "placing");
    // The scene was given as a file and not chosen from the scene list, and the trace marks that
    // with the index -1.
    EXPECT_EQ(scene["index"], -1);
    EXPECT_EQ(scene["frame"], 0);

    ASSERT_EQ(by_event["spawn"].size(), 1u);
    const nlohmann::json& spawn = by_event["spawn"][0];
    // The effect appears at (4, 0), the same place where the dump later finds the piece.
    EXPECT_EQ(spawn["name"], "match effect");
    EXPECT_EQ(spawn["x"], 4.0);
    EXPECT_EQ(spawn["y"], 0.0);

    std::vector<nlohmann::json> effect_gone, marker_gone;
    for (const nlohmann::json& d : by_event["destroy"]) {
        // The effect is matched by the id from its spawn line, which ties the removal to that one
        // object; the marker was part of the scene and has no spawn line here, so it is found by
        // name.
        if (d["id"] == spawn["id"]) effect_gone.push_back(d);
        if (d["name"] == "whitechoose (4)") marker_gone.push_back(d);
    }
    ASSERT_EQ(effect_gone.size(), 1u);
    EXPECT_EQ(effect_gone[0]["name"], "match effect");
    // Destroyed three seconds after its spawn: in the first frame at or past that time.
    const double lived = effect_gone[0]["t"].get<double>() - spawn["t"].get<double>();
    // The allowed span is one frame wide, from 3 s up to 3 s plus 1/60. The small slack at the
    // lower end takes up the rounding of the two times, which would otherwise fail an exact hit.
    EXPECT_GE(lived, 3.0 - 1e-4);
    EXPECT_LT(lived, 3.0 + kDt);
    // The slot marker is removed at the end of the frame the piece lands in.
    ASSERT_EQ(marker_gone.size(), 1u);
    EXPECT_EQ(marker_gone[0]["frame"], spawn["frame"]);

    ASSERT_EQ(by_event["dump"].size(), 1u);
    const nlohmann::json& dump = by_event["dump"][0];
    EXPECT_EQ(dump["name"], "A piece");
    EXPECT_EQ(dump["x"], 4.0);
    EXPECT_EQ(dump["y"], 0.0);
    EXPECT_EQ(dump["active"], true);
    EXPECT_EQ(dump["rot"], nlohmann::json::array({0.0, 0.0, 0.0}));
    EXPECT_EQ(dump["scale"], nlohmann::json::array({1.0, 1.0, 1.0}));
    // A placed piece must have left the physics simulation's control: a dynamic body could still
    // be pushed or fall out of its slot.
    EXPECT_EQ(dump["body"]["type"], "kinematic");
    EXPECT_EQ(dump["body"]["kinematic"], true);
    EXPECT_EQ(dump["z"], 0.0) << "a placed piece lies at depth 0";
    // The A class keeps its spring pulling after a drag, placed or not.
    EXPECT_EQ(dump["spring"], true);
    ASSERT_TRUE(dump["color"].is_array());
    // Just the shape is checked, four components, so that the piece's tint can change without
    // breaking the test.
    EXPECT_EQ(dump["color"].size(), 4u);
    // Confirms the order the script was written for: the dump was taken when the effect had
    // already gone.
    EXPECT_GE(dump["t"].get<double>(), effect_gone[0]["t"].get<double>());
}

TEST_F(HarnessBinary, ADragOfAFewLongStepsPlacesThePiece) {
    // The way from -4 to 4 is 8 units, so the moves are 8, 4 and about 2.7 units long, where a
    // drag without a count would make 40 moves of 0.2. The piece must still be caught by its slot
    // when the finger jumps like this.
    for (int steps : {1, 2, 3}) {
        SCOPED_TRACE(std::to_string(steps) + " steps");
        const std::string script =
            write("hurried.script",
                  "drag -4 0 4 0 " + std::to_string(steps) + "\nwait 0.6\ndump \"A piece\"\n");
        const ProcessResult run =
            run_binary("--headless --scene-file '" + std::string(ZIBBLE_TEST_DATA) +
                       "/harness/placing.json' --script - --trace - < " + script);
        ASSERT_EQ(run.code, 0) << run.out;
        std::map<std::string, std::vector<nlohmann::json>> by_event;
        size_t begin = 0;
        for (size_t end; (end = run.out.find('\n', begin)) != std::string::npos; begin = end + 1) {
            nlohmann::json line = nlohmann::json::parse(run.out.substr(begin, end - begin));
            by_event[line["ev"].get<std::string>()].push_back(line);
        }
        // One flag line and no second: the piece has to lock, and to lock once, however few
        // positions the game saw on the way.
        ASSERT_EQ(by_event["flag"].size(), 1u) << run.out;
        EXPECT_EQ(by_event["flag"][0]["name"], "Locked_A");
        EXPECT_EQ(by_event["flag"][0]["value"], true);
        // A multiset keeps repeats, so a matching sound played twice would be counted as 2; a
        // plain set would hide it.
        std::multiset<std::string> clips;
        for (const nlohmann::json& s : by_event["sound"]) clips.insert(s["clip"]);
        EXPECT_EQ(clips.count("whenplayermathletter"), 1u);
        EXPECT_EQ(clips.count("notmatch"), 0u);
        ASSERT_EQ(by_event["dump"].size(), 1u);
        EXPECT_EQ(by_event["dump"][0]["x"], 4.0);
        EXPECT_EQ(by_event["dump"][0]["y"], 0.0);
    }
}

// The prologue every played run shares: what it leaves behind, and the exit code of each way
// it can fail before the first frame.
TEST(StartRun, ReadsTheScriptOpensTheTraceAndLoadsTheStartScene) {
    const fs::path dir =
        fs::temp_directory_path() / ("zibble-start-run-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "good.script") << "watch \"Play Button\"\n";
    std::ofstream(dir / "bad.script") << "jump around\n";
    struct Case {
        const char* what;
        std::string script;
        std::string trace;
        std::string scene;
        int code;
        // Shows how far the start came. A bad script or trace fails before there is an engine, but
        // the scene's name can be looked up only once one exists, so the unknown scene leaves an
        // engine behind together with the code 1.
        bool engine_made;
    };
    const std::string good = (dir / "good.script").string();
    const std::string trace = (dir / "trace.jsonl").string();
    // The unwritable trace lies in a folder "no" that was not made, so opening the file fails
    // whatever the user's rights are. The other rows share one trace path, since their contents
    // are not compared.
    const Case cases[] = {
        {"everything good", good, trace, "levelone", 0, true},
        {"script missing", (dir / "none.script").string(), trace, "levelone", 2, false},
        {"script bad", (dir / "bad.script").string(), trace, "levelone", 2, false},
        {"trace unwritable", good, (dir / "no" / "trace.jsonl").string(), "levelone", 2, false},
        {"start scene unknown", good, trace, "nowhere", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Options options;
        options.script = c.script;
        options.trace = c.trace;
        options.scene = c.scene;
        // A new one for each case, so that an engine or an open trace from an earlier row cannot
        // make a failed start look successful.
        RunStart run;
        EXPECT_EQ(start_run(options, "", run), c.code);
        // Stops the test on a mismatch, because the engine is dereferenced below.
        ASSERT_EQ(run.engine.has_value(), c.engine_made);
        // After a failed start there is nothing more to look at.
        if (c.code != 0) continue;
        EXPECT_TRUE(run.engine->scene_switch_pending()) << "the start scene comes in frame one";
        ASSERT_NE(run.trace_writer(), nullptr);
        // The names come from the script, which is read before the first frame, so changes to a
        // watched object are traced from the start; "Slider" is not in the script and so is not
        // watched.
        EXPECT_TRUE(run.trace_writer()->watches("Play Button"));
        EXPECT_FALSE(run.trace_writer()->watches("Slider"));
        EXPECT_TRUE(run.trace_file.is_open());
    }
    fs::remove_all(dir);
}

TEST(StartRun, WarnsOfSettingsThatCannotBeUsedAndValidateFails) {
    // A copy of the small test folder, with its settings file spoilt in each way.
    const fs::path dir =
        fs::temp_directory_path() / ("zibble-broken-settings-" + std::to_string(getpid()));
    // A folder left by an earlier process with the same number would otherwise mix old files into
    // the copy.
    fs::remove_all(dir);
    fs::copy(fs::path(ZIBBLE_TEST_DATA) / "engine", dir, fs::copy_options::recursive);
    const std::string file = (dir / "settings.json").string();
    struct Case {
        const char* what;
        // Damages the settings in its own way. It relies on the path being free when it is called,
        // which the loop sees to.
        std::function<void()> spoil;
        std::string said;  // after the file's path
    };
    // The parser's position is part of the message as line and column. In "{ not json" the n in
    // column 3 could still begin null; the o in column 4 cannot, hence 1:4. An empty file fails at
    // 1:1. The folder and the array give no position: one cannot be read as a file, and the other
    // is valid JSON of the wrong kind.
    const Case cases[] = {
        {"garbage", [&] { std::ofstream(file) << "{ not json"; }, ":1:4: syntax error"},
        {"empty", [&] { std::ofstream{file}; }, ":1:1: syntax error"},
        {"a folder", [&] { fs::create_directory(file); },
         ": settings file \"settings.json\" is a folder"},
        {"no object", [&] { std::ofstream(file) << "[1]"; }, ": the settings are a JSON object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the row before left behind; the recursive form is needed because one row
        // puts a folder there.
        fs::remove_all(file);
        c.spoil();
        Options options;
        options.assets = dir.string();
        RunStart run;
        ::testing::internal::CaptureStderr();
        const int code = start_run(options, "", run);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 0) << "the game still starts, on its default settings";
        EXPECT_NE(said.find("[warning] " + file + c.said), std::string::npos) << said;

        // The same spoilt folder is now validated. Playing gets by with a warning, but validation
        // has to fail, and it reports on standard output, where the warning went to standard
        // error.
        options.mode = Options::Mode::Validate;
        ::testing::internal::CaptureStdout();
        const int validated = run_validate(options);
        const std::string listed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(validated, 1);
        EXPECT_NE(listed.find(file + c.said), std::string::npos) << listed;
    }
    // A folder without settings is a build without them: nothing to say.
    fs::remove_all(file);
    Options options;
    options.assets = dir.string();
    RunStart run;
    ::testing::internal::CaptureStderr();
    // No file is a different case from an empty one: the empty file was a syntax error above,
    // while here the start succeeds and standard error must stay completely empty.
    EXPECT_EQ(start_run(options, "", run), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace zibble
