#pragma once

#include <ostream>

#include "commandline.h"

namespace deopt::tool {

// Carries out a parsed command line, writing its results to `out` and its
// messages to `err`. Returns the exit status: 0; 2 when the input (a records
// file to merge, a trace file to write) is unusable, or 1 when memory runs
// out or a file was not written whole, each after one line on `err`; 128 + N
// after stop signal N.
int runCommand(const CommandLine& command, std::ostream& out, std::ostream& err);
// The same at the process's edge: on standard output and standard error,
// where a terminal shows the runs' progress.
int runCommand(const CommandLine& command);

}  // namespace deopt::tool
