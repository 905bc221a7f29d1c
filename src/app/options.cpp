#include "app/options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zibble {

namespace {

std::optional<double> to_double(const std::string& s) {
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

std::string usage() {
    return "usage: zibble [--scene NAME | --index N | --scene-file PATH] [--fullscreen]\n"
           "              [--size WxH] [--script FILE|-] [--dt S] [--run S] [--seed N]\n"
           "              [--autoplay LEVELS]\n"
           "       zibble --headless [--scene NAME | --index N | --scene-file PATH]\n"
           "              [--script FILE|-] [--trace FILE|-] [--seed N] [--dt SECONDS]\n"
           "              [--run SECONDS] [--autoplay LEVELS] [--prefs FILE] [--editor]\n"
           "       zibble --validate\n"
           "       zibble --list-scenes\n";
}

std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        auto number = [&](double min) -> std::optional<double> {
            auto v = value();
            if (!v) return std::nullopt;
            auto d = to_double(*v);
            if (!d || *d < min) {
                error = a + ": bad number \"" + *v + "\"";
                return std::nullopt;
            }
            return d;
        };
        if (a == "--headless")
            o.mode = Options::Mode::Headless;
        else if (a == "--validate")
            o.mode = Options::Mode::Validate;
        else if (a == "--list-scenes")
            o.mode = Options::Mode::ListScenes;
        else if (a == "--editor")
            o.editor = true;
        else if (a == "--fullscreen")
            o.fullscreen = true;
        else if (a == "--scene") {
            if (!(o.scene = value())) return std::nullopt;
        } else if (a == "--size") {
            auto v = value();
            if (!v) return std::nullopt;
            int w = 0, h = 0;
            char tail = 0;
            if (std::sscanf(v->c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 64 || h < 64 ||
                w > 16384 || h > 16384) {
                error = "--size: expected WIDTHxHEIGHT, got \"" + *v + "\"";
                return std::nullopt;
            }
            o.window_width = w;
            o.window_height = h;
        } else if (a == "--scene-file") {
            if (!(o.scene_file = value())) return std::nullopt;
        } else if (a == "--script") {
            if (!(o.script = value())) return std::nullopt;
        } else if (a == "--trace") {
            if (!(o.trace = value())) return std::nullopt;
        } else if (a == "--prefs") {
            if (!(o.prefs = value())) return std::nullopt;
        } else if (a == "--index") {
            auto d = number(0);
            if (!d || *d != std::floor(*d)) {
                if (error.empty()) error = "--index: bad number";
                return std::nullopt;
            }
            o.index = static_cast<int>(*d);
        } else if (a == "--seed") {
            auto d = number(0);
            if (!d || *d != std::floor(*d)) {
                if (error.empty()) error = "--seed: bad number";
                return std::nullopt;
            }
            o.seed = static_cast<std::uint64_t>(*d);
        } else if (a == "--dt") {
            auto d = number(0);
            if (!d || *d <= 0 || *d > 1) {
                if (error.empty()) error = "--dt: expected seconds in (0, 1]";
                return std::nullopt;
            }
            o.dt = *d;
        } else if (a == "--autoplay") {
            auto d = number(1);
            if (!d || *d != std::floor(*d) || *d > 1e6) {
                if (error.empty()) error = "--autoplay: expected a number of levels";
                return std::nullopt;
            }
            o.autoplay = static_cast<int>(*d);
        } else if (a == "--run") {
            auto d = number(0);
            if (!d) return std::nullopt;
            o.run = *d;
        } else {
            error = "unknown option \"" + a + "\"";
            return std::nullopt;
        }
    }
    int starts = o.scene.has_value() + o.index.has_value() + o.scene_file.has_value();
    if (starts > 1) {
        error = "give at most one of --scene, --index and --scene-file";
        return std::nullopt;
    }
    return o;
}

EngineConfig engine_config(const Options& options, const std::string& default_preferences) {
    EngineConfig config;
    config.seed = options.seed;
    config.editor = options.editor;
    config.preferences_file = options.prefs.value_or(default_preferences);
    return config;
}

}  // namespace zibble
