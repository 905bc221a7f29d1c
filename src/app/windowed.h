#pragma once

#include "app/run_modes.h"

namespace zibble {

/// Opens the game window and plays on the SDL backend until it is closed, or until the script
/// and --autoplay end. Exit codes as run_headless.
int run_windowed(const Options& options);

}  // namespace zibble
