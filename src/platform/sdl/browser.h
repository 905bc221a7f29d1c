#pragma once

// What the window backend needs of a browser page when the game runs in one.

namespace zibble::sdl {

/// In a browser, files live in memory until they are copied to the page's IndexedDB storage:
/// this starts that copy (of every folder mounted on it). On the desktop files are on the disk
/// already, and this does nothing.
void keep_saved_files();

/// Whether the game runs in a page whose device pixels are smaller than its page pixels (a
/// pixel ratio other than 1). False on the desktop.
bool page_has_dense_pixels();

/// From now on a page's lost drawing context may be given back by the browser; on the desktop
/// this does nothing.
void watch_for_context_loss();

/// Whether the page's drawing context came back after a loss since the last call (everything
/// drawn with it must be made again). False on the desktop.
bool take_context_restored();

#ifdef __EMSCRIPTEN__
/// Hands the page back to the browser until the player touches, moves, presses or scrolls
/// something, the page changes size or visibility, or `seconds` have passed.
void wait_for_input(double seconds);
#endif

}  // namespace zibble::sdl
