#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bbobrun.h"
#include "coco.h"
#include "commandline.h"
#include "deopt/bbob.h"
#include "numbers.h"

using namespace deopt;
using namespace deopt::tool;

namespace {

const std::string kHeader =
    "% f evaluations | g evaluations | best noise-free fitness - Fopt (0.000000000000e+00) + sum g_i+ | "
    "measured fitness | best measured fitness or single-digit g-values | x1 | x2...\n";

CocoRun runOf(const std::vector<double>& values, int dimension = 2)
{
    CocoRunLog log(dimension, 0.0);
    for (size_t k = 0; k < values.size(); ++k)
        log.evaluation(Vector(static_cast<size_t>(dimension), static_cast<double>(k + 1)), values[k]);
    return log.finish();
}

// Rows derived by hand from the rules (f_opt = 0, the point of evaluation k is (k, k)):
// .dat: the first evaluation; an improvement whose bin ceil(20 log10 gap) is below
// the last written (the first improvement after the first row always); then a
// final row with the best unless the last evaluation was written.
TEST(CocoRunLog, DatRowsFollowTheTargets)
{
    struct Row {
        const char* what;
        std::vector<double> values;
        std::string dat;
    };
    const Row rows[] = {
        {"bins 20, 19, 19: the third improvement passes no target",
         {10, 20, 9, 8.5, 8.4},
         "1 0 +1.000000000e+01 +1.000000000e+01 +1.000000000e+01 +1.0000e+00 +1.0000e+00\n"
         "3 0 +9.000000000e+00 +9.000000000e+00 +9.000000000e+00 +3.0000e+00 +3.0000e+00\n"
         "4 0 +8.500000000e+00 +8.500000000e+00 +8.500000000e+00 +4.0000e+00 +4.0000e+00\n"
         "5 0 +8.400000000e+00 +8.400000000e+00 +8.400000000e+00 +5.0000e+00 +5.0000e+00\n"},
        {"above 1e5 every 1e5 is a target: 5.01e5 and 4.99e5 share a bin",
         {9e5, 5.01e5, 4.99e5},
         "1 0 +9.000000000e+05 +9.000000000e+05 +9.000000000e+05 +1.0000e+00 +1.0000e+00\n"
         "2 0 +5.010000000e+05 +5.010000000e+05 +5.010000000e+05 +2.0000e+00 +2.0000e+00\n"
         "3 0 +4.990000000e+05 +4.990000000e+05 +4.990000000e+05 +3.0000e+00 +3.0000e+00\n"},
        {"a NaN is logged as 2e21; gaps below 1e-8 share one bin, 0 has its own",
         {NAN, 1e-9, 1e-10, 0, 5},
         "1 0 +2.000000000e+21 +2.000000000e+21 +2.000000000e+21 +1.0000e+00 +1.0000e+00\n"
         "2 0 +1.000000000e-09 +1.000000000e-09 +1.000000000e-09 +2.0000e+00 +2.0000e+00\n"
         "4 0 +0.000000000e+00 +0.000000000e+00 +0.000000000e+00 +4.0000e+00 +4.0000e+00\n"
         "5 0 +0.000000000e+00 +0.000000000e+00 +0.000000000e+00 +4.0000e+00 +4.0000e+00\n"},
    };
    for (const Row& row : rows) {
        const CocoRun run = runOf(row.values);
        EXPECT_EQ(run.dat, kHeader + row.dat) << row.what;
    }
}

// .tdat: at floor(10^(k/20)) = 1 2 3 4 5 6 7 8 10 11 12 14 ... and D {1, 2, 5} 10^k;
// in 7-D from 8 on: 8 10 11 12 14 (and 35 = 5 x 7 beside the ladder's 35).
TEST(CocoRunLog, TdatRowsFollowTheEvaluationTriggers)
{
    std::vector<double> values(40, 1.0);
    const CocoRun run = runOf(values, 7);
    std::vector<long long> evaluations;
    std::istringstream rows(run.tdat);
    std::string line, last;
    std::getline(rows, line);
    while (std::getline(rows, line)) {
        evaluations.push_back(std::stoll(line));
        last = line;
    }
    const std::vector<long long> expected = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 14, 15, 17, 19, 22, 25, 28, 31, 35, 39,
                                             40};
    EXPECT_EQ(evaluations, expected);
    // Seven variables: no coordinates in the rows.
    EXPECT_EQ(std::count(last.begin(), last.end(), ' '), 4);
    EXPECT_EQ(run.summary, "40|1.0e+00");
}

