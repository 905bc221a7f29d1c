#include "app/windowed.h"

#include <iostream>

namespace zibble {

int run_windowed(const Options&) {
    std::cerr << "zibble: the window is not available in this build; use --headless\n";
    return 2;
}

}  // namespace zibble
