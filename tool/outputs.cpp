/*
 * Checks the paths of the files written beside the report, then opens them and passes each run's
 * record on to them. The RunOutputs constructor does all its checks before it opens anything,
 * because opening truncates. After that, add is called per run and written comes last, to finish
 * the outputs and report failures.
 */
#include "outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "numbers.h"

namespace deopt::tool {

namespace fs = std::filesystem;

void checkOutputFile(const char* option, const std::string& path)
{
    // With the path's own length as the limit, odd bytes are escaped but nothing is cut.
    const std::string named = shown(path, path.size());
    struct stat file = {};
    if (stat(path.c_str(), &file) == 0) {
        if (S_ISDIR(file.st_mode))
            throw std::invalid_argument(std::string(option) + ": " + named + " is a folder; accepted: a file to write");
        if (access(path.c_str(), W_OK) != 0)
            throw std::invalid_argument(std::string(option) + ": cannot write " + named);
        return;
    }
    // A bare name such as out.csv has an empty parent, which stands for the working folder. Making
    // a file there takes both write and search permission on the folder.
    const fs::path folder = fs::path(path).parent_path().empty() ? fs::path(".") : fs::path(path).parent_path();
    if (!fs::is_directory(folder) || access(folder.c_str(), W_OK | X_OK) != 0)
        throw std::invalid_argument(std::string(option) + ": cannot write " + named + " (no folder to make it in)");
}

bool sameOutputFile(const std::string& a, const std::string& b)
{
    struct stat first = {}, second = {};
    const bool firstExists = stat(a.c_str(), &first) == 0, secondExists = stat(b.c_str(), &second) == 0;
    // One inode can have several names, through links for example, so the paths themselves are not
    // compared here.
    if (firstExists && secondExists)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino && !S_ISCHR(first.st_mode);
    // Resolved from the working folder: a path of no existing part would stay relative.
    const auto resolved = [](const std::string& path) {
        std::error_code error;
        return fs::weakly_canonical(fs::absolute(path, error), error);
    };
    // If just one of the two exists, they cannot be the same file.
    return !firstExists && !secondExists && resolved(a) == resolved(b);
}

RunOutputs::RunOutputs(const CommandLine& c, const std::vector<ExperimentSettings>& problems)
    : trace("--trace", "trace", c.tracePath), history("--history", "history", c.historyPath)
{
    // The members' initializers have already checked each path alone; this compares the pair,
    // since two streams on one file would overwrite each other's rows.
    if (!c.tracePath.empty() && !c.historyPath.empty() && sameOutputFile(c.tracePath, c.historyPath))
        throw std::invalid_argument("--history: " + shown(c.historyPath, c.historyPath.size()) +
                                    " is the --trace file too; accepted: a file other than the trace");
    if (!c.iohDir.empty())
        IohWriter::check(c.iohDir, problems);
    // Everything checked: the folder's data files are claimed first, since
    // another shard may claim them meanwhile; the files are then truncated.
    if (!c.iohDir.empty())
        ioh.emplace(c.iohDir, c.label.empty() ? defaultLabel(c.settings) : c.label, problems);
    trace.open(problems);
    history.open(problems);
}

void RunOutputs::add(const ExperimentSettings& settings, const RunRecord& record)
{
    trace.add(settings, record);
    history.add(settings, record);
    if (ioh)
        ioh->add(settings, record);
}

bool RunOutputs::written(std::ostream& err)
{
    // Each result is taken before the && below, which would otherwise skip the remaining outputs
    // after a first failure and leave them unfinished and unreported.
    const bool iohWhole = !ioh || ioh->finish(err);
    const bool traceWhole = trace.written(err);
    return history.written(err) && traceWhole && iohWhole;
}

}  // namespace deopt::tool
