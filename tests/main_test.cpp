/*
 * Checks the two built-in test problems, the shell quoting helper and the deopt program itself.
 * The problem tests compare box, values and gradients with worked numbers, then hold each gradient
 * against central differences at sampled points. The remaining tests work from outside: a command
 * goes through the shell and comes back as a Finished, whose status, out and err are compared with
 * what a user would see. The default experiment is read twice, once by its structure and once byte
 * for byte against a recording.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "program.h"
#include "test_support.h"
#include "deopt/detail/testproblems.h"

using namespace deopt;

namespace {

TEST(TestProblems, Test2nHasItsBoxAndKnownValuesAtTheOrigin)
{
    Test2nProblem problem(7);
    EXPECT_EQ(problem.getDimension(), 7);
    EXPECT_EQ(problem.getLeftMargin(), Vector(7, -5.0));
    EXPECT_EQ(problem.getRightMargin(), Vector(7, 5.0));
    Vector origin(7, 0.0);
    EXPECT_EQ(problem.funmin(origin), 0.0);
    EXPECT_EQ(problem.gradient(origin), Vector(7, 2.5));
    EXPECT_EQ(problem.getFunctionCalls(), 0);  // funmin and gradient are not counted
}

TEST(TestProblems, Test2nReadsItsOwnDimensionAndReachesTheKnownMinimum)
{
    Test2nProblem problem(3);
    Vector minimum(3, kTest2nGlobalMinimum);
    EXPECT_NEAR(problem.funmin(minimum), 3 * -39.16616570377142, 1e-10);
    Vector longer{1.0, 1.0, 1.0, 100.0};  // the fourth coordinate is not read
    // Each coordinate of 1 gives 0.5 * (1 - 16 + 5) = -5, so the sum is -15. Reading the 100 as
    // well would swamp it.
    EXPECT_EQ(problem.funmin(longer), 3 * 0.5 * (1.0 - 16.0 + 5.0));

    Test2nProblem empty(0);
    Vector any{1.0, 2.0};
    EXPECT_EQ(empty.funmin(any), 0.0);
    EXPECT_TRUE(empty.gradient(any).empty());
}

TEST(TestProblems, RastriginHasItsBoxAndKnownValuesAtTheOrigin)
{
    RastriginProblem problem;
    EXPECT_EQ(problem.getDimension(), 2);
    Vector origin{0.0, 0.0};
    EXPECT_EQ(problem.funmin(origin), -2.0);
    EXPECT_EQ(problem.gradient(origin), (Vector{0.0, 0.0}));
    Vector corner{1.0, 1.0};
    EXPECT_TRUE(problem.isPointIn(corner));
}

// Central differences: the truncation error is O(h^2) times the third derivative,
// about 1e-10 here; rounding adds about eps * |f| / h.
double centralDifference(Problem& problem, Vector x, size_t i)
{
    const double h = 1e-5;
    Vector up = x, down = x;
    up[i] += h;
    down[i] -= h;
    return (problem.funmin(up) - problem.funmin(down)) / (2 * h);
}

void expectGradientMatchesDifferences(Problem& problem)
{
    // The fixed seed makes the twenty sampled points the same on each run, so a failure can be
    // repeated.
    seedDraws(11);
    for (int trial = 0; trial < 20; ++trial) {
        Vector x = problem.getSample();
        const Vector g = problem.gradient(x);
        ASSERT_EQ(g.size(), x.size());
        for (size_t i = 0; i < x.size(); ++i)
            EXPECT_NEAR(g[i], centralDifference(problem, x, i), 1e-5 * (1 + std::fabs(g[i])));
    }
}

TEST(TestProblems, Test2nGradientMatchesFiniteDifferences)
{
    Test2nProblem problem(7);
    expectGradientMatchesDifferences(problem);
}

TEST(TestProblems, RastriginGradientMatchesFiniteDifferences)
{
    RastriginProblem problem;
    expectGradientMatchesDifferences(problem);
}

TEST(ShellQuoting, TheShellReadsBackExactlyTheQuotedText)
{
    for (const char* text : {"build/deopt", "/tmp/my build/deopt", "it's", "a'b c\"d$e*", ""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(runShell("printf %s " + shellQuoted(text)).out, text);
    }
}

TEST(Experiment, PrintsThirtyRunsEachRestartingItsGenerationCountThenTheReport)
{
    const Finished deopt = runDeopt({});
    ASSERT_EQ(deopt.status, 0);
    const std::vector<std::string> lines = linesOf(deopt.out);

    const std::regex progress(R"(DE\. ITER= *(\d+) BESTVALUE= *-?[0-9.e+-]+)");
    const std::regex runLine(R"(RUN: +(\d+) BEST VALUE: +(-?[0-9.e+-]+) FUNCTION CALLS: +(\d+))");
    // An entry is the highest ITER seen in that run, which the evaluation bound below needs.
    std::vector<int> generations;  // per run, from the progress lines
    size_t i = 0;
    for (; i < lines.size(); ++i) {
        std::smatch m;
        if (!std::regex_match(lines[i], m, progress))
            break;
        // ITER going back to 1 is the only sign of a new run among the progress lines, so it opens
        // a new counter at 0.
        const int iter = std::stoi(m[1]);
        if (iter == 1)
            generations.push_back(0);
        // Guards back() below: output that did not start at ITER 1 would leave the vector empty.
        ASSERT_FALSE(generations.empty());
        EXPECT_EQ(iter, ++generations.back()) << "line " << i + 1;
    }
    EXPECT_EQ(generations.size(), 30u);

    // After the i progress lines come 2 heading lines, 30 run lines and 3 closing lines. The exact
    // total also catches stray output, and it keeps the indexing below in range.
    ASSERT_EQ(lines.size(), i + 2 + 30 + 3);
    EXPECT_EQ(lines[i], "Executions:   30");
    EXPECT_EQ(lines[i + 1], "===================");
    for (int r = 1; r <= 30; ++r) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i + 1 + r], m, runLine)) << lines[i + 1 + r];
        // With 10 generations, the bound below is 70 + 700 + 1 + 3 = 774 calls.
        EXPECT_EQ(std::stoi(m[1]), r);
        // Population, one trial per member and generation, the polish's start point,
        // then at least one polish move (f0, a trial, the move).
        EXPECT_GE(std::stoi(m[3]), 70 + 70 * generations[r - 1] + 1 + 3);
        // Every run reaches the global minimum, 7 x -39.16616570...
        EXPECT_NEAR(std::stod(m[2]), -274.1631599, 1e-7);
    }
}

TEST(Experiment, OutputMatchesTheRecordedRunByteForByte)
{
    const std::string expected = expectedOutput();
    // An unreadable or empty recording fails here with its path, rather than as a confusing
    // mismatch further down.
    ASSERT_FALSE(expected.empty()) << DEOPT_EXPECTED_OUTPUT;
    const Finished deopt = runDeopt({});
    EXPECT_EQ(deopt.status, 0);
    EXPECT_EQ(deopt.err, "");
    // Comparing inside EXPECT_TRUE keeps both whole outputs out of the failure message, which
    // offers a diff command instead.
    EXPECT_TRUE(deopt.out == expected)
        << "deopt no longer prints the recorded output; compare with: diff <(" << deoptCommand() << ") "
        << shellQuoted(DEOPT_EXPECTED_OUTPUT);
}

TEST(Experiment, FailedWriteIsReportedAndFailsTheProcess)
{
    // On Linux, /dev/full accepts the open and fails each write with "no space left", so the error
    // appears only when output is written or flushed.
    const Finished deopt = runShell(deoptCommand() + " >/dev/full");
    EXPECT_EQ(deopt.status, 1);
    EXPECT_EQ(deopt.err, "deopt: writing the results to standard output failed\n");
}

TEST(Experiment, APopulationThatCannotBeHeldFailsBeforeAnyRunStarts)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer ends the process on a failed operator new instead of throwing";
#endif
    // 2^31 - 1 members would need about 60 GB for their places alone; sampling
    // them first would take hours.
    const Finished deopt = runDeopt({"--np", "2147483647", "--runs", "1", "--format", "csv"});
    EXPECT_EQ(deopt.status, 1);
    EXPECT_EQ(deopt.err, "deopt: not enough memory for these settings (population size x variables)\n");
}

}  // namespace
