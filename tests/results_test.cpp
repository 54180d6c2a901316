#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "deopt/problemtable.h"
#include "experiment.h"
#include "program.h"
#include "results.h"
#include "targets.h"

using namespace deopt;
using namespace deopt::tool;

namespace {

// The fields of a CSV line.
std::vector<std::string> fieldsOf(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ','))
        fields.push_back(field);
    if (!line.empty() && line.back() == ',')
        fields.emplace_back();
    return fields;
}

std::string formatted(const char* format, double value)
{
    char text[64];
    snprintf(text, sizeof text, format, value);
    return text;
}

// The report lines of a text run: "Executions" and everything after it.
std::vector<std::string> reportOf(const std::string& output)
{
    std::vector<std::string> lines = linesOf(output);
    size_t start = 0;
    while (start < lines.size() && lines[start].rfind("Executions:", 0) != 0)
        ++start;
    return std::vector<std::string>(lines.begin() + start, lines.end());
}

const std::vector<std::string> kThreeRuns = {"--runs", "3", "--seed", "11", "--dim", "4"};

std::vector<std::string> with(std::vector<std::string> arguments, const std::vector<std::string>& more)
{
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

TEST(Results, CsvAndJsonAgreeWithTheTextReportOfTheSameRuns)
{
    const Finished text = runInProcess(kThreeRuns);
    const Finished csv = runInProcess(with(kThreeRuns, {"--format", "csv"}));
    const Finished json = runInProcess(with(kThreeRuns, {"--format", "json"}));
    ASSERT_EQ(text.status + csv.status + json.status, 0) << csv.err << json.err;
    const std::vector<std::string> report = reportOf(text.out);
    ASSERT_EQ(report.size(), 2u + 3u + 3u);

    const std::vector<std::string> rows = linesOf(csv.out);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "problem,dimension,seed,best_value,x1,x2,x3,x4,evaluations,generations,moves,stop,polish_end,success,"
                       "wall_time_s,hitting_times,np,f,cr,max_generations,polish,polish_moves,tolerance,max_evaluations,target_gap");
    const nlohmann::json document = nlohmann::json::parse(json.out);
    const nlohmann::json& runs = document.at("runs");
    ASSERT_EQ(runs.size(), 3u);
    double sum = 0;
    for (size_t r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        const std::vector<std::string> f = fieldsOf(rows[r + 1]);
        ASSERT_EQ(f.size(), 25u);
        EXPECT_EQ(f[0], "styblinski-tang");
        EXPECT_EQ(std::stoul(f[2]), 11 + r);
        const double best = std::stod(f[3]);
        const int evaluations = std::stoi(f[8]);
        sum += evaluations;
        // The text line shows the same figures, rounded.
        EXPECT_EQ(report[2 + r], "RUN: " + formatted("%4.0f", r + 1.0) + " BEST VALUE: " +
                                     formatted("%20.10lg", best) + " FUNCTION CALLS: " + f[8]);
        // json holds the very same doubles as csv.
        EXPECT_EQ(runs[r].at("seed").get<int>(), 11 + static_cast<int>(r));
        EXPECT_EQ(runs[r].at("best_value").get<double>(), best);
        EXPECT_EQ(runs[r].at("evaluations").get<int>(), evaluations);
        EXPECT_EQ(runs[r].at("generations").get<int>(), std::stoi(f[9]));
        EXPECT_EQ(runs[r].at("moves").get<int>(), std::stoi(f[10]));
        EXPECT_EQ(runs[r].at("stop").get<std::string>(), f[11]);
        EXPECT_EQ(runs[r].at("polish_end").get<std::string>(), f[12]);
        EXPECT_EQ(runs[r].at("success").get<bool>(), f[13] == "true");
        ASSERT_EQ(runs[r].at("best_point").size(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(runs[r].at("best_point")[i].get<double>(), std::stod(f[4 + i]));
    }
    const nlohmann::json& summary = document.at("summary");
    EXPECT_EQ(report[5], "Average Function calls: " + formatted("%20.2lf", summary.at("evaluations_mean")));
    EXPECT_DOUBLE_EQ(summary.at("evaluations_mean").get<double>(), sum / 3);
    EXPECT_EQ(report[7], "Percent Minimum  Found: " + formatted("%20.2lf", 100 * summary.at("success_rate").get<double>()) + "%");
    EXPECT_EQ(document.at("settings").at("np").get<int>(), 40);
    EXPECT_EQ(document.at("settings").at("dimension").get<int>(), 4);
    EXPECT_TRUE(document.at("settings").at("target_gap").is_null());
}

// The columns from `first` on, joined again: the settings that end a csv or trace row.
std::string from(const std::vector<std::string>& fields, size_t first)
{
    std::string joined;
    for (size_t i = first; i < fields.size(); ++i)
        joined += (i > first ? "," : "") + fields[i];
    return joined;
}

constexpr size_t kTraceSettingsStart = 9;  // after problem, ..., gap
constexpr size_t kRecordSettingsStart = 16;  // after problem, ..., hitting_times, for 4 variables

TEST(Results, TraceHasARowPerGenerationAndOneForThePolishNamingTheirSettings)
{
    const std::string tracePath = testing::TempDir() + "deopt-trace.csv";
    const Finished csv = runInProcess(with(kThreeRuns, {"--format", "csv", "--np", "40", "--target-gap", "0.5",
                                                    "--trace", tracePath}));
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::vector<std::string> trace = linesOf(fileText(tracePath));
    ASSERT_FALSE(trace.empty());
    const std::vector<std::string> rows = linesOf(csv.out);
    // The settings columns are the records' own, named alike.
    EXPECT_EQ(trace[0], "problem,dimension,seed,stage,generation,evaluations,best_value,worst_value,gap," +
                            from(fieldsOf(rows[0]), kRecordSettingsStart));
    size_t line = 1;
    for (size_t r = 1; r < rows.size(); ++r) {
        const std::vector<std::string> run = fieldsOf(rows[r]);
        const int generations = std::stoi(run[9]);
        SCOPED_TRACE(run[2]);
        for (int g = 1; g <= generations; ++g, ++line) {
            ASSERT_LT(line, trace.size());
            const std::vector<std::string> f = fieldsOf(trace[line]);
            EXPECT_EQ(f[0] + f[1] + f[2] + f[3] + f[4], "styblinski-tang4" + run[2] + "evolution" + std::to_string(g));
            EXPECT_EQ(std::stoi(f[5]), 40 + 40 * g);  // NP 40
            EXPECT_GE(std::stod(f[7]), std::stod(f[6]));
            EXPECT_EQ(from(f, kTraceSettingsStart), from(run, kRecordSettingsStart));
        }
        ASSERT_LT(line, trace.size());
        const std::vector<std::string> polish = fieldsOf(trace[line++]);
        EXPECT_EQ(polish[3], "polish");
        EXPECT_EQ(polish[5], run[8]);  // the run's evaluations
        EXPECT_EQ(polish[6], run[3]);  // and its best value, to the last digit
        EXPECT_EQ(from(polish, kTraceSettingsStart), from(run, kRecordSettingsStart));
    }
    EXPECT_EQ(line, trace.size());
}

TEST(Results, ASuiteTracesEveryProblemInProblemThenSeedOrder)
{
    const std::string tracePath = testing::TempDir() + "deopt-suite-trace.csv";
    const Finished suite = runInProcess({"--suite", "--problems", "hartman3,branin", "--runs", "2", "--seed", "7",
                                     "--format", "csv", "--trace", tracePath});
    ASSERT_EQ(suite.status, 0) << suite.err;
    std::vector<std::string> runs;  // problem and seed of each polish row, in file order
    for (const std::string& row : linesOf(fileText(tracePath))) {
        const std::vector<std::string> f = fieldsOf(row);
        if (f.size() > 3 && f[3] == "polish")
            runs.push_back(f[0] + "," + f[1] + "," + f[2]);
    }
    // The suite's order is the table's: branin before hartman3.
    EXPECT_EQ(runs, (std::vector<std::string>{"branin,2,7", "branin,2,8", "hartman3,3,7", "hartman3,3,8"}));
}

// The history's rows are each run's improvements as the library makes them,
// and the records' hitting times are the first rows that reach each target.
TEST(Results, HistoryRowsAreEachRunsImprovementsInProblemThenSeedOrder)
{
    const std::string historyPath = testing::TempDir() + "deopt-suite-history.csv";
    const Finished suite = runInProcess({"--suite", "--problems", "hartman3,branin", "--runs", "2", "--seed", "7",
                                     "--np", "24", "--format", "csv", "--history", historyPath});
    ASSERT_EQ(suite.status, 0) << suite.err;
    const std::vector<std::string> history = linesOf(fileText(historyPath));
    const std::vector<std::string> records = linesOf(suite.out);
    ASSERT_FALSE(history.empty());
    // A suite runs the program's defaults: its polish differs from the reference's, as its columns say.
    EXPECT_EQ(history[0], "problem,dimension,seed,evaluations,best_value,np,f,cr,max_generations,polish,"
                          "polish_moves,tolerance,max_evaluations,target_gap,polish_max_evaluations,lbfgsb_factr");
    const std::string method = "24,0.8,0.9,1000,lbfgsb,10000,1e-06,0,none,1000,10";

    size_t line = 1;
    size_t record = 1;
    for (const char* problem : {"branin", "hartman3"}) {
        ExperimentSettings settings;
        settings.problem = problem;
        settings.dimension = problem == std::string("branin") ? 2 : 3;
        settings.np = 24;
        for (unsigned seed : {7u, 8u}) {
            SCOPED_TRACE(std::string(problem) + " seed " + std::to_string(seed));
            const RunRecord run = runOnce(settings, seed);
            ASSERT_FALSE(run.history.empty());
            std::vector<Improvement> rows;
            for (const Improvement& improvement : run.history) {
                ASSERT_LT(line, history.size());
                const std::vector<std::string> f = fieldsOf(history[line++]);
                ASSERT_EQ(f.size(), 16u);
                EXPECT_EQ(f[0] + "," + f[1] + "," + f[2], std::string(problem) + "," +
                                                               std::to_string(settings.dimension) + "," +
                                                               std::to_string(seed));
                rows.push_back({std::stoll(f[3]), std::stod(f[4])});
                EXPECT_EQ(rows.back().evaluation, improvement.evaluation);
                EXPECT_EQ(rows.back().value, improvement.value);
                EXPECT_EQ(from(f, 5), method);
            }
            // The record's hitting_times column, from the history's rows.
            std::string expected;
            for (long long time : hittingTimes(rows, targetsOf(knownMinimum(settings), settings.tolerance)))
                expected += (expected.empty() ? "" : " ") + (time == kNotReached ? "-" : std::to_string(time));
            const std::vector<std::string> fields = fieldsOf(records.at(record++));
            EXPECT_EQ(fields.at(15), expected);  // suite, problem, dimension, seed, best, x1 .. x3, 7 figures
        }
    }
    EXPECT_EQ(line, history.size());
}

// Writes the per-run records of `runs` runs from `seed` to a file; returns its path.
std::string shard(const std::string& name, int seed, int runs, const std::vector<std::string>& more = {})
{
    const std::string path = testing::TempDir() + name;
    const Finished deopt = runInProcess(with({"--runs", std::to_string(runs), "--seed", std::to_string(seed),
                                              "--format", "csv"}, more));
    std::ofstream(path) << deopt.out;
    return path;
}

TEST(Merge, ShardsGiveTheReportOfOneRunOverAllTheirSeeds)
{
    // Given out of order: the report follows the seeds.
    const std::string c = shard("c.csv", 21, 10), a = shard("a.csv", 1, 10), b = shard("b.csv", 11, 10);
    const Finished merged = runInProcess({"merge", c, a, b});
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(linesOf(merged.out), reportOf(expectedOutput()));

    const Finished whole = runInProcess({"--format", "json", "--runs", "30"});
    const Finished mergedJson = runInProcess({"merge", "--format", "json", a, b, c});
    ASSERT_EQ(mergedJson.status, 0) << mergedJson.err;
    nlohmann::json one = nlohmann::json::parse(whole.out), shards = nlohmann::json::parse(mergedJson.out);
    for (nlohmann::json* document : {&one, &shards}) {
        for (nlohmann::json& run : document->at("runs"))
            run.erase("wall_time_s");  // the one figure that differs between two runs
    }
    EXPECT_EQ(shards, one);
}

TEST(Merge, ASettingAddedLaterIsWrittenWhenSetAndMergedBack)
{
    const std::vector<std::string> spread = {"--spread", "0.001", "--max-generations", "50"};
    const std::string a = shard("spread-a.csv", 1, 2, spread), b = shard("spread-b.csv", 3, 2, spread);
    EXPECT_NE(linesOf(runInProcess({"merge", "--format", "csv", a}).out).at(0).find(",target_gap,spread"),
              std::string::npos);
    const Finished merged = runInProcess({"merge", "--format", "json", a, b});
    ASSERT_EQ(merged.status, 0) << merged.err;
    nlohmann::json whole =
        nlohmann::json::parse(runInProcess(with({"--runs", "4", "--format", "json"}, spread)).out);
    nlohmann::json shards = nlohmann::json::parse(merged.out);
    EXPECT_EQ(shards.at("settings").at("spread"), 0.001);
    for (nlohmann::json* document : {&whole, &shards}) {
        for (nlohmann::json& run : document->at("runs"))
            run.erase("wall_time_s");  // the one figure that differs between two runs
    }
    EXPECT_EQ(shards, whole);
    // A shard at the default spread is another method.
    const Finished mixed = runInProcess({"merge", a, shard("spread-none.csv", 5, 1, {"--max-generations", "50"})});
    EXPECT_EQ(mixed.status, 2);
    EXPECT_NE(mixed.err.find("its settings differ"), std::string::npos) << mixed.err;
}

// The output with each `column`'s values (csv) or each line's last field
// (text, the time) replaced by "-": the wall times, which differ between runs.
std::string withoutWallTimes(const std::string& output, Format format)
{
    std::string masked;
    size_t column = std::string::npos;
    for (const std::string& line : linesOf(output)) {
        std::vector<std::string> f = fieldsOf(line);
        if (format == Format::text) {
            masked += line.substr(0, line.find_last_of(' ')) + " -\n";
            continue;
        }
        if (column == std::string::npos)
            column = std::find(f.begin(), f.end(), "wall_time_s") - f.begin();
        else
            f.at(column) = "-";
        masked += from(f, 0) + "\n";
    }
    return masked;
}

TEST(Merge, SuiteShardsGiveTheSuiteOfAllTheirSeeds)
{
    const std::vector<std::string> suite = {"--suite", "--problems", "rosenbrock,branin,hartman3"};
    // Given out of order: the problems follow the table, the runs their seeds.
    const std::string b = shard("suite-b.csv", 4, 3, suite), a = shard("suite-a.csv", 1, 3, suite);
    for (Format format : {Format::text, Format::csv}) {
        const std::string name = format == Format::text ? "text" : "csv";
        SCOPED_TRACE(name);
        const Finished whole = runInProcess(with(suite, {"--runs", "6", "--format", name}));
        const Finished merged = runInProcess({"merge", "--format", name, b, a});
        ASSERT_EQ(merged.status, 0) << merged.err;
        EXPECT_EQ(withoutWallTimes(merged.out, format), withoutWallTimes(whole.out, format));
    }
    const Finished whole = runInProcess(with(suite, {"--runs", "6", "--format", "json"}));
    const Finished merged = runInProcess({"merge", "--format", "json", a, b});
    ASSERT_EQ(merged.status, 0) << merged.err;
    nlohmann::json one = nlohmann::json::parse(whole.out), shards = nlohmann::json::parse(merged.out);
    for (nlohmann::json* document : {&one, &shards}) {
        for (nlohmann::json& problem : document->at("problems"))
            problem.erase("wall_time_s");
    }
    EXPECT_EQ(shards, one);
}

TEST(Merge, RefusesOverlappingSeedsMixedSettingsAndMalformedFiles)
{
    const std::string first = shard("first.csv", 1, 3), overlapping = shard("overlap.csv", 3, 2),
                      otherF = shard("other-f.csv", 4, 2, {"--f", "0.7"}),
                      otherDim = shard("other-dim.csv", 4, 2, {"--dim", "3"});
    const std::vector<std::string> suite = {"--suite", "--problems", "branin"};
    const std::string suiteFirst = shard("suite-first.csv", 1, 2, suite),
                      suiteOtherNp = shard("suite-other-np.csv", 3, 2, with(suite, {"--np", "30"}));
    const std::string malformed = testing::TempDir() + "malformed.csv";
    std::ofstream(malformed) << fileText(first).substr(0, fileText(first).size() / 2) << "\n";

    struct Case {
        std::vector<std::string> files;
        std::string named;
    } cases[] = {
        {{first, overlapping}, "seed 3"},
        {{first, otherF}, "settings differ"},
        {{suiteFirst, suiteOtherNp}, "suite-other-np.csv: its settings for branin differ from those of"},
        {{suiteFirst, first}, "first.csv: holds one experiment's records, not a suite's"},
        {{first, otherDim}, "other-dim.csv"},
        {{malformed}, "malformed.csv"},
        {{DEOPT_EXPECTED_OUTPUT}, "deopt.expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        std::vector<std::string> arguments{"merge"};
        arguments.insert(arguments.end(), c.files.begin(), c.files.end());
        const Finished deopt = runInProcess(arguments);
        EXPECT_EQ(deopt.status, 2);
        EXPECT_EQ(deopt.out, "");
        EXPECT_EQ(linesOf(deopt.err).size(), 1u) << deopt.err;
        EXPECT_NE(deopt.err.find(c.named), std::string::npos) << deopt.err;
    }
}

}  // namespace

namespace {

// The wall time, the one column that differs between two runs of the same records.
std::string withoutWallTime(const std::string& csv)
{
    return std::regex_replace(csv, std::regex(",[0-9]+\\.[0-9]{6},"), ",,");
}

// `csv` with the field of `column` in its first run's row set to `value`.
std::string withField(const std::string& csv, const std::string& column, const std::string& value)
{
    std::vector<std::string> lines = linesOf(csv);
    const std::vector<std::string> header = fieldsOf(lines.at(0));
    std::vector<std::string> row = fieldsOf(lines.at(1));
    const size_t at = std::find(header.begin(), header.end(), column) - header.begin();
    row.at(at) = value;
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        if (i == 1) {
            line.clear();
            for (size_t f = 0; f < row.size(); ++f)
                line += (f ? "," : "") + row[f];
        }
        text += line + "\n";
    }
    return text;
}

// `text` with every `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

TEST(Merge, AcceptsWhatDeoptWritesAndRefusesAnythingElseNamingIt)
{
    const std::string real = fileText(shard("real.csv", 1, 3, {"--problem", "branin"}));
    const std::string firstRow = linesOf(real).at(1);
    const std::string tolerance = ",1e-06,";
    const std::string longName(5000000, 'a');
    struct Case {
        std::string what;
        std::string text;
        std::string named;  // what the message must hold
    } cases[] = {
        {"cut mid-field", real.substr(0, real.rfind(tolerance) + 5), ":4: the last line has no newline"},
        {"no final newline", real.substr(0, real.size() - 1), ":4: the last line has no newline"},
        {"cut field, newline added", replaced(real, tolerance, ",1e-0,"), "tolerance: '1e-0' is not as deopt writes"},
        {"flipped success", replaced(real, ",true,", ",false,"), ":2: the success is false, but the best value"},
        {"nan best value", withField(real, "best_value", "nan"), "the best value is nan"},
        {"infinite best value", withField(real, "best_value", "-inf"), "the best value is -inf"},
        {"infinite coordinate", withField(real, "x2", "inf"), "the coordinate x2 is inf"},
        {"nan wall time", withField(real, "wall_time_s", "nan"), "the wall time is nan"},
        {"negative wall time", withField(real, "wall_time_s", "-1.000000"), "the wall time is -1.000000"},
        {"empty x1 with x2", withField(real, "x1", ""), "the coordinate x2 is given"},
        {"empty point with a value", withField(withField(real, "x1", ""), "x2", ""), "the point is empty"},
        {"NUL in a number", withField(real, "best_value", std::string("1.5\0junk", 8)), "byte 15 is \\x00"},
        {"sign deopt does not write", withField(real, "x1", "+" + fieldsOf(firstRow)[4]), "the coordinate x1 is"},
        {"f -1", withField(real, "f", "-1"), "f: -1 is refused"},
        {"cr 3", withField(real, "cr", "3"), "cr: 3 is refused"},
        {"polish banana", withField(real, "polish", "banana"), "polish: banana is refused"},
        {"seed 2^32", withField(real, "seed", "4294967296"),
         "the seed is not a decimal integer in 0 .. 4294967295 as deopt writes it: '4294967296'"},
        {"tolerance nan", withField(real, "tolerance", "nan"), "tolerance: nan is refused"},
        {"octal-looking seed", withField(real, "seed", "010"), "the seed is not a decimal integer"},
        {"octal-looking setting", withField(real, "max_generations", "01000"), "'01000' is not as deopt writes"},
        {"control bytes", withField(real, "problem", "\x1b[2J"), "byte 1 is \\x1b"},
        {"long field", withField(real, "problem", longName), "problem: " + longName.substr(0, 40) + "... is refused"},
        {"CRLF", replaced(real, "\n", "\r\n"), ":1: the line ends in CR LF"},
        {"byte-order mark", "\xEF\xBB\xBF" + real, ":1: the file starts with a UTF-8 byte-order mark"},
    };
    const std::string path = testing::TempDir() + "corrupted.csv";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path, std::ios::binary) << c.text;
        const Finished deopt = runInProcess({"merge", path});
        EXPECT_EQ(deopt.status, 2);
        EXPECT_EQ(deopt.out, "");
        ASSERT_EQ(linesOf(deopt.err).size(), 1u) << deopt.err.substr(0, 200);
        EXPECT_LT(deopt.err.size(), 400u);
        EXPECT_EQ(deopt.err.find('\x1b'), std::string::npos);
        EXPECT_NE(deopt.err.find("corrupted.csv:"), std::string::npos) << deopt.err;
        EXPECT_NE(deopt.err.find(c.named), std::string::npos) << deopt.err;
    }
}