// .rdat: a row at the first evaluation after each restart, with that
// evaluation's value and point and the best so far (its own value included);
// a restart that made no evaluation before the run ended has none.
TEST(CocoRunLog, RdatRowsMarkTheFirstEvaluationAfterEachRestart)
{
    CocoRunLog log(2, 0.0, true);
    const std::vector<double> values = {4, 3, 7, 2, 5};
    for (size_t k = 0; k < values.size(); ++k)
        log.evaluation(Vector(2, static_cast<double>(k + 1)), values[k]);
    EXPECT_EQ(log.finish({2, 3, 5}).rdat,
              kHeader + "3 0 +3.000000000e+00 +7.000000000e+00 +3.000000000e+00 +3.0000e+00 +3.0000e+00\n"
                        "4 0 +2.000000000e+00 +2.000000000e+00 +2.000000000e+00 +4.0000e+00 +4.0000e+00\n");
    EXPECT_EQ(runOf(values).rdat, kHeader);
}

// Our files parse as COCO's example data does: the same header lines, the same
// columns in the same number formats, and no final newline in .info.
std::string read(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void expectCocoShape(const std::string& info, const std::string& dat, const std::string& where)
{
    const std::regex infoHeader("suite = 'bbob', funcId = \\d+, DIM = \\d+, Precision = 1\\.000e-08, algId = '[^']*', "
                                "coco_version = '[^']*', logger = 'bbob', data_format = 'bbob-new2', settings = '[^']*'");
    const std::regex infoData("data_f\\d+/bbobexp_f\\d+_DIM\\d+\\.dat(, \\d+:\\d+\\|\\d\\.\\de[+-]\\d\\d)+");
    std::istringstream lines(info);
    std::string line;
    for (int k = 0; std::getline(lines, line); ++k) {
        if (k % 3 == 0)
            EXPECT_TRUE(std::regex_match(line, infoHeader)) << where << ": " << line;
        else if (k % 3 == 1)
            EXPECT_EQ(line.substr(0, 2), "% ") << where;
        else
            EXPECT_TRUE(std::regex_match(line, infoData)) << where << ": " << line;
    }
    EXPECT_NE(info.back(), '\n') << where;
    const std::regex header("% f evaluations \\| g evaluations \\| best noise-free fitness - Fopt \\([-+ ]?\\d\\.\\d{12}"
                            "e[+-]\\d\\d\\) \\+ sum g_i\\+ \\| measured fitness \\| best measured fitness or "
                            "single-digit g-values \\| x1 \\| x2\\.\\.\\.");
    const std::regex row("\\d+ 0( [+-]\\d\\.\\d{9}e[+-]\\d\\d){3}( [+-]\\d\\.\\d{4}e[+-]\\d\\d){2}");
    std::istringstream rows(dat);
    while (std::getline(rows, line))
        EXPECT_TRUE(std::regex_match(line, line[0] == '%' ? header : row)) << where << ": " << line;
}

TEST(CocoData, FilesHaveTheShapeOfCocosExampleData)
{
    const std::string example = DEOPT_BBOB_DATA "/coco-example";
    expectCocoShape(read(example + "/bbobexp_f1.info"), read(example + "/data_f1/bbobexp_f1_DIM2.dat"), "COCO");

    CocoData data({"deopt", "budget=100", "a test"});
    data.add(1, 2, 2, runOf({3, 2, 1}));
    data.add(1, 2, 1, runOf({5, 4}));
    data.add(1, 3, 1, runOf({5}, 3));
    const std::string dir = testing::TempDir() + "coco_shape";
    data.write(dir);
    const std::string info = read(dir + "/bbobexp_f1.info");
    expectCocoShape(info, read(dir + "/data_f1/bbobexp_f1_DIM2.dat"), "deopt");
    // Instances in order within a dimension's block, blocks in order of dimension.
    EXPECT_NE(info.find("DIM2.dat, 1:2|4.0e+00, 2:3|1.0e+00\nsuite"), std::string::npos) << info;

    // Read back and written again: the same bytes; a run twice is refused.
    CocoData again({});
    again.read(dir);
    const std::string copy = testing::TempDir() + "coco_copy";
    again.write(copy);
    EXPECT_EQ(read(copy + "/bbobexp_f1.info"), info);
    EXPECT_EQ(read(copy + "/data_f1/bbobexp_f1_DIM2.tdat"), read(dir + "/data_f1/bbobexp_f1_DIM2.tdat"));
    EXPECT_THROW(again.read(dir), std::invalid_argument);
}

}  // namespace

