#pragma once

// What the window backend needs of a browser page when the game runs in one.

#include <functional>

namespace zibble::sdl {

/// In a browser, files live in memory until they are copied to the page's IndexedDB storage:
/// this starts that copy (of every folder mounted on it). On the desktop files are on the disk
/// already, and this does nothing.
void keep_saved_files();

/// Whether the game runs in a page whose device pixels are smaller than its page pixels (a
/// pixel ratio other than 1). False on the desktop.
bool page_has_dense_pixels();

#ifdef __EMSCRIPTEN__
/// Gives the frames to the page: from now on `frame` runs at each animation frame the
/// browser draws, until it returns `false`, when the program ends. Returns at once: the page
/// goes on calling, and nothing on the caller's stack lives on for `frame`.
void run_on_animation_frames(std::function<bool()> frame);

/// Skips animation frames until the player touches, moves, presses or scrolls something, the
/// page changes size, visibility or focus, or `seconds` have passed. Called from a frame.
void skip_frames_until_input(double seconds);
#endif

}  // namespace zibble::sdl
