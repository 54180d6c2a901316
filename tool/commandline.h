#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bbobrun.h"
#include "experiment.h"
#include "results.h"

namespace CLI {
class App;
class Validator;
}

namespace deopt::tool {

// What the program was asked to do, with every value checked.
struct CommandLine {
    enum class Command { experiment, suite, listProblems, merge, bbob };

    Command command = Command::experiment;
    ExperimentSettings settings;             // the experiment's, or the suite's shared settings
    bool dimensionGiven = false;             // --dim was given (suite problems keep their own)
    Format format = Format::text;
    int jobs = 1;                            // worker threads
    std::string tracePath;                   // --trace FILE, or empty
    std::string historyPath;                 // --history FILE, or empty
    std::string iohDir;                      // --ioh DIR, or empty
    std::string label;                       // --label TEXT; empty: one made of the settings
    std::vector<std::string> suiteProblems;  // --problems; empty: the whole table
    std::vector<std::string> mergeFiles;     // merge FILE...
    std::string mergeCocoDir;                // merge --coco OUT: the folders' COCO data into OUT
    BbobSettings bbob;                       // what `bbob` runs
};

// The option of a row of the setting table, which reads its value into `s` as
// the records reader reads it back (a flag for a bool), with the row's help
// and default; its value is checked with every other setting once all are read.
void addSettingOption(CLI::App& app, const Setting& setting, ExperimentSettings& s);

// A file written beside standard output: a name, and not standard output itself
// (deopt --trace f > f), whose writes would be mixed into the file's own. A
// terminal or /dev/null may be both.
CLI::Validator outputFile();

// Parses the arguments into `command`. Returns the exit status when the
// program should end at once: 0 after --help or --version (printed on `out`),
// 2 after a bad argument (one line on `err`, nothing on `out`). A --trace file
// may not be the process's standard output itself.
std::optional<int> parseCommandLine(int argc, char** argv, CommandLine& command, std::ostream& out,
                                    std::ostream& err);
// The same at the process's edge: on standard output and standard error, and
// 2 at once with standard output closed.
std::optional<int> parseCommandLine(int argc, char** argv, CommandLine& command);

}  // namespace deopt::tool
