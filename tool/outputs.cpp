#include "outputs.h"

namespace deopt {

HistoryOutputs::HistoryOutputs(const CommandLine& c, const std::vector<ExperimentSettings>& problems)
    : history("--history", "history", c.historyPath)
{
    if (!c.iohDir.empty())
        ioh.emplace(c.iohDir, c.label.empty() ? defaultLabel(problems) : c.label);
}

void HistoryOutputs::add(const ExperimentSettings& settings, const RunRecord& record)
{
    history.add(settings, record);
    if (ioh)
        ioh->add(settings, record);
}

bool HistoryOutputs::written()
{
    const bool iohWhole = !ioh || ioh->finish();
    return history.written() && iohWhole;
}

}  // namespace deopt
