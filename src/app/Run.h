#pragma once
#include "app/Options.h"

namespace app {
// Runs the game as the options say; returns the process exit status.
int run(const Options& options);
// The same from a command line (prints the usage and returns 2 on a bad one).
int runCommandLine(int argc, const char* const* argv);
}  // namespace app
