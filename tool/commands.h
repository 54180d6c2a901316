#pragma once

#include "commandline.h"

namespace deopt {

// Carries out a parsed command line, writing its results to standard output.
// Returns the exit status: 0; 2 when the input (a records file to merge, a
// trace file to write) is unusable, or 1 when memory runs out, each after one
// line on standard error.
int runCommand(const CommandLine& command);

}  // namespace deopt
