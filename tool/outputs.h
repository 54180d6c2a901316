#pragma once

#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "commandline.h"
#include "ioh.h"
#include "results.h"

namespace deopt {

// A file of rows beside the report (the trace, the history), written by a
// `Writer` of rows. It is opened when this is made, before anything runs, so
// that a bad path runs nothing (std::invalid_argument naming the option); no
// file when the path is empty. Each run's rows are flushed as the run ends,
// so an interrupted run leaves no row cut short.
template <class Writer>
class RowFile {
public:
    RowFile(const char* option, const char* what, const std::string& p) : path(p), name(what)
    {
        if (path.empty())
            return;
        file.open(path);
        if (!file)
            throw std::invalid_argument(std::string(option) + ": cannot write " + path);
        writer.emplace(file);
    }
    void add(const ExperimentSettings& settings, const RunRecord& record)
    {
        if (writer) {
            writer->add(settings, record);
            file.flush();
        }
    }
    // Whether every row reached the file; says which file when not.
    bool written()
    {
        if (!writer || file.flush())
            return true;
        fprintf(stderr, "deopt: writing the %s to %s failed\n", name, path.c_str());
        return false;
    }

private:
    std::string path;
    const char* name;               // what the file holds, for the message
    std::ofstream file;
    std::optional<Writer> writer;  // writes to `file`
};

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
    RowFile<HistoryWriter> history;
    std::optional<IohWriter> ioh;
};

}  // namespace deopt