namespace {

// The numbers of a data row: evaluations, 0, best gap, f, best f, [x].
std::vector<double> numbersOf(const std::string& row)
{
    std::istringstream in(row);
    std::vector<double> numbers;
    for (double number; in >> number;)
        numbers.push_back(number);
    return numbers;
}

std::vector<std::string> rowsOf(const std::string& file)
{
    std::vector<std::string> rows;
    std::istringstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line[0] != '%')
            rows.push_back(line);
    return rows;
}

// Parses `deopt bbob ARGUMENTS`: the exit status, if parsing ends the program.
std::optional<int> parseBbob(std::vector<std::string> arguments, CommandLine& command)
{
    arguments.insert(arguments.begin(), {"deopt", "bbob"});
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    std::ostringstream out, err;
    return parseCommandLine(static_cast<int>(argv.size()), argv.data(), command, out, err);
}

CommandLine bbobCommand(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"--coco", testing::TempDir() + "unused"});
    CommandLine command;
    EXPECT_FALSE(parseBbob(arguments, command).has_value());
    return command;
}

// The method's settings are the setting table's rows, with their rules:
// restarts are -1 or more, and -1 needs no target or budget of the user's,
// since bbob sets both. The budget, target and success are bbob's own; bbob
// writes text, csv or json.
TEST(BbobRun, RefusedOptions)
{
    const std::vector<std::vector<std::string>> refused = {
        {"--restarts", "-2"},   {"--restarts", "1.5"},        {"--restarts", "3000000000"},
        {"--spread", "0"},      {"--polish-tolerance", "-1"}, {"--updating", "later"},
        {"--tolerance", "0.1"}, {"--target-gap", "0"},        {"--format", "xml"}};
    for (const std::vector<std::string>& arguments : refused) {
        CommandLine command;
        EXPECT_EQ(parseBbob(arguments, command), 2) << arguments[0] << " " << arguments[1];
    }
    const CommandLine accepted = bbobCommand({"--restarts", "-1", "--ipop", "--spread", "0.001"});
    EXPECT_EQ(accepted.settings.restarts, -1);
    EXPECT_TRUE(accepted.settings.ipop);
    EXPECT_EQ(accepted.settings.spread, 0.001);
}

