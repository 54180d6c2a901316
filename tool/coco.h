#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "deopt/common.h"

namespace deopt::tool {

// COCO's data of bbob runs, in the format of COCO's `bbob` logger (data_format
// 'bbob-new2'), which cocopp and IOHanalyzer read. A folder holds, per function F,
//   bbobexp_fF.info: per dimension D a block of three lines: the header
//     "suite = 'bbob', funcId = F, DIM = D, Precision = 1.000e-08, algId = ..., settings = '...'",
//     "% <comment>" and "data_fF/bbobexp_fF_DIMD.dat, I:E|gap, ..." (E the run's
//     evaluations, gap its best f - f_opt as %.1e); blocks joined by a newline, no final one;
//   data_fF/bbobexp_fF_DIMD.{dat,tdat,rdat,mdat}: per run a header line naming
//     f_opt, then rows "evaluations 0 gap f best [x1 .. xD when D < 7]".
// .dat rows are written when the best value passes the next of 20 targets per
// decade (and every 1e5 above 1e5), .tdat rows at the evaluations
// floor(10^(k/20)) and D {1, 2, 5} 10^k, and both get a final row at the run's
// last evaluation. .rdat rows mark restarts: a row at the first evaluation
// after each; .mdat rows recommendations (deopt makes none): header lines alone.

// The text of one run in each file.
struct CocoRun {
    std::string summary;  // "E|gap" of the .info line
    std::string dat, tdat, rdat, mdat;
};

// Turns one run's evaluations, in order, into its rows.
class CocoRunLog {
public:
    // `restarting`: whether the run may restart, so that the log keeps every
    // evaluation (its value, best and shown coordinates: 8 (2 + min(D, 6))
    // bytes) for the .rdat rows, which only the run's end places.
    CocoRunLog(int dimension, double fopt, bool restarting = false);
    void evaluation(const Vector& x, double value);  // the next evaluation and its value
    // The run's text, final rows included, and a .rdat row at the evaluation
    // after each count of `restartEvaluations` (the evaluations made before each
    // restart began) that the run made.
    CocoRun finish(const std::vector<long long>& restartEvaluations = {}) const;

private:
    std::string row(long long evaluation, const Vector& x, double value, double best) const;

    // Each evaluation as a row needs it, kept while restarting.
    struct Kept {
        double value, best;
        Vector shown;  // the coordinates a row shows
    };

    int dimension;
    bool restarting;
    std::vector<Kept> kept;
    double fopt;
    std::string header;
    CocoRun text;
    long long evaluations = 0;
    double best = 0;                // the best value so far, not below f_opt
    Vector bestPoint;
    long long lastDat = 0, lastTdat = 0;  // the evaluations of the last rows written
    int targetBin = 0;              // ceil(20 log10 gap) of the last target passed
    bool targetPassed = false;      // whether a target was passed (the first row passes none)
    double linearTarget = 0;        // ceil(gap / 1e5) 1e5 of the last target passed
    long long nextPower = 1;        // the next floor(10^(k/20))
    int powerExponent = 0;          // its k
    long long nextMultiple = 0;     // the next D {1, 2, 5} 10^k
    int multipleIndex = 0, multipleExponent = 0;
};

// What identifies the algorithm in an .info file.
struct CocoAlgorithm {
    std::string name;      // algId
    std::string settings;  // settings = '...'
    std::string comment;   // the "% " line
};

// The runs of a folder by (function, dimension, instance), written in that order.
class CocoData {
public:
    explicit CocoData(CocoAlgorithm algorithm);
    // Adds a run; throws std::invalid_argument when it is there already.
    void add(int function, int dimension, int instance, CocoRun run);
    // Writes every file into `dir`, made if missing; throws std::invalid_argument
    // naming a file that cannot be written.
    void write(const std::string& dir) const;
    // Reads a folder written by write(), adding its runs. Throws
    // std::invalid_argument naming the folder when a file is not such, its
    // algorithm differs from this one's, or a run is already there.
    void read(const std::string& dir);
    const CocoAlgorithm& algorithm() const { return algo; }

private:
    CocoAlgorithm algo;
    std::map<std::tuple<int, int, int>, CocoRun> runs;
};

// The .info header line of a function at a dimension.
std::string cocoInfoHeader(const CocoAlgorithm& algorithm, int function, int dimension);

}  // namespace deopt::tool