// --x0 is every run's first evaluation; its records carry it (start_point,
// coordinates separated by spaces, as a field holds no comma), and merge
// reads it back and refuses to mix runs with and without it.
TEST(Merge, RunsFromAStartPointCarryItAndMergeBack)
{
    const std::vector<std::string> start = {"--problem", "branin", "--x0", "1,2.5"};
    const std::string history = testing::TempDir() + "x0-history.csv";
    const Finished run = runInProcess(with({"--runs", "2", "--seed", "3", "--history", history}, start));
    ASSERT_EQ(run.status, 0) << run.err;
    const ProblemEntry& branin = *findProblem("branin");
    char first[64];
    snprintf(first, sizeof first, ",1,%.17g", branin.objective({1.0, 2.5}));
    const std::vector<std::string> improvements = linesOf(fileText(history));
    ASSERT_GE(improvements.size(), 3u);
    // problem, dimension, seed, evaluation, best value, the settings.
    EXPECT_EQ(improvements.at(1).rfind("branin,2,3" + std::string(first) + ",", 0), 0u) << improvements.at(1);

    const std::string a = shard("x0-a.csv", 1, 2, start), b = shard("x0-b.csv", 3, 2, start);
    const std::vector<std::string> header = fieldsOf(linesOf(fileText(a)).at(0));
    const size_t column = std::find(header.begin(), header.end(), "start_point") - header.begin();
    ASSERT_LT(column, header.size()) << linesOf(fileText(a)).at(0);
    EXPECT_EQ(fieldsOf(linesOf(fileText(a)).at(1)).at(column), "1 2.5");
    const Finished merged = runInProcess({"merge", "--format", "csv", b, a});
    ASSERT_EQ(merged.status, 0) << merged.err;
    const std::string whole = shard("x0-whole.csv", 1, 4, start);
    EXPECT_EQ(withoutWallTime(merged.out), withoutWallTime(fileText(whole)));

    const std::string plain = shard("x0-plain.csv", 5, 1, {"--problem", "branin"});
    const Finished mixed = runInProcess({"merge", a, plain});
    EXPECT_EQ(mixed.status, 2);
    EXPECT_NE(mixed.err.find("its settings differ"), std::string::npos) << mixed.err;
}

