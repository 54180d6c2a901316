#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bbobrun.h"
#include "coco.h"
#include "commandline.h"
#include "commands.h"
#include "deopt/bbob.h"
#include "numbers.h"
#include "program.h"

using namespace deopt;
using namespace deopt::tool;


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

namespace {

bbob::RunData runOf(const std::vector<double>& values, int dimension)
{
    bbob::RunLog log(dimension, 0.0);
    for (size_t k = 0; k < values.size(); ++k)
        log.evaluation(Vector(static_cast<size_t>(dimension), static_cast<double>(k + 1)), values[k]);
    return log.finish();
}

// A shard as the logger writes it: f1 in 2-D (two runs) and 7-D, f5 in 2-D.
void writeShard(const std::string& dir)
{
    std::filesystem::remove_all(dir);
    bbob::Logger logger(dir, {"deopt", "budget=100", "a test"});
    logger.write(1, 2, 1, runOf({5, 4}, 2));
    logger.write(1, 2, 2, runOf({3, 2, 1}, 2));
    logger.write(1, 7, 1, runOf({9, 8, 7, 6}, 7));
    logger.write(5, 2, 3, runOf({1}, 2));
}

const char* const kShardFiles[] = {"bbobexp_f1.info", "bbobexp_f5.info", "data_f1/bbobexp_f1_DIM2.dat",
                                   "data_f1/bbobexp_f1_DIM2.tdat", "data_f1/bbobexp_f1_DIM7.rdat",
                                   "data_f5/bbobexp_f5_DIM2.mdat"};

// Read back and written again, a shard's files are the same bytes.
TEST(CocoData, AShardReadBackIsWrittenAgainByteForByte)
{
    const std::string dir = testing::TempDir() + "coco_shard";
    writeShard(dir);
    CocoData data;
    data.read(dir);
    const std::string copy = testing::TempDir() + "coco_shard_copy";
    std::filesystem::remove_all(copy);
    data.write(copy);
    for (const char* file : kShardFiles)
        EXPECT_EQ(fileText(copy + "/" + file), fileText(dir + "/" + file)) << file;
    // The same runs again: the shards overlap.
    EXPECT_THROW(data.read(dir), std::invalid_argument);
}

// A damaged shard is refused, naming the file, whatever the damage: every
// line whole, every .info entry a run of the data files with its
// evaluations and gap, no run more or fewer, the format COCO's bbob-new2.
TEST(CocoData, RefusesADamagedShard)
{
    struct Damage {
        const char* what;
        const char* file;
        std::string (*edit)(const std::string&);
    };
    const Damage damages[] = {
        {".dat cut in half", "data_f1/bbobexp_f1_DIM2.dat", [](const std::string& t) { return t.substr(0, t.size() / 2); }},
        {".tdat without its last run", "data_f1/bbobexp_f1_DIM2.tdat",
         [](const std::string& t) { return t.substr(0, t.rfind('%')); }},
        {".info cut in half", "bbobexp_f1.info", [](const std::string& t) { return t.substr(0, t.size() / 2); }},
        {".info entry with other evaluations", "bbobexp_f1.info",
         [](const std::string& t) { return std::regex_replace(t, std::regex(" 2:3\\|"), " 2:4|"); }},
        {".info entry with another gap", "bbobexp_f1.info",
         [](const std::string& t) { return std::regex_replace(t, std::regex("2:3\\|1.0e\\+00"), "2:3|3.0e+00"); }},
        {".info with a run more", "bbobexp_f5.info", [](const std::string& t) { return t + ", 4:1|1.0e+00"; }},
        {".info with a run fewer", "bbobexp_f1.info",
         [](const std::string& t) { return std::regex_replace(t, std::regex(", 2:3\\|1.0e\\+00"), ""); }},
        {".info of another data format", "bbobexp_f5.info",
         [](const std::string& t) { return std::regex_replace(t, std::regex("bbob-new2"), "bbob"); }},
        {".info naming another function", "bbobexp_f5.info",
         [](const std::string& t) { return std::regex_replace(t, std::regex("funcId = 5"), "funcId = 6"); }},
        {"a row of words", "data_f1/bbobexp_f1_DIM7.dat",
         [](const std::string& t) { return std::regex_replace(t, std::regex("\n2 0 "), "\ntwo 0 "); }},
        {"a row with a coordinate fewer", "data_f1/bbobexp_f1_DIM2.rdat",
         [](const std::string& t) { return t + "3 0 +1.0e+00 +1.0e+00 +1.0e+00 +1.0e+00\n"; }},
    };
    const std::string dir = testing::TempDir() + "coco_damaged";
    for (const Damage& damage : damages) {
        writeShard(dir);
        const std::string path = dir + "/" + damage.file;
        const std::string edited = damage.edit(fileText(path));
        ASSERT_NE(edited, fileText(path)) << damage.what << ": the edit changed nothing";
        std::ofstream(path, std::ios::binary) << edited;
        CocoData data;
        try {
            data.read(dir);
            ADD_FAILURE() << damage.what << ": accepted";
        } catch (const std::invalid_argument& refusal) {
            EXPECT_NE(std::string(refusal.what()).find(dir), std::string::npos) << damage.what << ": " << refusal.what();
        }
    }
}

// A folder without deopt's COCO data (an IOHprofiler folder, an empty one) is refused.
TEST(CocoData, RefusesAFolderOfOtherData)
{
    const std::string dir = testing::TempDir() + "coco_ioh";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/data_f1");
    std::ofstream(dir + "/IOHprofiler_f1_Sphere.info") << "suite = 'BBOB', funcId = 1, DIM = 2, algId = 'x'\n";
    CocoData data;
    EXPECT_THROW(data.read(dir), std::invalid_argument);
}

}  // namespace

