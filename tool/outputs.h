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

namespace deopt::tool {

// Throws std::invalid_argument naming `option` when no file can be written at
// `path`: a folder, a file that cannot be written or one that
// cannot be made in its folder. Opens nothing.
void checkOutputFile(const char* option, const std::string& path);

// Whether two paths name the same file: the same device and inode where both
// exist, the same path once resolved where neither does. A terminal or
// /dev/null may be written from two outputs, and is never the same file.
bool sameOutputFile(const std::string& a, const std::string& b);

// A file of rows beside the report (the trace, the history), written by a
// `Writer` of rows; no file when the path is empty. It is checked when made
// and opened (truncated) by open(), so that every output is checked before
// any is opened. Each run's rows are flushed as the run ends, so an
// interrupted run leaves no row cut short.
template <class Writer>
class RowFile {
public:
    RowFile(const char* opt, const char* what, const std::string& p) : path(p), name(what), option(opt)
    {
        if (!path.empty())
            checkOutputFile(option, path);
    }
    // Opens the file for runs of `problems`; throws std::invalid_argument
    // naming the option when it cannot.
    void open(const std::vector<ExperimentSettings>& problems)
    {
        if (path.empty())
            return;
        file.open(path);
        if (!file)
            throw std::invalid_argument(std::string(option) + ": cannot write " + path);
        writer.emplace(file, problems);
    }
    void add(const ExperimentSettings& settings, const RunRecord& record)
    {
        if (writer) {
            writer->add(settings, record);
            file.flush();
        }
    }
    // Whether every row reached the file; says which file on `err` when not.
    bool written(std::ostream& err)
    {
        if (!writer || file.flush())
            return true;
        err << "deopt: writing the " << name << " to " << path << " failed\n";
        return false;
    }

private:
    std::string path;
    const char* name;               // what the file holds, for the message
    const char* option;             // the option that names it, for the message
    std::ofstream file;
    std::optional<Writer> writer;  // writes to `file`
};

// The files written beside the report from every run: the --trace and
// --history files and the --ioh folder. All of them are checked before any
// is opened, so that a bad one runs nothing and truncates nothing
// (std::invalid_argument naming the option); none when not asked for.
class RunOutputs {
public:
    // `problems`: the settings, defaults resolved, of the problems to run.
    RunOutputs(const CommandLine& command, const std::vector<ExperimentSettings>& problems);
    // The record, with its log and history, of a run of `settings`; in problem, then seed order.
    void add(const ExperimentSettings& settings, const RunRecord& record);
    // Finishes the files. Whether everything reached them; says on `err` which did not.
    bool written(std::ostream& err);

private:
    RowFile<TraceWriter> trace;
    RowFile<HistoryWriter> history;
    std::optional<IohWriter> ioh;
};

}  // namespace deopt::tool
