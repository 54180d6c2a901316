#include "stopsignals.h"

#include <signal.h>

namespace deopt::tool {

namespace {

// A signal handler reaches no object of its own: the program's token is one for the process.
StopToken signalStop(StopToken::InFlight::finish);

void requestStop(int signal)
{
    signalStop.request(signal);
}

}  // namespace

const StopToken& watchStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    // SA_RESTART: a write to a slow pipe goes on after the handler. SA_RESETHAND:
    // a second signal finds the default action and ends the program.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int signal : {SIGINT, SIGTERM})
        sigaction(signal, &action, nullptr);
    return signalStop;
}

int stopSignal()
{
    return signalStop.reason();
}

}  // namespace deopt::tool
