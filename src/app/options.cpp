/*
 * Turns the command line into an Options value or one error message, and formats the help text
 * from the same option table. parse_options hands the arguments to a CLI11 app that
 * describe_options fills; the callbacks there convert each value, write it into the Options and
 * throw through refuse when it does not fit. After a successful parse, check_together looks at
 * combinations that a single callback cannot see. Numbers that may have a point or an exponent go
 * through read_number, so they share one grammar. engine_config then carries the options that
 * concern the engine into its EngineConfig.
 */
#include "app/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

#include "app/script.h"
#include "platform/core/camera.h"
#include "platform/media/key_highlight.h"

namespace zibble {

namespace {

// Shared by usage(), which adds a pointer to --help, and by HelpFormatter, which puts it above the
// option list. It is written by hand, so a change to the options in describe_options does not
// reach it.
constexpr const char* kUsage =
    "usage: zibble [--scene NAME | --index N | --scene-file PATH] [--fullscreen]\n"
    "              [--test-ads] [--size WxH] [--script FILE|-] [--dt S] [--run S] [--seed N]\n"
    "              [--autoplay LEVELS] [--prefs FILE] [--editor] [--assets DIR]\n"
    "              [--switch SECONDS]\n"
    "       zibble --headless [--scene NAME | --index N | --scene-file PATH]\n"
    "              [--script FILE|-] [--trace FILE|-] [--seed N] [--dt SECONDS]\n"
    "              [--run SECONDS] [--autoplay LEVELS] [--prefs FILE] [--editor]\n"
    "              [--assets DIR] [--switch SECONDS]\n"
    "              [--monkey EVENTS --seed N [--monkey-out FILE]]\n"
    "       zibble --validate [--assets DIR] [--store-host HOST]\n"
    "       zibble --list-scenes [--assets DIR]\n"
    "       zibble --help | --version\n";

// The ValidationError is a CLI::ParseError, so one thrown during a parse ends in parse_options as
// the error text. Because this never returns, callers may dereference their optional right after
// the check that calls it.
[[noreturn]] void refuse(const std::string& option, const std::string& expected,
                         const std::string& text) {
    throw CLI::ValidationError(option, "expected " + expected + ", got \"" + text + "\"");
}

/// A whole number in min..max, written as digits or as a number with nothing after the point.
std::uint64_t whole_number(const std::string& option, const std::string& text, std::uint64_t min,
                           std::uint64_t max) {
    std::uint64_t value = 0;
    // Plain digits are read straight into 64 bits, which keeps values such as large seeds exact.
    // Anything else gets a second try as a decimal: for "1e3" from_chars stops at the 'e' with 1,
    // then read_number gives 1000. "+5" and "2.0" also take that second way.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    bool digits = end == text.data() + text.size();
    std::string range = "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    // from_chars moves past all the digits even when the value overflows, so a digit string too
    // long for 64 bits is told the range here and does not go on to the double path.
    if (digits && ec == std::errc::result_out_of_range) refuse(option, range, text);
    if (!digits || ec != std::errc()) {
        // Empty text arrives here too: its end matches, but from_chars reports an error, and
        // read_number then refuses it. "2.5" fails the floor test and "-3" the sign test.
        std::optional<double> d = read_number(text);
        if (!d || *d != std::floor(*d) || *d < 0) refuse(option, "a whole number", text);
        // Beyond 2^53 a double no longer holds every whole number.
        if (*d > 0x1p53) refuse(option, "digits for a number this large", text);
        // The cast is exact, since the value is whole, not negative and at most 2^53.
        value = static_cast<std::uint64_t>(*d);
    }
    // Both ways of reading meet here, so "1e3" and "1000" are held to the same limits.
    if (value < min || value > max) refuse(option, range, text);
    return value;
}

// There is no upper limit here; for --run, check_together bounds the number of frames, which
// depends on --dt as well.
double seconds(const std::string& option, const std::string& text) {
    std::optional<double> d = read_number(text);
    if (!d || *d < 0) refuse(option, "a number of seconds", text);
    return *d;
}

// KeyHighlight decides which steps are valid. The limits in the message are only text and must be
// kept in line with it by hand.
double switch_step(const std::string& option, const std::string& text) {
    std::optional<double> d = read_number(text);
    if (!d || !KeyHighlight::valid_switch_step(*d))
        refuse(option, "0, or 0.25 to 600 seconds", text);
    return *d;
}

// Checking the range here also keeps a zero out of o.dt, which check_together divides by.
double frame_time(const std::string& option, const std::string& text) {
    std::optional<double> d = read_number(text);
    if (!d || !is_frame_time(*d)) refuse(option, "a frame time of 0.0001 to 1 seconds", text);
    return *d;
}

/// WIDTHxHEIGHT, each 64..kLargestWindowSide pixels.
void window_size(Options& o, const std::string& text) {
    // The text is split at the first 'x', so "1280x720" gives 1280 and 720, while "1280x720x2"
    // fails because "720x2" does not end after its digits.
    auto x = text.find('x');
    auto side = [&](std::string_view part, int& out) {
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out);
        return ec == std::errc() && end == part.data() + part.size() && out >= 64 &&
               out <= kLargestWindowSide;
    };
    int w = 0, h = 0;
    std::string_view all = text;
    // The npos test has to come first: without an 'x', both substr calls would yield the whole
    // text, and "720" would pass as 720 by 720.
    if (x == std::string::npos || !side(all.substr(0, x), w) || !side(all.substr(x + 1), h))
        refuse("--size", "WIDTHxHEIGHT, each 64 to " + std::to_string(kLargestWindowSide), text);
    // Stored only once both sides have passed, so a refused size leaves the options as they were.
    o.window_width = w;
    o.window_height = h;
}

/// The usage at the top of --help, instead of CLI11's one-line form.
class HelpFormatter : public CLI::Formatter {
  public:
    // kUsage already ends its last line, so the extra newline leaves a blank line before what
    // follows.
    std::string make_usage(const CLI::App*, std::string) const override {
        return std::string(kUsage) + "\n";
    }
    // The value's name only: the groups already say which modes take an option, where CLI11
    // would list every option it excludes.
    std::string make_option_opts(const CLI::Option* option) const override {
        // Flags take no value and have type size 0, so nothing is printed after their names.
        if (option->get_type_size() == 0 || option->get_type_name().empty()) return {};
        return " " + option->get_type_name();
    }
};

/// Every option of every mode, in one place. Values are read and checked as they are parsed.
void describe_options(CLI::App& app, Options& o, int& modes) {
    // The callbacks added below hold references to `o` and `modes`, so both must outlive any parse
    // with this app.
    app.formatter(std::make_shared<HelpFormatter>());
    app.get_formatter()->column_width(24);  // a "\n" in a description goes on there
    app.set_help_flag("-h,--help", "print this help and exit");
    app.set_version_flag("--version", version(), "print the version and exit");
    app.footer(
        "Exit codes: 0 done, 1 no asset folder, no display for the window, the start scene\n"
        "would not load, a script command failed or the trace could not be written, 2 bad\n"
        "options or a bad script. Scripts and the trace are described in docs/headless.md.");

    // Adds a flag that selects a mode. o.mode can hold just one, so `modes` counts the selections
    // and check_together can refuse a second. `m` is captured by copy because the callback runs
    // long after this helper has returned.
    auto mode = [&](const char* name, Options::Mode m, const char* what) {
        return app
            .add_flag_callback(
                name,
                [&o, &modes, m] {
                    o.mode = m;
                    ++modes;
                },
                what)
            ->group("Modes (default: the game in a window)");
    };
    CLI::Option* headless_mode = mode("--headless", Options::Mode::Headless,
                                      "play with no window and no sound, on a manual clock");
    CLI::Option* validate_mode = mode("--validate", Options::Mode::Validate,
                                      "check every scene and template and the settings; exit 1 on\n"
                                      "any problem");
    CLI::Option* list_mode =
        mode("--list-scenes", Options::Mode::ListScenes, "print each scene's build index and name");

    // Adds an option whose text goes to `take`. When an option is repeated the last one counts:
    // "--seed 1 --seed 2" leaves 2.
    auto value = [&](const char* name, const char* type, const char* group, std::string what,
                     const std::function<void(const std::string&)>& take) {
        return app.add_option_function<std::string>(name, take, std::move(what))
            ->type_name(type)
            ->group(group)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    };
    const char* start = "Start scene (window, --headless; at most one, default: build index 0)";
    value("--scene", "NAME", start, "a scene of the scene list, by name",
          [&o](const std::string& v) { o.scene = v; });
    value("--index", "N", start, "a scene of the scene list, by build index",
          [&o](const std::string& v) {
              // The upper limit is the largest int, so the narrowing cast cannot change the
              // number.
              o.index =
                  static_cast<int>(whole_number("--index", v, 0, std::numeric_limits<int>::max()));
          });
    value("--scene-file", "PATH", start, "a scene file outside the scene list",
          [&o](const std::string& v) { o.scene_file = v; });

    const char* play = "Play (window, --headless)";
    value("--script", "FILE|-", play, "play a script, - for standard input (docs/headless.md)",
          [&o](const std::string& v) { o.script = v; });
    value("--dt", "SECONDS", play,
          "each frame lasts SECONDS of game time, 0.0001 to 1 (default\n"
          "1/60); in the window too, instead of the wall clock",
          [&o](const std::string& v) { o.dt = frame_time("--dt", v); });
    value("--run", "SECONDS", play, "after the script and --autoplay, run SECONDS more",
          [&o](const std::string& v) { o.run = seconds("--run", v); });
    value("--autoplay", "LEVELS", play,
          "after the script, place each revealed piece until LEVELS\n"
          "levels are completed",
          [&o](const std::string& v) {
              // The minimum of 1 means that a given --autoplay always passes the "> 0" test in
              // check_together.
              o.autoplay = static_cast<int>(whole_number("--autoplay", v, 1, 1'000'000));
          });
    CLI::Option* soak_report =
        value("--soak-report", "LEVELS", play,
              "with --autoplay, trace a stats line (memory, open files,\n"
              "textures, frame cost) every LEVELS levels",
              [&o](const std::string& v) {
                  o.soak_report = static_cast<int>(whole_number("--soak-report", v, 1, 1'000'000));
              });
    value("--switch", "SECONDS", play,
          "switch play: the highlight steps by itself every SECONDS\n"
          "(0.25 to 600) and Space or Enter chooses; 0 turns it off\n"
          "(default: \"switchStep\" in settings.json)",
          [&o](const std::string& v) { o.switch_step = switch_step("--switch", v); });
    value("--seed", "N", play, "fix the random generator", [&o](const std::string& v) {
        // The whole 64-bit range is open, but a seed above 2^53 has to be written in plain digits,
        // as whole_number refuses other forms there.
        o.seed = whole_number("--seed", v, 0, std::numeric_limits<std::uint64_t>::max());
    });
    // An empty FILE is still a given value: engine_config passes the empty name on and does not
    // fall back to the default.
    value("--prefs", "FILE", play,
          "keep preferences in FILE, empty for in memory only (default:\n"
          "the player's own in the window, in memory headless)",
          [&o](const std::string& v) { o.prefs = v; });
    app.add_flag("--editor", o.editor, "tell the game it runs in the development editor")
        ->group(play);

    const char* headless = "Headless only";
    value("--monkey", "EVENTS", headless,
          "after the script, play EVENTS random events (repeatable from\n"
          "--seed), checking the engine after each; exit 4 when it breaks",
          [&o](const std::string& v) { o.monkey = whole_number("--monkey", v, 0, 1'000'000'000); });
    value("--monkey-out", "FILE", headless,
          "write the monkey's commands since the game last started to\n"
          "FILE, as a script that replays them (docs/headless.md)",
          [&o](const std::string& v) { o.monkey_out = v; });
    value("--trace", "FILE|-", play, "write the trace (JSON Lines) to FILE, - for standard output",
          [&o](const std::string& v) { o.trace = v; });

    value("--assets", "DIR", "Every mode",
          "the asset folder (default: the installed one next to the\n"
          "program, else the source tree's)",
          [&o](const std::string& v) { o.assets = v; });
    value("--store-host", "HOST", "Window, --headless, --validate",
          "the app store's host name for the rate, more-games and share\n"
          "buttons, instead of \"storeHost\" in settings.json; empty: no\n"
          "store, and those buttons hide. In the window and the web page\n"
          "every link out first asks for a grown-up (hold a button for 3 s\n"
          "or tap three numbers written as words), unless settings.json\n"
          "says \"grownUpGate\": false",
          [&o](const std::string& v) { o.store_host = v; });

    const char* window = "Window only";
    app.add_flag("--fullscreen", o.fullscreen, "fill the screen")->group(window);
    app.add_flag("--test-ads", o.test_ads,
                 "fill the ads with test ads (a banner strip, test pages) to\n"
                 "check layouts; without it no ad ever fills, nothing is shown")
        ->group(window);
    app.add_flag("--no-ads", o.no_ads, "no ad fills (the default), even with --test-ads")
        ->group(window);
    value("--size", "WxH", window, "the window's size in pixels (default 1280x720)",
          [&o](const std::string& v) { window_size(o, v); });

    // An option the mode has no use for is refused rather than silently dropped.
    soak_report->needs(app.get_option("--autoplay"));
    // Each name must match an option added above, since get_option throws for a name it does not
    // know. That is also why these rules come after all the add calls.
    const std::vector<const char*> window_only{"--fullscreen", "--test-ads", "--no-ads", "--size"};
    const std::vector<const char*> played{
        "--scene",  "--index",    "--scene-file",  "--script",    "--dt",
        "--run",    "--autoplay", "--soak-report", "--seed",      "--prefs",
        "--editor", "--trace",    "--monkey",      "--monkey-out"};
    // A clash makes the parse throw an error derived from CLI::ParseError, which parse_options
    // reports like a bad value.
    auto refuse_in = [&](CLI::Option* in_mode, const std::vector<const char*>& names) {
        for (const char* name : names) in_mode->excludes(app.get_option(name));
    };
    // Headless play shares the play options with the window, so it excludes only the window's own.
    // The window is the default and has no flag to hang an exclusion on; check_together covers
    // --monkey and --monkey-out there.
    refuse_in(headless_mode, window_only);
    for (CLI::Option* checking : {validate_mode, list_mode}) {
        refuse_in(checking, window_only);
        refuse_in(checking, played);
    }
    // --validate does take a store host, so this option is excluded for --list-scenes alone.
    list_mode->excludes(app.get_option("--store-host"));
}

/// What no single option can check.
std::string check_together(const Options& o, int modes) {
    // Returns the first problem found, or an empty string when the options fit together.
    if (modes > 1) return "give at most one of --headless, --validate and --list-scenes";
    // Each has_value() adds 0 or 1, so the sum is the number of ways a start scene was named.
    int starts = o.scene.has_value() + o.index.has_value() + o.scene_file.has_value();
    if (starts > 1) return "give at most one of --scene, --index and --scene-file";
    if (o.monkey && (o.mode != Options::Mode::Headless || !o.seed))
        return "--monkey needs --headless and --seed";
    if (o.monkey && (o.autoplay > 0 || o.run > 0)) return "--monkey takes no --autoplay or --run";
    if (o.monkey_out && !o.monkey) return "--monkey-out needs --monkey";
    // The length is judged in frames, not seconds: --run 10 with --dt 0.5 is 20 frames, with --dt
    // 0.001 it is 10000. Exactly the limit is still allowed.
    if (o.run / o.dt.value_or(kDefaultFrameTime) > kScriptFrameLimit)
        return "--run: more than " + std::to_string(static_cast<long long>(kScriptFrameLimit)) +
               " frames";
    return {};
}

/// Whether `text` is one decimal number: an optional '-', digits with at most one point among
/// them, an optional exponent ('e', a sign, digits). `nonzero`: a digit before the exponent is.
bool is_decimal(std::string_view text, bool& nonzero) {
    // A strict grammar ahead of strtod, which by itself would also take leading spaces, "inf",
    // "nan" and hexadecimal. `nonzero` is only ever set to true here, so the caller must start it
    // at false.
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = text.starts_with('-') ? 1 : 0;
    std::size_t digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (digit(text[i])) {
            ++digits;
            nonzero = nonzero || text[i] != '0';
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            // A second point ends the loop as well: "1.2.3" stops at the later '.', which is
            // neither an exponent nor the end, so the last line returns false.
            break;
        }
    }
    // At least one digit is needed, on either side of the point: "5." and ".5" pass, "." and "-"
    // do not.
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        // An exponent without digits, as in "1e" or "1e+", is refused.
        if (i == text.size()) return false;
        while (i < text.size() && digit(text[i])) ++i;
    }
    return i == text.size();
}

}  // namespace

// Reads the whole text as one finite decimal number, or gives nullopt; ranges are left to the
// callers.
std::optional<double> read_number(std::string_view text) {
    // A leading '+', which people write, and then what from_chars would take.
    if (text.starts_with('+')) text.remove_prefix(1);
    // Tells a written zero from one that strtod rounded down to: "0.0" is accepted as 0, while
    // "1e-999" also becomes 0 but has a nonzero digit and is refused.
    bool nonzero = false;
    if (!is_decimal(text, nonzero)) return std::nullopt;
    // strtod, because the web build's library has no from_chars for doubles. It rounds the same;
    // the game never changes the C locale, so the point is a '.' everywhere.
    const std::string word(text);
    // strtod needs a terminating null, which a string_view does not promise, hence the copy in
    // `word`.
    const double value = std::strtod(word.c_str(), nullptr);
    // Too large rounds to infinity, too small to zero.
    if (!std::isfinite(value) || (value == 0 && nonzero)) return std::nullopt;
    return value;
}

// Both ends are included. A NaN fails both comparisons and so is not a frame time.
bool is_frame_time(double seconds) {
    return seconds >= kShortestFrameTime && seconds <= kLongestFrameTime;
}

std::string usage() {
    return std::string(kUsage) + "Run zibble --help for every option.\n";
}

// describe_options needs somewhere for its callbacks to write, but nothing is parsed here, so
// `ignored` and `modes` stay untouched.
std::string help() {
    Options ignored;
    int modes = 0;
    CLI::App app("", "zibble");
    describe_options(app, ignored, modes);
    return app.help();
}

std::string version() {
    return std::string("zibble ") + ZIBBLE_VERSION;
}

// `args` must not contain the program's name, because CLI11 would treat it as an unexpected
// argument. `error` is written only when nullopt is returned.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error) {
    Options o;
    int modes = 0;
    CLI::App app("", "zibble");
    describe_options(app, o, modes);
    try {
        // CLI11 takes the arguments as a stack: the last one first.
        app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
    } catch (const CLI::CallForHelp&) {
        // Help and version requests are thrown too, and their types derive from ParseError, so
        // these handlers must stand before the general one. They return at once, without going
        // through check_together.
        o.mode = Options::Mode::Help;
        return o;
    } catch (const CLI::CallForVersion&) {
        o.mode = Options::Mode::Version;
        return o;
    } catch (const CLI::ParseError& e) {
        error = e.what();
        return std::nullopt;
    }
    // Runs only after a parse that threw nothing, so each value it combines has already passed its
    // own check.
    if (std::string problem = check_together(o, modes); !problem.empty()) {
        error = problem;
        return std::nullopt;
    }
    return o;
}

// `default_preferences` counts only when --prefs was not given. Without --assets,
// config.asset_root keeps the value EngineConfig starts with.
EngineConfig engine_config(const Options& options, const std::string& default_preferences) {
    EngineConfig config;
    config.seed = options.seed;
    config.editor = options.editor;
    config.preferences_file = options.prefs.value_or(default_preferences);
    if (options.assets) config.asset_root = *options.assets;
    return config;
}

}  // namespace zibble
