#pragma once

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "commandline.h"
#include "ioh.h"
#include "results.h"

namespace deopt {

// The files written beside the report from every run's history: the --history
// file and the --ioh folder. Each is opened when this is made, before anything
// runs, so that a bad path runs nothing (std::invalid_argument naming the
// option); neither when not asked for.
class HistoryOutputs {
public:
    // `problems`: the settings, defaults resolved, of the problems to run.
    HistoryOutputs(const CommandLine& command, const std::vector<ExperimentSettings>& problems);
    // The record, with its history, of a run of `settings`; in problem, then seed order.
    void add(const ExperimentSettings& settings, const RunRecord& record);
    // Finishes the files. Whether everything reached them; says which did not.
    bool written();

private:
    std::string historyPath;
    std::ofstream historyFile;
    std::optional<HistoryWriter> history;  // writes to `historyFile`
    std::optional<IohWriter> ioh;
};

}  // namespace deopt