// What `deopt bbob --coco` writes of a run agrees with the run's own record:
// each .dat row but the final one is an improvement of the run's history, at
// its evaluation, below the row before; the final row and the .info entry give
// the run's evaluations and best value; .rdat rows follow its restarts.
TEST(BbobRun, CocoDataAgreeWithTheRunsRecord)
{
    struct Case {
        std::vector<std::string> arguments;
        int function, dimension, instance;
    };
    const Case cases[] = {
        {{"--budget", "200"}, 1, 2, 1},                               // stops at the budget
        {{"--budget", "10000"}, 3, 3, 2},                             // converges first
        {{"--budget", "10000", "--restarts", "-1", "--ipop"}, 3, 2, 1},  // restarts once
        {{"--budget", "500"}, 8, 10, 3},                              // rows without coordinates
    };
    bool restarted = false;
    for (const Case& c : cases) {
        const BbobRun run = runBbobProblem(bbobCommand(c.arguments), c.function, c.dimension, c.instance);
        const std::string where = "f" + std::to_string(c.function) + " " + std::to_string(c.dimension) + "-D";
        const double fopt = bbob::optimalValue(c.function, c.dimension, c.instance);
        const std::vector<Improvement>& history = run.record.history;
        const std::vector<std::string> dat = rowsOf(run.coco.dat);
        ASSERT_GE(dat.size(), 2u) << where;
        double previous = INFINITY;
        for (size_t r = 0; r + 1 < dat.size(); ++r) {
            const std::vector<double> row = numbersOf(dat[r]);
            const auto evaluation = static_cast<long long>(row[0]);
            const auto made = std::find_if(history.begin(), history.end(),
                                           [&](const Improvement& i) { return i.evaluation == evaluation; });
            ASSERT_NE(made, history.end()) << where << ": no improvement at " << dat[r];
            // The gap column shows the digits that the value columns round away.
            EXPECT_EQ(formatted("%+10.9e", made->value - fopt), formatted("%+10.9e", row[2])) << where << ": " << dat[r];
            EXPECT_LT(row[2], previous) << where << ": " << dat[r];
            previous = row[2];
        }
        const std::vector<double> last = numbersOf(dat.back());
        EXPECT_EQ(static_cast<long long>(last[0]), run.record.evaluations) << where;
        EXPECT_EQ(formatted("%+10.9e", last[2]), formatted("%+10.9e", run.record.bestValue - fopt)) << where;
        EXPECT_EQ(history.back().value, run.record.bestValue) << where;
        EXPECT_EQ(run.coco.summary,
                  std::to_string(run.record.evaluations) + "|" + formatted("%.1e", run.record.bestValue - fopt))
            << where;
        const std::vector<std::string> rdat = rowsOf(run.coco.rdat);
        ASSERT_EQ(rdat.size(), run.record.restartEvaluations.size()) << where;
        for (size_t r = 0; r < rdat.size(); ++r)
            EXPECT_EQ(static_cast<long long>(numbersOf(rdat[r])[0]), run.record.restartEvaluations[r] + 1) << where;
        restarted = restarted || !rdat.empty();
    }
    EXPECT_TRUE(restarted) << "no case restarted: the .rdat rows went untested";
}

}  // namespace

namespace {

// A bbob run's problem name names its function and instance, and its known
// minimum is that instance's f_opt, for the writers of records, history and trace.
TEST(BbobRun, ProblemNamesAndTheirMinima)
{
    const char* refused[] = {"bbob-f25-i1", "bbob-f0-i1", "bbob-f03-i1", "bbob-f1-i0",
                             "bbob-f1-i1x", "bbob-f1",    "rastrigin"};
    for (const char* name : refused) {
        int function = 0, instance = 0;
        EXPECT_FALSE(readBbobProblemName(name, function, instance)) << name;
    }
    int function = 0, instance = 0;
    ASSERT_TRUE(readBbobProblemName(bbobProblemName(24, 110), function, instance));
    EXPECT_EQ(function, 24);
    EXPECT_EQ(instance, 110);
    ExperimentSettings settings;
    settings.problem = "bbob-f7-i3";
    settings.dimension = 5;
    EXPECT_EQ(knownMinimum(settings), bbob::optimalValue(7, 5, 3));
}

}  // namespace
