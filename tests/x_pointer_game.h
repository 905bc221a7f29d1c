// The windowed game on an X server of its own, played through that server's own pointer and
// keyboard (xdotool), as a player's mouse or touch screen drives it: SDL sees real X events, not
// events the script pushes. What the game did is read from its trace after it has ended.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace x_pointer {

namespace fs = std::filesystem;

/// Whether weston is installed (tools/install-deps installs it), for a game on Wayland.
inline bool weston_available() {
    return std::system("command -v weston >/dev/null 2>&1") == 0;
}

/// Whether the tools are installed (tools/install-deps installs them).
inline bool available() {
    return std::system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") ==
           0;
}

/// One game in a 1280x720 window on its own Xvfb screen of the same size (or of `screen`,
/// "WIDTHxHEIGHT").
class Game {
  public:
    explicit Game(fs::path dir, std::string screen = "1280x720")
        : dir_(std::move(dir)), screen_(std::move(screen)) {
        fs::create_directories(dir_);
    }
    ~Game() {
        stop_game();
        if (weston_ > 0) {
            kill(weston_, SIGTERM);
            waitpid(weston_, nullptr, 0);
        }
        if (xvfb_ > 0) {
            kill(xvfb_, SIGTERM);
            waitpid(xvfb_, nullptr, 0);
        }
    }
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    /// Starts the X server and the game with `args` (a start scene, options) and waits until its
    /// window shows and `settle` seconds more have passed. False (with a message) if either
    /// does not come up.
    bool start(const std::string& args, double settle = 0.6) {
        if (!start_server()) return false;
        // Not the offscreen drivers that window tests run in this process may have set.
        std::string command =
            "exec env -u SDL_VIDEODRIVER -u SDL_RENDER_DRIVER DISPLAY=" + display_ +
            " SDL_AUDIODRIVER=dummy '" ZIBBLE_BINARY
            "' --size 1280x720 --prefs '' "
            "--trace '" +
            (dir_ / "trace.jsonl").string() + "' " + args + " >'" + (dir_ / "run.log").string() +
            "' 2>&1";
        game_ = spawn({"/bin/sh", "-c", command});
        // One search at a time, not `search --sync`: a window that goes while xdotool reads it
        // (SDL opens and closes a probe window as it starts) ends that search with an X error.
        if (!wait_for([&] { return xdo("search --onlyvisible --name ZIBBLE >/dev/null"); })) {
            ADD_FAILURE() << "the game's window did not show; it said:\n"
                          << log() << "\nxdotool said:\n"
                          << read(dir_ / "xdotool.log");
            return false;
        }
        pause(settle);
        return true;
    }

    /// The same on Wayland: weston runs in a window on the X server (its X backend, so that the
    /// server's pointer is the compositor's pointer) with the kiosk shell, which fills the
    /// screen with the game's window; the game reaches weston only (no DISPLAY), through SDL's
    /// Wayland driver. Waits for the game's first frame and `settle` seconds more.
    bool start_on_wayland(const std::string& args, double settle = 0.6) {
        if (!start_server()) return false;
        const fs::path runtime = dir_ / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        weston_ = spawn({"/bin/sh", "-c",
                         "exec env DISPLAY=" + display_ + " XDG_RUNTIME_DIR='" + runtime.string() +
                             "' weston --backend=x11-backend.so --shell=kiosk-shell.so "
                             "--use-pixman --no-config --idle-time=0 --socket=zibble "
                             "--width=1280 --height=720 >'" +
                             (dir_ / "weston.log").string() + "' 2>&1"});
        if (!wait_for([&] { return fs::exists(runtime / "zibble"); })) {
            ADD_FAILURE() << "weston did not start; it said:\n" << read(dir_ / "weston.log");
            return false;
        }
        std::string command =
            "exec env -u DISPLAY -u SDL_RENDER_DRIVER SDL_VIDEODRIVER=wayland "
            "WAYLAND_DISPLAY=zibble XDG_RUNTIME_DIR='" +
            runtime.string() +
            "' SDL_AUDIODRIVER=dummy ZIBBLE_REPORT_FIRST_FRAME=1 '" ZIBBLE_BINARY
            "' --size 1280x720 --prefs '' --trace '" +
            (dir_ / "trace.jsonl").string() + "' " + args + " >'" + (dir_ / "run.log").string() +
            "' 2>&1";
        game_ = spawn({"/bin/sh", "-c", command});
        if (!wait_for([&] { return log().find("first-frame") != std::string::npos; })) {
            ADD_FAILURE() << "the game showed no frame on weston; it said:\n"
                          << log() << "\nweston said:\n"
                          << read(dir_ / "weston.log");
            return false;
        }
        pause(settle);
        return true;
    }

