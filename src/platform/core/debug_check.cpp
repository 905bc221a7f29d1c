/*
 * Ends the program with a message when a debug check fails.
 */
#include "platform/core/debug_check.h"

#include <cstdlib>
#include <iostream>

namespace zibble {

void stop_refused(const std::string& message) {
    std::cerr << "zibble: refused: " << message << std::endl;
    std::abort();
}

}  // namespace zibble