namespace {

// `deopt bbob ARGUMENTS` in-process: what it printed and its status.
struct BbobOutcome {
    int status;
    std::string out, err;
};

BbobOutcome runBbobCommand(const std::vector<std::string>& arguments)
{
    CommandLine command;
    if (const std::optional<int> status = parseBbob(arguments, command))
        return {*status, "", ""};
    std::ostringstream out, err;
    const int status = runCommand(command, out, err);
    return {status, out.str(), err.str()};
}

// An output that bbob cannot write is refused before the first run, so that
// the --trace file beside it keeps what it held: an empty name, a file, a
// folder under a file.
TEST(BbobRun, AnUnusableCocoFolderIsRefusedBeforeAnyRun)
{
    const std::string trace = testing::TempDir() + "bbob_kept_trace.csv";
    const std::string file = testing::TempDir() + "bbob_a_file";
    std::ofstream(file) << "text";
    const std::string folders[] = {"", file, file + "/below"};
    for (const std::string& folder : folders) {
        std::ofstream(trace) << "earlier rows\n";
        const BbobOutcome bbob =
            runBbobCommand({"--functions", "1", "--dimensions", "2", "--instances", "1", "--budget", "20", "--trace",
                            trace, "--coco", folder, "--format", "csv"});
        EXPECT_EQ(bbob.status, 2) << "'" << folder << "': " << bbob.err;
        EXPECT_EQ(bbob.out, "") << folder;
        EXPECT_EQ(fileText(trace), "earlier rows\n") << folder;
    }
}

const std::vector<std::string> kTwoFunctions = {"--functions", "1-2", "--dimensions", "2", "--instances", "1-2",
                                                "--budget", "30", "--format", "csv", "--jobs", "1"};

std::vector<std::string> withCoco(std::vector<std::string> arguments, const std::string& dir)
{
    arguments.insert(arguments.end(), {"--coco", dir});
    return arguments;
}

// A second experiment into a folder that holds data appends to them, as COCO's logger does: nothing is lost.
TEST(BbobRun, CocoDataOfASecondExperimentFollowTheFirst)
{
    const std::string dir = testing::TempDir() + "bbob_twice";
    std::filesystem::remove_all(dir);
    ASSERT_EQ(runBbobCommand(withCoco(kTwoFunctions, dir)).status, 0);
    const std::string info = fileText(dir + "/bbobexp_f1.info");
    const std::string dat = fileText(dir + "/data_f1/bbobexp_f1_DIM2.dat");
    ASSERT_EQ(runBbobCommand(withCoco(kTwoFunctions, dir)).status, 0);
    EXPECT_EQ(fileText(dir + "/bbobexp_f1.info"), info + "\n" + info);
    EXPECT_EQ(fileText(dir + "/data_f1/bbobexp_f1_DIM2.dat"), dat + dat);
}

// A write that fails (f2's data going to /dev/full, a full disk) ends the
// experiment with status 1, not 2, naming the file; every record of the runs
// made is written, and f1's COCO data are whole.
TEST(BbobRun, AFailedCocoWriteIsAnIOFailureThatKeepsTheEarlierData)
{
    const std::string clean = testing::TempDir() + "bbob_clean";
    std::filesystem::remove_all(clean);
    const BbobOutcome whole = runBbobCommand(withCoco(kTwoFunctions, clean));
    ASSERT_EQ(whole.status, 0) << whole.err;

    const std::string dir = testing::TempDir() + "bbob_full";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/data_f2");
    const std::string full = dir + "/data_f2/bbobexp_f2_DIM2.dat";
    std::filesystem::create_symlink("/dev/full", full);
    const BbobOutcome failed = runBbobCommand(withCoco(kTwoFunctions, dir));
    EXPECT_EQ(failed.status, 1) << failed.err;
    EXPECT_NE(failed.err.find(full), std::string::npos) << failed.err;
    // The header and the records of f1's two runs and of f2's first, the run whose data failed.
    EXPECT_EQ(rowsOf(failed.out).size(), 4u) << failed.out;
    for (const char* file : {"/bbobexp_f1.info", "/data_f1/bbobexp_f1_DIM2.dat", "/data_f1/bbobexp_f1_DIM2.tdat"})
        EXPECT_EQ(fileText(dir + file), fileText(clean + file)) << file;
    EXPECT_FALSE(std::filesystem::exists(dir + "/bbobexp_f2.info"));
}

}  // namespace