TEST(Merge, ReadsSubnormalSettingsThatDeoptWrote)
{
    const std::string path = shard("subnormal.csv", 1, 2, {"--problem", "branin", "--cr", "1e-320"});
    ASSERT_NE(fileText(path).find(",9.99988867182683e-321,"), std::string::npos) << fileText(path);
    const Finished merged = runInProcess({"merge", "--format", "csv", path});
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(withoutWallTime(merged.out), withoutWallTime(fileText(path)));
}

TEST(Merge, JsonListsTheSeedRangesOfShardsWithAGap)
{
    // From seed 0, a seed like any other, which the reader once refused.
    const std::string low = shard("low.csv", 0, 2, {"--problem", "branin"}),
                      high = shard("high.csv", 100, 2, {"--problem", "branin"});
    const Finished merged = runInProcess({"merge", "--format", "json", high, low});
    ASSERT_EQ(merged.status, 0) << merged.err;
    const nlohmann::json settings = nlohmann::json::parse(merged.out).at("settings");
    EXPECT_EQ(settings.at("runs"), 4);
    EXPECT_EQ(settings.at("first_seed"), 0);
    EXPECT_EQ(settings.at("seeds"), nlohmann::json::parse("[[0, 1], [100, 101]]"));

    // A suite's problems each list theirs.
    const std::vector<std::string> suite = {"--suite", "--problems", "branin,hartman3"};
    const std::string suiteLow = shard("suite-low.csv", 1, 2, suite), suiteHigh = shard("suite-high.csv", 100, 1, suite);
    const Finished mergedSuite = runInProcess({"merge", "--format", "json", suiteHigh, suiteLow});
    ASSERT_EQ(mergedSuite.status, 0) << mergedSuite.err;
    // Held in a variable: a range-for over a member of a temporary reads freed memory.
    const nlohmann::json document = nlohmann::json::parse(mergedSuite.out);
    for (const nlohmann::json& problem : document.at("problems")) {
        SCOPED_TRACE(problem.at("settings").at("problem").get<std::string>());
        EXPECT_EQ(problem.at("settings").at("seeds"), nlohmann::json::parse("[[1, 2], [100, 100]]"));
    }
}

// A shard stopped before its first run finished holds its header alone: it adds
// nothing to the others, and alone it is nothing to merge.
TEST(Merge, AShardOfItsHeaderAloneAddsNothing)
{
    for (const std::vector<std::string>& kind : {std::vector<std::string>{"--problem", "branin"},
                                                 {"--suite", "--problems", "branin,hartman3"}}) {
        SCOPED_TRACE(kind.front());
        const std::string good = shard("good.csv", 1, 2, kind), empty = testing::TempDir() + "empty.csv";
        std::ofstream(empty) << linesOf(fileText(good)).at(0) << "\n";
        const Finished alone = runInProcess({"merge", "--format", "csv", good});
        const Finished beside = runInProcess({"merge", "--format", "csv", empty, good, empty});
        ASSERT_EQ(beside.status, 0) << beside.err;
        EXPECT_EQ(beside.out, alone.out);
        const Finished nothing = runInProcess({"merge", empty});
        EXPECT_EQ(nothing.status, 2);
        EXPECT_EQ(nothing.err, "deopt: no file holds a run (each holds its header alone): nothing to merge\n");
    }
}

}  // namespace
