#include "outputs.h"

#include <cstdio>
#include <stdexcept>

namespace deopt {

HistoryOutputs::HistoryOutputs(const CommandLine& c, const std::vector<ExperimentSettings>& problems)
    : historyPath(c.historyPath)
{
    if (!historyPath.empty()) {
        historyFile.open(historyPath);
        if (!historyFile)
            throw std::invalid_argument("--history: cannot write " + historyPath);
        history.emplace(historyFile);
    }
    if (!c.iohDir.empty())
        ioh.emplace(c.iohDir, c.label.empty() ? defaultLabel(problems) : c.label);
}

void HistoryOutputs::add(const ExperimentSettings& settings, const RunRecord& record)
{
    if (history)
        history->add(settings, record);
    if (ioh)
        ioh->add(settings, record);
}

bool HistoryOutputs::written()
{
    bool whole = !ioh || ioh->finish();
    if (history && !historyFile.flush()) {
        fprintf(stderr, "deopt: writing the history to %s failed\n", historyPath.c_str());
        whole = false;
    }
    return whole;
}

}  // namespace deopt