namespace {

// `deopt ARGUMENTS` in-process.
BbobOutcome runDeoptCommand(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "deopt");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    CommandLine command;
    std::ostringstream out, err;
    if (const std::optional<int> status = parseCommandLine(static_cast<int>(argv.size()), argv.data(), command, out, err))
        return {*status, out.str(), err.str()};
    const int status = runCommand(command, out, err);
    return {status, out.str(), err.str()};
}

// The records of `deopt bbob --format csv` with these lists, written to a file of `name`.
std::string bbobRecords(const std::string& name, const std::string& functions, const std::string& dimensions,
                        const std::string& instances)
{
    const BbobOutcome bbob = runBbobCommand({"--functions", functions, "--dimensions", dimensions, "--instances",
                                             instances, "--budget", "40", "--format", "csv"});
    EXPECT_EQ(bbob.status, 0) << bbob.err;
    const std::string path = testing::TempDir() + name;
    std::ofstream(path) << bbob.out;
    return path;
}

// The records with each run's wall time blanked: the one figure that differs between runs.
std::string withoutWallTimes(const std::string& records)
{
    return std::regex_replace(records, std::regex("(evaluation_budget|target_reached|[a-z_]+),(true|false),[0-9.]+,"),
                              "$1,$2,,");
}

// Shards of deopt bbob's records, split by instance, dimension or function and
// given in any order, merge into the records of the whole experiment; the
// whole merges into itself byte for byte; runs given twice are refused.
TEST(BbobRun, MergedShardsOfRecordsAreTheWholeExperimentsRecords)
{
    const std::string whole = bbobRecords("bbob_whole.csv", "1-2", "2,3", "1-3");
    const BbobOutcome self = runDeoptCommand({"merge", "--format", "csv", whole});
    ASSERT_EQ(self.status, 0) << self.err;
    EXPECT_EQ(self.out, fileText(whole));
    const std::vector<std::vector<std::string>> splits = {
        {bbobRecords("bbob_i12.csv", "1-2", "2,3", "1-2"), bbobRecords("bbob_i3.csv", "1-2", "2,3", "3")},
        {bbobRecords("bbob_d3.csv", "1-2", "3", "1-3"), bbobRecords("bbob_d2.csv", "1-2", "2", "1-3")},
        {bbobRecords("bbob_f2.csv", "2", "2,3", "1-3"), bbobRecords("bbob_f1i2.csv", "1", "2,3", "2"),
         bbobRecords("bbob_f1i13.csv", "1", "2,3", "1,3")},
    };
    for (const std::vector<std::string>& shards : splits) {
        std::vector<std::string> arguments = {"merge", "--format", "csv"};
        arguments.insert(arguments.end(), shards.begin(), shards.end());
        const BbobOutcome merged = runDeoptCommand(arguments);
        EXPECT_EQ(merged.status, 0) << shards[0] << ": " << merged.err;
        EXPECT_EQ(withoutWallTimes(merged.out), withoutWallTimes(self.out)) << shards[0];
    }
    const BbobOutcome overlap = runDeoptCommand({"merge", "--format", "csv", whole, splits[0][1]});
    EXPECT_EQ(overlap.status, 2);
    EXPECT_NE(overlap.err.find("overlap"), std::string::npos) << overlap.err;
}

// A bbob record is read as strictly as any: its success is f_opt + 1e-8
// reached, its hitting times those of bbob's targets, its dimension bbob's.
TEST(BbobRun, MergeRefusesAnAlteredBbobRecord)
{
    // Rastrigin's: no run of its reaches f_opt + 1e-8 in 80 evaluations.
    const std::string records = fileText(bbobRecords("bbob_one.csv", "15", "2", "1"));
    struct Alteration {
        const char* what;
        std::string from, to;
    };
    const Alteration alterations[] = {
        {"a success the best value does not earn", ",false,", ",true,"},
        {"a hitting time of a target not reached", " - - - -,", " - - - 40,"},
        {"a problem outside bbob", "bbob-f15-i1,", "bbob-f25-i1,"},
        {"a suite's number", "\n0,bbob", "\n3,bbob"},
    };
    for (const Alteration& alteration : alterations) {
        const size_t at = records.find(alteration.from);
        ASSERT_NE(at, std::string::npos) << alteration.what;
        std::string altered = records;
        altered.replace(at, alteration.from.size(), alteration.to);
        const std::string path = testing::TempDir() + "bbob_altered.csv";
        std::ofstream(path) << altered;
        const BbobOutcome merged = runDeoptCommand({"merge", "--format", "csv", path});
        EXPECT_EQ(merged.status, 2) << alteration.what << ": " << merged.out;
    }
}

}  // namespace
