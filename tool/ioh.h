#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "experiment.h"

namespace deopt {

// The runs' histories as the folder of IOHprofiler data that IOHanalyzer loads,
// for minimisation. Each problem, numbered <id> by its place in the problem
// table, gets in the folder:
//   IOHprofiler_f<id>_i1.info: a block of three lines per dimension, namely
//     suite = 'deopt', funcId = <id>, DIM = <n>, algId = '<label>', maximization = F, np = 70, ...
//     %
//     data_f<id>/IOHprofiler_f<id>_DIM<n>_i1.dat, 1:<evaluations>|<best value>, ... (one per run)
//   data_f<id>/IOHprofiler_f<id>_DIM<n>_i1.dat: for each run the line
//     "function evaluation" "best-so-far f(x)"
//   then "<evaluations> <best value>" for each improvement of its best value,
//   and a last such line at the run's last evaluation if no improvement was.
// Values are written in the fewest digits that read back as the same doubles.
class IohWriter {
public:
    // Makes the folder `dir` if it does not exist. Throws std::invalid_argument
    // when it cannot be made or written in, before anything is written.
    IohWriter(const std::string& dir, const std::string& label);
    // The record, with its history, of a run of `settings` (defaults resolved).
    // The runs of a problem come together, in seed order.
    void add(const ExperimentSettings& settings, const RunRecord& record);
    // Writes the info files. Whether every file was written whole; says which
    // folder when not.
    bool finish();

private:
    // What the info file holds of one problem at one dimension.
    struct Block {
        ExperimentSettings settings;
        std::string runs;  // ", 1:<evaluations>|<best value>" of each run
    };
    void startProblem(const ExperimentSettings& settings);

    std::string dir;
    std::string label;
    std::vector<Block> blocks;  // the problems so far, in order
    std::ofstream data;         // the data file of the last block
    bool failed = false;        // whether a file could not be written
};

// The label IOHanalyzer shows for an algorithm when none is given: the method
// and its main settings, "deopt-np70-f0.8-cr0.9"; for problems whose
// population sizes differ by the rule of 10 per variable, "np10n".
std::string defaultLabel(const std::vector<ExperimentSettings>& problems);

// Whether `label` can stand in the info file's quotes: letters, digits and . _ + -.
bool acceptableLabel(const std::string& label);

}  // namespace deopt
