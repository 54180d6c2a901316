#include <gtest/gtest.h>

#include <climits>
#include <regex>
#include <string>
#include <vector>

#include "deopt/detail/statistics.h"
#include "test_support.h"

using namespace deopt;

namespace {

// A run record: the best value reached and the number of evaluations made.
struct Run {
    double best;
    int calls;
};

// The report for the given runs, each recorded through a problem that was
// evaluated `calls` times and reached `best` on the last evaluation.
std::vector<std::string> reportOf(const std::vector<Run>& runs)
{
    Statistics statistics;
    for (const Run& run : runs) {
        FirstCoordinateProblem problem(1);
        Vector high{9.0}, best{run.best};
        for (int i = 1; i < run.calls; ++i)
            problem.statFunmin(high);
        problem.statFunmin(best);
        statistics.addProblem(&problem);
    }
    return printedLines([&] { statistics.printStatistics(); });
}

TEST(StatisticsReport, RunsWithinTheToleranceOfTheMinimumCountAsFound)
{
    const double v = -3.25;
    EXPECT_EQ(reportOf({{v, 100}, {v - 5e-7, 300}}), (std::vector<std::string>{
        "Executions:    2",
        "===================",
        "RUN:    1 BEST VALUE:                -3.25 FUNCTION CALLS:  100",
        "RUN:    2 BEST VALUE:           -3.2500005 FUNCTION CALLS:  300",
        "Average Function calls:               200.00",
        "Minimum Function Value:           -3.2500005",
        "Percent Minimum  Found:               100.00%",
    }));
}

TEST(StatisticsReport, RunsFurtherFromTheMinimumDoNotCount)
{
    EXPECT_EQ(reportOf({{-10.0, 7}, {-9.0, 12345}, {-9.999998, 3}}), (std::vector<std::string>{
        "Executions:    3",
        "===================",
        "RUN:    1 BEST VALUE:                  -10 FUNCTION CALLS:    7",
        "RUN:    2 BEST VALUE:                   -9 FUNCTION CALLS: 12345",
        "RUN:    3 BEST VALUE:            -9.999998 FUNCTION CALLS:    3",
        "Average Function calls:              4118.33",
        "Minimum Function Value:                  -10",
        "Percent Minimum  Found:                33.33%",
    }));
}

TEST(StatisticsReport, AverageOfCountsWhoseSumExceedsAnInt)
{
    struct Case {
        int runs;
        int calls;
        const char* averageLine;
    } cases[] = {
        {30, 72000000, "Average Function calls:          72000000.00"},
        {2, INT_MAX, "Average Function calls:        2147483647.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.averageLine);
        Statistics statistics;
        for (int r = 0; r < c.runs; ++r)
            statistics.addRun(-1.0, c.calls);
        const std::vector<std::string> lines = printedLines([&] { statistics.printStatistics(); });
        ASSERT_EQ(lines.size(), 2u + c.runs + 3);
        EXPECT_EQ(lines[2 + c.runs], c.averageLine);
    }
}

TEST(StatisticsReport, NoRunsPrintsTheHeaderNaNFiguresAndTheSentinel)
{
    const std::vector<std::string> lines = reportOf({});
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Executions:    0");
    EXPECT_EQ(lines[1], "===================");
    // 0/0 is rendered by the C library: "nan" or "-nan", right-aligned in 20.
    EXPECT_TRUE(std::regex_match(lines[2], std::regex("Average Function calls: +-?nan")));
    EXPECT_EQ(lines[2].size(), std::string("Average Function calls: ").size() + 20);
    EXPECT_EQ(lines[3], "Minimum Function Value:               1e+100");
    EXPECT_TRUE(std::regex_match(lines[4], std::regex("Percent Minimum  Found: +-?nan%")));
}

}  // namespace
