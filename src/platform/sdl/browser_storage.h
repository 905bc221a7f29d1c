#pragma once

namespace zibble::sdl {

/// In a browser, files live in memory until they are copied to the page's IndexedDB storage:
/// this starts that copy (of every folder mounted on it). On the desktop files are on the disk
/// already, and this does nothing.
void keep_saved_files();

}  // namespace zibble::sdl
