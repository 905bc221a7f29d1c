#pragma once

#include <memory>
#include <string>
#include <vector>

namespace zibble {
class Engine;
}

namespace zibble::sdl {

struct WindowOptions {
    bool fullscreen = false;
    int width = 1280;
    int height = 720;
};

/// The game in a desktop window: draws what the engine shows, feeds it touches (the mouse acts
/// as a finger), plays its sounds and paces the frames. One window at a time.
class GameWindow {
  public:
    /// `first_pictures`: full paths of PNGs the first frame will show, decoded while the
    /// window opens.
    GameWindow(Engine& engine, WindowOptions options, std::vector<std::string> first_pictures = {});
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    /// False when the window could not be made; error() says why.
    bool ok() const;
    const std::string& error() const;

    /// Handles the pending window events. False once the window is closed or the game quits.
    bool poll();
    /// Draws what the engine shows. Skips drawing and presenting when nothing on screen changed
    /// and the window kept its size.
    void draw();
    /// Sleeps to hold 60 frames a second and returns the wall seconds since the last call
    /// (at most 0.1, so a stall does not become one huge step).
    double pace();
    /// Writes a window-sized PNG of what the engine shows now. False on failure.
    bool save_png(const std::string& path);
    /// How many frames were actually presented.
    int frames_presented() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace zibble::sdl
