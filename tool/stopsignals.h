#pragma once

#include "runner.h"

namespace deopt::tool {

// The program's stop token: from this call on, SIGINT and SIGTERM request it,
// with the signal's number as the reason, rather than end the program; the
// runs in flight finish. A second signal ends the program at once, as by default.
const StopToken& watchStopSignals();

// The signal that asked the program to stop, or 0 while none has.
int stopSignal();

}  // namespace deopt::tool