    /// Moves the X pointer onto a world point of the canvas (1920x1080 canvas pixels shown in
    /// the 1280x720 window, 108 pixels a world unit, y up).
    void move_to(float world_x, float world_y) {
        int x = static_cast<int>((960 + world_x * 108) * 1280 / 1920);
        int y = static_cast<int>((540 - world_y * 108) * 720 / 1080);
        xdo("mousemove " + std::to_string(x) + " " + std::to_string(y));
    }
    void press() { xdo("mousedown 1"); }
    void release() { xdo("mouseup 1"); }
    /// Presses and releases at a world point.
    void tap(float world_x, float world_y) {
        move_to(world_x, world_y);
        pause(0.1);
        press();
        pause(0.1);
        release();
    }
    /// A drag as a hurried child makes it: down at `from`, `steps` jumps to `to` spaced
    /// `step_seconds` apart, up at `to`.
    void drag(float from_x, float from_y, float to_x, float to_y, int steps,
              double step_seconds = 0.033) {
        move_to(from_x, from_y);
        pause(0.1);
        press();
        pause(step_seconds);
        for (int i = 1; i <= steps; ++i) {
            float f = static_cast<float>(i) / static_cast<float>(steps);
            move_to(from_x + (to_x - from_x) * f, from_y + (to_y - from_y) * f);
            pause(step_seconds);
        }
        pause(0.1);
        release();
    }
    /// Presses a key by its X name ("Escape", "Left", "F11").
    void key(const std::string& name) { xdo("key " + name); }
    /// The game window's x, y, width and height as the X server has them (not as the game
    /// believes); all -1 when they cannot be read.
    std::array<int, 4> window_geometry() const {
        std::array<int, 4> geometry{-1, -1, -1, -1};
        std::string command =
            "env DISPLAY=" + display_ +
            " timeout 30 xdotool search --onlyvisible --name ZIBBLE getwindowgeometry "
            "--shell 2>/dev/null";
        FILE* out = popen(command.c_str(), "r");
        if (!out) return geometry;
        char line[128];
        const char* keys[] = {"X=", "Y=", "WIDTH=", "HEIGHT="};
        while (std::fgets(line, sizeof line, out))
            for (size_t i = 0; i < geometry.size(); ++i)
                if (std::string(line).rfind(keys[i], 0) == 0)
                    geometry[i] = std::atoi(line + std::string(keys[i]).size());
        pclose(out);
        return geometry;
    }
    /// Sets the game window's size on the X server, as another program may.
    void resize(int width, int height) {
        xdo("search --onlyvisible --name ZIBBLE windowsize " + std::to_string(width) + " " +
            std::to_string(height));
    }
    /// Whether the game is still running (it has not ended or crashed).
    bool running() {
        if (game_ <= 0) return false;
        int status = 0;
        if (waitpid(game_, &status, WNOHANG) == 0) return true;
        game_ = -1;
        ended_ = status;
        return false;
    }
    /// How the game ended ("exit N", "signal N"), once running() is false.
    std::string how_it_ended() const {
        if (WIFSIGNALED(ended_)) return "signal " + std::to_string(WTERMSIG(ended_));
        return "exit " + std::to_string(WEXITSTATUS(ended_));
    }
    /// Turns the mouse wheel where the pointer is: positive notches away from the user (up).
    void wheel(int notches) {
        for (int i = 0; i < std::abs(notches); ++i) xdo(notches > 0 ? "click 4" : "click 5");
    }
    /// Takes the X input focus from the game to the screen's root window, as another app
    /// coming to the front does, and gives it back to the game's window.
    void focus_away() { xdo("search --maxdepth 0 --name '' windowfocus"); }
    void focus_back() { xdo("search --onlyvisible --name ZIBBLE windowfocus"); }
    /// Lets the game run on for a while.
    static void pause(double seconds) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }

    /// Ends the game as the window manager's close would (SDL turns SIGTERM into a quit) and
    /// returns its trace, whole.
    std::string finish() {
        stop_game();
        std::ifstream in(dir_ / "trace.jsonl");
        return {std::istreambuf_iterator<char>(in), {}};
    }
    /// What the game printed, for failure messages.
    std::string log() const { return read(dir_ / "run.log"); }

  private:
    static std::string read(const fs::path& file) {
        std::ifstream in(file);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    /// Polls `ready` for up to 60 s; false if it never is, or the game ended first.
    template <typename Ready>
    bool wait_for(Ready ready) {
        for (int i = 0; i < 1200; ++i) {
            if (ready()) return true;
            if (game_ > 0 && !running()) return false;
            pause(0.05);
        }
        return false;
    }

    bool start_server() {
        // The server picks a free display itself and writes its number, so tests side by side
        // never meet on one display. -noreset: by default the server starts itself over when
        // its last client leaves (the readiness check below), and a game connecting meanwhile is
        // refused.
        const fs::path number_file = dir_ / "display";
        fs::remove(number_file);
        xvfb_ = spawn({"/bin/sh", "-c",
                       "exec Xvfb -displayfd 1 -noreset -screen 0 " + screen_ +
                           "x24 -nolisten tcp >'" + number_file.string() + "' 2>/dev/null"});
        for (int i = 0; i < 400; ++i) {
            std::ifstream in(number_file);
            std::string number;
            if (std::getline(in, number) && !in.eof() && !number.empty()) {
                display_ = ":" + number;
                if (xdo("getmouselocation >/dev/null")) return true;
            }
            if (waitpid(xvfb_, nullptr, WNOHANG) == xvfb_) {
                xvfb_ = -1;
                break;
            }
            pause(0.05);
        }
        ADD_FAILURE() << "no X server would start";
        return false;
    }

    bool xdo(const std::string& args) const {
        // A command that never ends must fail the test, not hang it.
        std::string command = "timeout 30 env DISPLAY=" + display_ + " xdotool " + args + " 2>'" +
                              (dir_ / "xdotool.log").string() + "'";
        return std::system(command.c_str()) == 0;
    }

    static pid_t spawn(const std::vector<std::string>& argv) {
        pid_t pid = fork();
        if (pid == 0) {
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            setpgid(0, 0);
            execv(args[0], args.data());
            _exit(127);
        }
        return pid;
    }

    void stop_game() {
        if (game_ <= 0) return;
        kill(game_, SIGTERM);
        for (int i = 0; i < 100 && waitpid(game_, nullptr, WNOHANG) == 0; ++i) pause(0.05);
        if (waitpid(game_, nullptr, WNOHANG) == 0) {
            kill(game_, SIGKILL);
            waitpid(game_, nullptr, 0);
        }
        game_ = -1;
    }

    fs::path dir_;
    std::string screen_;
    std::string display_;
    pid_t xvfb_ = -1;
    pid_t weston_ = -1;
    pid_t game_ = -1;
    int ended_ = 0;
};

/// The trace's lines with this event name (`"ev":"NAME"`).
inline std::vector<std::string> events(const std::string& trace, const std::string& name) {
    std::vector<std::string> out;
    std::string needle = "\"ev\":\"" + name + "\"";
    size_t from = 0;
    while (from < trace.size()) {
        size_t end = trace.find('\n', from);
        if (end == std::string::npos) end = trace.size();
        std::string line = trace.substr(from, end - from);
        if (line.find(needle) != std::string::npos) out.push_back(line);
        from = end + 1;
    }
    return out;
}

}  // namespace x_pointer
