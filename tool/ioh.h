#pragma once

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "experiment.h"

namespace deopt::tool {

// The runs' histories as the folder of IOHprofiler data that IOHanalyzer loads,
// for minimisation. Each problem, numbered <id> by its place in the problem
// table, gets in the folder:
//   IOHprofiler_f<id>_i1.info: a block of three lines per dimension, namely
//     suite = 'deopt', funcId = <id>, funcName = '<problem>', DIM = <n>, algId = '<label>', maximization = F, np = 70, ...
//     % seeds <first>-<last>, ...    (the comment: the runs' seeds, in the order of the runs)
//     data_f<id>/IOHprofiler_f<id>_DIM<n>_i1.dat, 1:<evaluations>|<best value>, ... (one per run)
//   data_f<id>/IOHprofiler_f<id>_DIM<n>_i1.dat: for each run the line
//     "function evaluation" "best-so-far f(x)"
//   then "<evaluations> <best value>" for each improvement of its best value,
//   and a last such line at the run's last evaluation if no improvement was.
// Values are written in the fewest digits that read back as the same doubles.
//
// A folder takes each problem at each dimension once: the data of one that it
// already holds is refused, so that shards writing into one folder cannot
// overwrite each other's runs (deopt merge --ioh joins their own folders).
// Another dimension of a problem adds its block to the problem's info file.
class IohWriter {
public:
    // Throws std::invalid_argument naming --ioh, and makes nothing, when
    // `dir` cannot be made or written in, or already holds data of one of
    // `problems` (settings with defaults resolved) at its dimension.
    static void check(const std::string& dir, const std::vector<ExperimentSettings>& problems);
    // Makes the folder if it does not exist and claims the data file of each
    // of `problems`, which no other writer can then claim; throws as check()
    // does, having claimed nothing, when it cannot.
    IohWriter(const std::string& dir, const std::string& label, const std::vector<ExperimentSettings>& problems);
    // Gives back the claimed data files that no run was written to.
    ~IohWriter();
    IohWriter(const IohWriter&) = delete;
    IohWriter& operator=(const IohWriter&) = delete;
    // The record, with its history, of a run of one of the problems. The runs
    // of a problem come together, in seed order.
    void add(const ExperimentSettings& settings, const RunRecord& record);
    // Writes the info files. Whether every file was written whole; says which
    // folder on `err` when not.
    bool finish(std::ostream& err);

private:
    // What the info file holds of one problem at one dimension.
    struct Block {
        ExperimentSettings settings;
        std::vector<RunRecord> runs;  // each run's figures and seed, in order
    };
    void startProblem(const ExperimentSettings& settings);
    void releaseUnused();

    std::string dir;
    std::string label;
    std::vector<std::string> claimed;  // the data files this writer made and has not given back
    std::vector<Block> blocks;         // the problems so far, in order
    std::ofstream data;                // the data file of the last block
    bool failed = false;               // whether a file could not be written
};

// The label IOHanalyzer shows for an algorithm when none is given, from the
// settings the user gave: the method and its main settings,
// "deopt-np70-f0.8-cr0.9", or "np10n" when NP is left to the rule of 10 per variable.
std::string defaultLabel(const ExperimentSettings& given);

// Whether `label` can stand in the info file's quotes: letters, digits and . _ + -.
bool acceptableLabel(const std::string& label);

// One dimension of one problem in a folder of IOHprofiler data, read back: the
// settings, the algorithm's name and each run's seed, evaluations, best value
// and history.
struct IohBlock {
    ExperimentSettings settings;
    std::string label;
    std::vector<RunRecord> runs;
    std::string where;  // "<folder>/IOHprofiler_f<id>_i1.info:<line>", for messages
};

// The blocks of the folder `dir` as deopt writes it, and nothing else: each
// info file's lines and each data file are compared with what deopt writes of
// what they were read as. Throws std::invalid_argument naming the file, its
// line and what is wrong otherwise.
std::vector<IohBlock> readIohFolder(const std::string& dir);

// Writes into `out` (as IohWriter does: a folder without their data) the runs
// of the folders `dirs`, written by runs of disjoint seeds of the same
// settings, as one run over all those seeds writes them. Throws
// std::invalid_argument naming the folder and what is wrong; returns whether
// every file was written whole (saying on `err` which folder was not).
bool mergeIohFolders(const std::string& out, const std::vector<std::string>& dirs, std::ostream& err);

}  // namespace deopt::tool
