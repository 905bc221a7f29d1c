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

/// In a page, takes away the loading cover: the game has drawn its first frame. Does nothing on
/// the desktop.
void page_shows_game();

/// From now on a page's lost drawing context may be given back by the browser; on the desktop
/// this does nothing.
void watch_for_context_loss();

/// Whether the page's drawing context came back after a loss since the last call (everything
/// drawn with it must be made again). False on the desktop.
bool take_context_restored();

#ifdef __EMSCRIPTEN__
/// Gives the frames to the page: from now on `frame` runs at the browser's animation frames.
/// It returns how long the page may wait for input before the next call, in seconds (0: the
/// next animation frame), or a negative number once the run is over: -1 - N ends the program
/// with code N (-1 with 0). Never returns: main is left with the program still running, and nothing
/// on the caller's stack lives on for `frame`.
[[noreturn]] void run_on_animation_frames(std::function<double()> frame);
#endif

}  // namespace zibble::sdl
