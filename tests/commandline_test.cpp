/*
 * Tests the deopt program from its arguments to its output: the recorded reference experiment, the
 * choice of defaults, budgets and targets, the help and listing, and the refusal of bad input.
 * Tests of settings alone stop after parseInProcess; others run the whole program, in-process or
 * in a shell where redirections matter, and compare its status, output and error text. Expected
 * figures come from the recorded output, from a DeMethod set up by hand, or from the library's own
 * tables. The statuses told apart are 0 for success, 1 for output that could not be written and 2
 * for refused input.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

#include "commandline.h"
#include "deopt/demethod.h"
#include "deopt/minimise.h"
#include "deopt/problemtable.h"
#include "deopt/detail/testproblems.h"
#include "deopt/version.h"
#include "program.h"
#include "settings.h"

using namespace deopt;
using namespace deopt::tool;

namespace {

// With no arguments the program prints the same file: see main_test.
TEST(CommandLine, TheExplicitReferenceSettingsPrintTheRecordedRun)
{
    const std::string expected = expectedOutput();
    // With these settings written out, the match cannot depend on the defaults that a named
    // problem would otherwise take for them.
    const Finished explicitForm = runInProcess({"--problem", "styblinski-tang", "--dim", "7", "--runs", "30",
                                            "--seed", "1", "--np", "70", "--f", "0.8", "--cr", "0.9",
                                            "--max-generations", "1000", "--polish", "armijo",
                                            "--polish-max-evaluations", "0", "--tolerance", "1e-6",
                                            "--format", "text"});
    EXPECT_EQ(explicitForm.status, 0);
    EXPECT_TRUE(explicitForm.out == expected) << "explicit settings: the output differs";
    // Naming a problem alone selects the library's defaults; --reference must bring back the
    // reference settings, while dimension, runs and seed are left to the program's defaults.
    const Finished referenceForm = runInProcess({"--problem", "styblinski-tang", "--reference"});
    EXPECT_EQ(referenceForm.status, 0);
    EXPECT_TRUE(referenceForm.out == expected) << "--reference: the output differs";
}

// The reference experiment, and any run given --reference, take the method
// as it is defined for every setting not given; other runs take the
// library's defaults.
TEST(CommandLine, TheReferenceSettingsAreThoseOfRunsWithoutAProblemOrGivenReference)
{
    const Options library, reference = referenceOptions();
    // If both sets of defaults had the same polish, that column could not tell which set a run
    // took.
    ASSERT_NE(library.polish, reference.polish);
    // Each row gives arguments and the three settings expected after parsing. An option given
    // explicitly replaces its own column and leaves the other two as they were: bbob --reference
    // --lbfgsb-factr 100 changes the factor alone.
    const struct {
        std::vector<std::string> arguments;
        Polish polish;
        long long polishMaxEvaluations;
        double lbfgsbFactr;
    } cases[] = {
        {{}, reference.polish, reference.polishMaxEvaluations, reference.lbfgsbFactr},
        {{"--runs", "2", "--dim", "3"}, reference.polish, reference.polishMaxEvaluations, reference.lbfgsbFactr},
        {{"--problem", "branin"}, library.polish, library.polishMaxEvaluations, library.lbfgsbFactr},
        {{"--suite"}, library.polish, library.polishMaxEvaluations, library.lbfgsbFactr},
        {{"bbob"}, library.polish, library.polishMaxEvaluations, library.lbfgsbFactr},
        {{"--problem", "branin", "--reference"}, reference.polish, reference.polishMaxEvaluations,
         reference.lbfgsbFactr},
        {{"--suite", "--reference"}, reference.polish, reference.polishMaxEvaluations, reference.lbfgsbFactr},
        {{"bbob", "--reference"}, reference.polish, reference.polishMaxEvaluations, reference.lbfgsbFactr},
        // What is given stands, the rest is the reference's.
        {{"--polish", "lbfgsb"}, Polish::Lbfgsb, reference.polishMaxEvaluations, reference.lbfgsbFactr},
        {{"bbob", "--reference", "--lbfgsb-factr", "100"}, reference.polish, reference.polishMaxEvaluations, 100},
        {{"--problem", "branin", "--polish", "armijo"}, Polish::Armijo, library.polishMaxEvaluations,
         library.lbfgsbFactr},
    };
    for (const auto& c : cases) {
        std::string named;
        for (const std::string& argument : c.arguments)
            named += argument + " ";
        SCOPED_TRACE(named);
        CommandLine command;
        std::ostringstream out, err;
        ASSERT_EQ(parseInProcess(c.arguments, command, out, err), std::nullopt) << err.str();
        EXPECT_EQ(command.settings.polish, c.polish);
        EXPECT_EQ(command.settings.polishMaxEvaluations, c.polishMaxEvaluations);
        EXPECT_EQ(command.settings.lbfgsbFactr, c.lbfgsbFactr);
    }
}

// The progress lines of each run of the recorded output, and its RUN lines.
struct RecordedRuns {
    // One list for each run, in order: run r is at index r - 1, here and in runLines.
    std::vector<std::vector<std::string>> progress;
    std::vector<std::string> runLines;
};

RecordedRuns recordedRuns()
{
    RecordedRuns recorded;
    for (const std::string& line : linesOf(expectedOutput())) {
        // The line of iteration 1 opens a new run and is then stored by the next condition, so
        // this has to come first: back() on an empty list would be undefined. The number is padded
        // on the left and the blank after the 1 is part of the match, so iteration 10 does not
        // open a run.
        if (line.rfind("DE. ITER=   1 ", 0) == 0)
            recorded.progress.emplace_back();
        if (line.rfind("DE. ITER=", 0) == 0)
            recorded.progress.back().push_back(line);
        else if (line.rfind("RUN: ", 0) == 0)
            recorded.runLines.push_back(line);
    }
    return recorded;
}

// Run r of an experiment starts from seed + r - 1, so run 5 of the recording, which began at seed
// 1, can be repeated alone with --seed 5. The recorded lines then need just the run number and the
// closing statistics rewritten for a single run.
TEST(CommandLine, OneRunFromSeedFivePrintsRunFiveOfTheRecordedOutput)
{
    const RecordedRuns recorded = recordedRuns();
    ASSERT_EQ(recorded.runLines.size(), 30u);
    const std::vector<std::string>& progress = recorded.progress[4];
    // "RUN:    5 BEST VALUE: <20 characters> FUNCTION CALLS: <count>"
    const std::string& run5 = recorded.runLines[4];
    // The text up to and including the blank after "VALUE:" takes 22 characters, so the value's 20
    // begin at index 22; the call count is whatever follows the last blank.
    const std::string value = run5.substr(22, 20);
    const int calls = std::stoi(run5.substr(run5.rfind(' ') + 1));

    std::vector<std::string> expected = progress;
    char average[64];
    snprintf(average, sizeof average, "Average Function calls: %20.2lf", static_cast<double>(calls));
    // The first 9 characters, the label with run number 5, are exchanged for the same width with
    // number 1; the rest of the line must stay identical. One run that finds the minimum gives
    // 100%.
    for (const std::string& line :
         {std::string("Executions:    1"), std::string("==================="), "RUN:    1" + run5.substr(9),
          std::string(average), "Minimum Function Value: " + value,
          std::string("Percent Minimum  Found:               100.00%")})
        expected.push_back(line);

    const Finished deopt = runInProcess({"--runs", "1", "--seed", "5"});
    EXPECT_EQ(deopt.status, 0);
    EXPECT_EQ(linesOf(deopt.out), expected);
}

TEST(CommandLine, SettingsReachTheMethod)
{
    // Three variables, NP 12, F 0.6, CR 0.5, at most 4 generations, no polish:
    // the counts follow NP + NP x generations, and the figures are those of the
    // method set up by hand.
    const Finished deopt = runInProcess({"--dim", "3", "--np", "12", "--f", "0.6", "--cr", "0.5",
                                     "--max-generations", "4", "--polish", "none", "--runs", "2",
                                     "--seed", "40", "--format", "csv"});
    ASSERT_EQ(deopt.status, 0) << deopt.err;
    const std::vector<std::string> rows = linesOf(deopt.out);
    ASSERT_EQ(rows.size(), 3u);
    // The second of two runs takes the next seed, 41, and starts afresh: seeding by hand before
    // each method must give the same best value.
    for (unsigned seed : {40u, 41u}) {
        SCOPED_TRACE(seed);
        seedDraws(seed);
        Test2nProblem problem(3);
        DeMethod method(&problem);
        method.setNP(12);
        method.setF(0.6);
        method.setCR(0.5);
        method.setMaxiters(4);
        method.setLocalSearch("none");
        method.setObserver([](const GenerationReport&) { return false; });
        method.Solve();
        ASSERT_EQ(method.getGenerations(), 4);  // 12 members of 3 variables do not converge in 4

        char expected[128];
        // 17 significant digits are enough to identify a double, so equal text means equal values,
        // not merely close ones.
        snprintf(expected, sizeof expected, "styblinski-tang,3,%u,%.17g,", seed, problem.getBesty());
        const std::string& row = rows[seed - 39];
        EXPECT_EQ(row.substr(0, std::string(expected).size()), expected);
        // 12 evaluations for the first population and 12 for each of 4 generations make 60, the
        // figure looked for in the row next.
        EXPECT_EQ(problem.getFunctionCalls(), 12 + 12 * 4);
        EXPECT_NE(row.find(",60,4,"), std::string::npos) << row;  // evaluations, generations
        // The settings are looked for as one stretch of columns, so a value written to its
        // neighbour's column fails too. The last two were not given and are defaults.
        EXPECT_NE(row.find(",12,0.6,0.5,4,none,10000,1e-06"), std::string::npos) << row;
    }
}

TEST(CommandLine, HelpAndVersionPrintAndRunNothing)
{
    const Finished help = runDeopt({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--problem"), std::string::npos);
    EXPECT_NE(help.out.find("|f - f*| <= T (1 + |f*|)"), std::string::npos);
    EXPECT_EQ(help.out.find("DE. ITER"), std::string::npos);
    EXPECT_EQ(runDeopt({"-h"}).out, help.out);

    const Finished version = runDeopt({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("deopt ") + kDeoptVersion + "\n");

    // Nothing printed is not success.
    for (const char* flag : {"--help", "--version"}) {
        SCOPED_TRACE(flag);
        // /dev/full can be opened but fails when written to, and buffered output may fail only at
        // the flush. The program therefore has to check its output before it ends, and answer with
        // status 1 rather than 2, as the arguments were fine.
        const Finished full = runShell(deoptCommand({flag}) + " > /dev/full");
        EXPECT_EQ(full.status, 1);
        EXPECT_EQ(full.err, "deopt: writing the results to standard output failed\n");
    }
}

// The wall time, the one column that differs between two runs of the same records.
std::string withoutWallTimes(const std::string& csv)
{
    // The wall time is found by its shape, six decimals between two commas: ",0.001234," becomes
    // ",,". Both commas are put back, so the columns after it keep their places.
    return std::regex_replace(csv, std::regex(",[0-9]+\\.[0-9]{6},"), ",,");
}

TEST(CommandLine, IntegersAreDecimalWithOrWithoutLeadingZeros)
{
    // CLI11 alone reads 010 as octal 8.
    const Finished zeros = runInProcess({"--seed", "010", "--runs", "02", "--problem", "branin", "--format", "csv"});
    // Read as octal, 010 would start at seed 8 instead of 10, and the seeds recorded in the two
    // outputs would differ.
    const Finished plain = runInProcess({"--seed", "10", "--runs", "2", "--problem", "branin", "--format", "csv"});
    ASSERT_EQ(zeros.status, 0) << zeros.err;
    EXPECT_EQ(linesOf(zeros.out).size(), 3u);
    EXPECT_EQ(withoutWallTimes(zeros.out), withoutWallTimes(plain.out));
}

TEST(CommandLine, EverySettingIsAnOptionInTheHelp)
{
    const std::string help = runInProcess({"--help"}).out;
    // The blanks around the name make the match whole: --polish is not found by way of
    // --polish-moves, nor --f by way of --format.
    for (const Setting& setting : settingTable())
        EXPECT_NE(help.find(std::string("  ") + setting.option + " "), std::string::npos) << setting.option;
}

TEST(CommandLine, TheEvaluationBudgetEndsEveryRunAtItAndSaysSo)
{
    // Hartman 6 takes about 3000 evaluations to converge. Without a polish
    // the budget ends each run; the default polish keeps its share of it,
    // ending the evolution at half the budget.
    const std::vector<std::string> base = {"--problem", "hartman6", "--runs", "3", "--max-evaluations", "1000",
                                           "--format", "json"};
    for (const bool polished : {false, true}) {
        std::vector<std::string> arguments = base;
        if (!polished)
            arguments.insert(arguments.end(), {"--polish", "none"});
        const Finished deopt = runInProcess(arguments);
        ASSERT_EQ(deopt.status, 0) << deopt.err;
        const nlohmann::json document = nlohmann::json::parse(deopt.out);
        EXPECT_EQ(document.at("settings").at("max_evaluations"), 1000);
        for (const nlohmann::json& run : document.at("runs")) {
            SCOPED_TRACE(run.dump());
            if (polished) {
                // The evolution may use 500 of the 1000 evaluations and stops there; what the
                // polish then takes has to fit in the other 500. An end of not_run would mean that
                // the polish never used its share.
                EXPECT_EQ(run.at("stop"), "evolution_budget");
                EXPECT_GE(run.at("evaluations"), 500);
                EXPECT_LE(run.at("evaluations"), 1000);
                EXPECT_NE(run.at("polish_end"), "not_run");
            } else {
                // Exactly 1000, neither short of the budget nor past it by the rest of a
                // generation.
                EXPECT_EQ(run.at("evaluations"), 1000);
                EXPECT_EQ(run.at("stop"), "evaluation_budget");
            }
        }
    }
}

TEST(CommandLine, TheTargetGapEndsTheEvolutionOnceTheBestValueIsThatCloseToTheMinimum)
{
    const std::string gap = "0.5";
    const Finished stopped = runInProcess({"--problem", "hartman6", "--runs", "3", "--target-gap", gap, "--format", "json"});
    // The same experiment without a target is the yardstick: with equal seeds each pair of runs
    // follows one path until the target stops the first, which must then show strictly fewer
    // generations.
    const Finished free = runInProcess({"--problem", "hartman6", "--runs", "3", "--format", "json"});
    ASSERT_EQ(stopped.status + free.status, 0) << stopped.err << free.err;
    const nlohmann::json targeted = nlohmann::json::parse(stopped.out), untargeted = nlohmann::json::parse(free.out);
    const double minimum = targeted.at("settings").at("known_minimum");
    EXPECT_EQ(targeted.at("settings").at("target_gap"), 0.5);
    for (size_t r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        const nlohmann::json& run = targeted.at("runs")[r];
        EXPECT_EQ(run.at("stop"), "target_reached");
        EXPECT_LE(run.at("best_value").get<double>(), minimum + 0.5);
        EXPECT_LT(run.at("generations"), untargeted.at("runs")[r].at("generations"));
    }
}

TEST(CommandLine, ListProblemsGivesEveryProblemWithItsMinimumToTheLastBit)
{
    const Finished listing = runInProcess({"--list-problems"});
    ASSERT_EQ(listing.status, 0);
    const std::vector<std::string> lines = linesOf(listing.out);
    // Each problem takes five lines: its name comes first and its minimum is the fourth, at offset
    // 3.
    ASSERT_EQ(lines.size(), 5 * problemTable().size());
    for (size_t i = 0; i < problemTable().size(); ++i) {
        const ProblemEntry& entry = problemTable()[i];
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(lines[5 * i].rfind(entry.name + ": ", 0), 0u);
        const std::string& minimum = lines[5 * i + 3];
        ASSERT_EQ(minimum.rfind("  minimum    ", 0), 0u) << minimum;
        // The prefix is 13 characters long. The number read back must equal the table's double,
        // which holds only if it was printed with enough digits, 17 in the worst case.
        EXPECT_EQ(std::stod(minimum.substr(13)), entry.minimum(entry.defaultDimension));
    }
}

TEST(CommandLine, BadInputRunsNothingAndSaysWhatIsAccepted)
{
    const std::string trace = testing::TempDir() + "deopt-stdout-trace.csv";
    // Each case must be refused before a run starts. Some refusals depend on two options together:
    // seed 4294967290 fits in 32 bits by itself, but ten runs need seeds up to 4294967299, past
    // the largest, 4294967295.
    struct Case {
        std::vector<std::string> arguments;
        std::string named;         // what the message must name
        std::string redirect = {};  // of standard output, in the shell's words
    } cases[] = {
        {{"5"}, "5"},
        {{"--bogus"}, "--bogus"},
        {{"--np", "2"}, "--np"},
        {{"--np", "many"}, "--np"},
        {{"--np", "3.5"}, "--np"},
        {{"--f", "0"}, "--f"},
        {{"--f", "-0.5"}, "--f"},
        {{"--f", "inf"}, "--f"},
        {{"--cr", "0"}, "--cr"},
        {{"--cr", "1"}, "--cr"},
        {{"--cr", "nan"}, "--cr"},
        {{"--dim", "0"}, "--dim"},
        {{"--problem", "branin", "--dim", "3"}, "--dim"},
        {{"--runs", "0"}, "--runs"},
        {{"--max-generations", "0"}, "--max-generations"},
        {{"--seed", "-1"}, "--seed"},
        {{"--seed", "4294967296"}, "--seed"},
        {{"--seed", "4294967290", "--runs", "10"}, "--seed"},
        {{"--tolerance", "0"}, "--tolerance"},
        {{"--polish-moves", "0"}, "--polish-moves"},
        {{"--max-evaluations", "-1"}, "--max-evaluations"},
        {{"--max-evaluations", "1e4"}, "--max-evaluations"},
        {{"--target-gap", "-0.5"}, "--target-gap"},
        {{"--target-gap", "inf"}, "--target-gap"},
        {{"--target-gap", "small"}, "--target-gap"},
        {{"--seed", "0x10"}, "--seed"},
        // A start point of the problem's box at its dimension, for one problem.
        {{"--problem", "branin", "--x0", "1"}, "--x0: 1 is refused; accepted: 2 finite coordinates separated by "
                                               "commas, within the box of branin, [-5, 10] x [0, 15]"},
        {{"--problem", "branin", "--x0", "1,2,3"}, "--x0: 1 2 3 is refused"},
        {{"--problem", "branin", "--x0", "11,0"}, "--x0: 11 0 is refused"},
        {{"--dim", "2", "--x0", "1,nan"}, "--x0: 1 nan is refused; accepted: 2 finite coordinates separated by "
                                          "commas, within the box of styblinski-tang, [-5, 5]^2"},
        {{"--problem", "branin", "--x0", "1,,2"}, "--x0"},
        {{"--problem", "branin", "--x0", "one,two"}, "--x0"},
        {{"--suite", "--x0", "1,2"}, "--x0"},
        {{"bbob", "--x0", "1,2"}, "--x0"},
        {{"--runs", "3.0"}, "--runs"},
        {{"--runs", "1e1"}, "--runs: 1e1 is not a decimal integer"},
        {{"--jobs", "1e3"}, "--jobs: 1e3 is not a decimal integer"},
        {{"--problem", "rastrign"}, "rastrign"},
        {{"--polish", "newton"}, "--polish"},
        {{"--format", "xml"}, "--format"},
        {{"--jobs", "0"}, "--jobs"},
        {{"--suite", "--problems", "branin,nope"}, "nope"},
        {{"--suite", "--dim", "3"}, "--dim"},
        {{"merge"}, "files"},
        {{"--np", "10", "merge", DEOPT_EXPECTED_OUTPUT}, "merge"},
        {{"--trace", ""}, "--trace: an empty name"},
        // The trace would open as descriptor 1, and the report go into it.
        {{"--runs", "1", "--trace", trace}, "standard output is closed", ">&-"},
        {{"--runs", "1", "--trace", trace}, "is standard output too", "> " + shellQuoted(trace)},
        // Two kinds of rows mixed in one file, however it is named.
        {{"--runs", "1", "--trace", trace, "--history", testing::TempDir() + "./deopt-stdout-trace.csv"},
         "is the --trace file too"},
        // Control bytes in a value are shown escaped, on the one line.
        {{"--label", "a\nb", "--ioh", testing::TempDir() + "deopt-label"}, "--label: 'a\\x0ab' is refused"},
        {{"--np", "3\n"}, "--np: 3\\x0a is not a decimal integer"},
        {{"--np", "\x1b[2J"}, "--np: \\x1b[2J"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.arguments)
            shown += a + " ";
        SCOPED_TRACE(shown);
        // A trace left by an earlier case would be mistaken for a fresh write. After the removal,
        // empty text covers both no file and the empty one that the shell's redirection creates.
        remove(trace.c_str());
        // Run by a shell, since closing or redirecting standard output has to happen before the
        // program starts.
        const Finished deopt = runShell(deoptCommand(c.arguments) + " " + c.redirect);
        EXPECT_EQ(deopt.status, 2);
        EXPECT_EQ(fileText(trace), "");
        EXPECT_EQ(deopt.out, "");
        // A message of one line also proves the escaping: a raw line feed from the --label or --np
        // value would split it in two.
        ASSERT_EQ(linesOf(deopt.err).size(), 1u) << deopt.err;
        EXPECT_EQ(deopt.err.rfind("deopt: ", 0), 0u) << deopt.err;
        EXPECT_NE(deopt.err.find(c.named), std::string::npos) << deopt.err;
    }
}

// A refused output leaves the others as they were: every one is checked
// before any is opened, and opening truncates.
TEST(CommandLine, ARefusedOutputTruncatesNoOtherFile)
{
    const std::string keep = testing::TempDir() + "deopt-keep.csv";
    // A plain file cannot have anything below it, so names under blocker cannot be created.
    const std::string blocker = testing::TempDir() + "deopt-a-file";
    std::ofstream(blocker) << "x";
    // Each row pairs an output that could be opened, first, with one that cannot: a device or a
    // file where a folder is needed, or a folder where a file is. Opening in the order given would
    // empty keep before the second was refused.
    const std::vector<std::vector<std::string>> cases = {
        {"--trace", keep, "--ioh", "/dev/full"},
        {"--history", keep, "--ioh", blocker + "/below"},
        {"--trace", keep, "--history", blocker + "/below.csv"},
        {"--history", keep, "--trace", testing::TempDir()},
    };
    for (const std::vector<std::string>& outputs : cases) {
        SCOPED_TRACE(outputs[2] + " " + outputs[3]);
        std::ofstream(keep) << "kept\n";
        std::vector<std::string> arguments = {"--problem", "branin", "--runs", "1"};
        arguments.insert(arguments.end(), outputs.begin(), outputs.end());
        const Finished deopt = runInProcess(arguments);
        EXPECT_EQ(deopt.status, 2);
        EXPECT_EQ(linesOf(deopt.err).size(), 1u) << deopt.err;
        EXPECT_NE(deopt.err.find(outputs[2]), std::string::npos) << deopt.err;
        EXPECT_EQ(fileText(keep), "kept\n");
    }
}

// The program and minimise give the same answer for each value of a method
// setting: the program's parser, in-process, and Options::validate of the
// same settings as the program reads them.
TEST(CommandLine, RefusesWhatMinimiseRefusesForEachMethodSetting)
{
    const struct {
        std::vector<std::string> arguments;  // the setting, then any it needs
        bool refused;                        // by the program
        bool narrower = false;               // and accepted by minimise: the program's rule is narrower
    } cases[] = {
        {{"--np", "2"}, true},
        {{"--np", "3"}, false},
        {{"--f", "0"}, true},
        {{"--f", "inf"}, true},
        {{"--cr", "1"}, true},
        {{"--cr", "0.5"}, false},
        {{"--max-generations", "0"}, true},
        {{"--max-evaluations", "-1"}, true},
        {{"--polish-moves", "-1"}, true},
        {{"--polish-moves", "0"}, true},  // a polish at a cone's tip would not end
        {{"--spread", "0"}, true},
        {{"--spread", "nan"}, true},
        {{"--polish-tolerance", "-1"}, true},
        {{"--restarts", "-2"}, true},
        {{"--restarts", "-1"}, true},  // without a target or a budget it would never end
        {{"--restarts", "-1", "--max-evaluations", "1000"}, false},
        {{"--restarts", "-1", "--target-gap", "0"}, false},
        {{"--updating", "deferred"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments[1]);
        CommandLine command;
        std::ostringstream out, err;
        const std::optional<int> status = parseInProcess(c.arguments, command, out, err);
        EXPECT_EQ(status, c.refused ? std::optional<int>(2) : std::nullopt);
        EXPECT_EQ(out.str(), "");
        // One line naming the option, or nothing.
        EXPECT_EQ(err.str().rfind("deopt: " + c.arguments.front() + ": " + c.arguments[1] + " is refused", 0),
                  c.refused ? 0 : std::string::npos)
            << err.str();

        // The second opinion: the same values go through the setting table's own readers into
        // fresh settings, without parseInProcess, so that validate gives its verdict independently
        // of the program's.
        ExperimentSettings settings;
        for (size_t i = 0; i + 1 < c.arguments.size(); i += 2) {
            for (const Setting& setting : settingTable()) {
                if (c.arguments[i] == setting.option)
                    setting.read(settings, c.arguments[i + 1]);
            }
        }
        Options options = settings;
        // validate is given Options, where the goal is a target value and not a gap. Without this
        // step --restarts -1 --target-gap 0 would look like endless restarts with nothing to stop
        // them and be refused, though the program accepts it.
        if (settings.targetGap)
            options.target = *settings.targetGap;  // a run's target, given by the gap
        bool refused = false;
        try {
            options.validate();
        } catch (const std::invalid_argument&) {
            refused = true;
        }
        EXPECT_EQ(refused, c.refused && !c.narrower);
    }
}

}  // namespace
