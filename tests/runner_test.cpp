#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "deopt/problemtable.h"
#include "runner.h"
#include "program.h"

using namespace deopt;

namespace {

TEST(Runner, TheReferenceExperimentPrintsTheSameBytesOnAnyNumberOfThreads)
{
    const std::string expected = expectedOutput();
    for (const char* jobs : {"1", "2", "8"}) {
        SCOPED_TRACE(jobs);
        const Finished deopt = runDeopt({"--jobs", jobs});
        EXPECT_EQ(deopt.status, 0);
        EXPECT_TRUE(deopt.out == expected) << "the output differs from " DEOPT_EXPECTED_OUTPUT;
    }
}

// The suite table without its wall-time column, the one figure that differs between two runs.
std::string withoutTimes(const std::string& table)
{
    return std::regex_replace(table, std::regex(" +[0-9.]+\n"), "\n");
}

TEST(Runner, ASuiteRunReportsEveryProblemTheSameOnAnyNumberOfThreads)
{
    const std::vector<std::string> suite = {"--suite", "--runs", "3", "--max-generations", "50"};
    std::vector<std::string> one = suite, two = suite, eight = suite;
    one.insert(one.end(), {"--jobs", "1"});
    two.insert(two.end(), {"--jobs", "2"});
    eight.insert(eight.end(), {"--jobs", "8"});
    const Finished single = runDeopt(one);
    ASSERT_EQ(single.status, 0) << single.err;
    const std::vector<std::string> lines = linesOf(single.out);
    // The settings line, the header, and a line per problem.
    constexpr size_t kHeadLines = 2;
    ASSERT_EQ(lines.size(), kHeadLines + problemTable().size());
    for (size_t i = 0; i < problemTable().size(); ++i)
        EXPECT_EQ(lines[i + kHeadLines].rfind(problemTable()[i].name + " ", 0), 0u) << lines[i + kHeadLines];
    EXPECT_EQ(withoutTimes(runDeopt(two).out), withoutTimes(single.out));
    EXPECT_EQ(withoutTimes(runDeopt(eight).out), withoutTimes(single.out));
}

TEST(Runner, RecordsArriveInSeedOrderAndAFailedRunStopsTheOthers)
{
    ExperimentSettings settings;
    settings.dimension = 2;
    settings.runs = 12;
    settings.firstSeed = 100;
    settings.maxGenerations = 20;
    std::vector<unsigned> seeds;
    runInSeedOrder(settings, 4, [&](RunRecord& r) { seeds.push_back(r.seed); });
    ASSERT_EQ(seeds.size(), 12u);
    for (unsigned i = 0; i < 12; ++i)
        EXPECT_EQ(seeds[i], 100 + i);

    // An exception thrown while emitting ends every worker and reaches the caller.
    int emitted = 0;
    EXPECT_THROW(runInSeedOrder(settings, 4,
                                [&](RunRecord& r) {
                                    ++emitted;
                                    if (r.seed == 103)
                                        throw std::runtime_error("full disk");
                                }),
                 std::runtime_error);
    EXPECT_EQ(emitted, 4);
}

TEST(Runner, RefusesSettingsOutOfRangeBeforeAnyRun)
{
    ExperimentSettings badF, lastSeedTooLarge, badDimension;
    badF.f = -0.5;
    lastSeedTooLarge.firstSeed = 4294967295u;
    lastSeedTooLarge.runs = 2;
    badDimension.problem = "branin";  // of 2 variables, not the default 7
    const struct {
        const ExperimentSettings& settings;
        int jobs;
        const char* named;
    } cases[] = {{badF, 1, "f: -0.5"}, {lastSeedTooLarge, 1, "first_seed"}, {badDimension, 1, "dimension: 7"},
                 {ExperimentSettings{}, 0, "jobs"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        int emitted = 0;
        try {
            runInSeedOrder(c.settings, c.jobs, [&](RunRecord&) { ++emitted; });
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& refused) {
            EXPECT_NE(std::string(refused.what()).find(c.named), std::string::npos) << refused.what();
        }
        EXPECT_EQ(emitted, 0);
    }
}

}  // namespace
