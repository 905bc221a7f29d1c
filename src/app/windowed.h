#pragma once

#include "app/run_modes.h"

namespace zibble {

/// Opens the game window and plays until it is closed (or the script ends, with --script).
int run_windowed(const Options& options);

}  // namespace zibble
