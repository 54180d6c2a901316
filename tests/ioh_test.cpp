// The IOHprofiler folder the program writes, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program.h"

namespace {

const std::string kInfo = "IOHprofiler_f3_i1.info";
const std::string kData = "data_f3/IOHprofiler_f3_DIM2_i1.dat";
const std::string kRunHeader = "\"function evaluation\" \"best-so-far f(x)\"\n";

// A fresh folder under the test's temporary directory.
std::string freshFolder(const std::string& name)
{
    const std::string dir = testing::TempDir() + name;
    std::filesystem::remove_all(dir);
    return dir;
}

// The pinned files were checked line by line against the format: the info
// file's three lines, and each run's block of improvements ending at its 367th
// and last evaluation, which improved nothing.
TEST(Ioh, TwoRunsOfBraninWriteThePinnedInfoAndDataFiles)
{
    const std::string dir = freshFolder("deopt-ioh-branin");
    const Finished deopt = runDeopt({"--problem", "branin", "--runs", "2", "--ioh", dir});
    ASSERT_EQ(deopt.status, 0) << deopt.err;
    for (const std::string& file : {kInfo, kData}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(fileText(dir + "/" + file), fileText(std::string(DEOPT_IOH_DATA) + "/" + file));
    }
}

TEST(Ioh, ASuiteWritesAFilePairPerProblemUnderItsLabel)
{
    const std::string dir = freshFolder("deopt-ioh-suite");
    const Finished deopt = runDeopt({"--suite", "--problems", "hartman3,branin", "--runs", "1", "--ioh", dir,
                                     "--label", "mine-1.0"});
    ASSERT_EQ(deopt.status, 0) << deopt.err;
    // Branin's run from seed 1 is the pinned file's first.
    const std::string pinned = fileText(std::string(DEOPT_IOH_DATA) + "/" + kData);
    EXPECT_EQ(fileText(dir + "/" + kData), pinned.substr(0, pinned.find(kRunHeader, 1)));
    const std::vector<std::string> info = linesOf(fileText(dir + "/IOHprofiler_f6_i1.info"));
    ASSERT_EQ(info.size(), 3u);
    EXPECT_EQ(info[0].rfind("suite = 'deopt', funcId = 6, DIM = 3, algId = 'mine-1.0', maximization = F, np = 30,", 0),
              0u) << info[0];
    EXPECT_EQ(info[1], "%");
    EXPECT_EQ(info[2].rfind("data_f6/IOHprofiler_f6_DIM3_i1.dat, 1:", 0), 0u) << info[2];
    EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/data_f6/IOHprofiler_f6_DIM3_i1.dat"));
}

TEST(Ioh, AFolderThatCannotBeWrittenRunsNothing)
{
    const std::string file = testing::TempDir() + "deopt-ioh-not-a-folder";
    std::ofstream(file) << "x";
    for (const std::string& dir : {file, file + "/below"}) {
        SCOPED_TRACE(dir);
        const Finished deopt = runDeopt({"--problem", "branin", "--runs", "2", "--ioh", dir});
        EXPECT_EQ(deopt.status, 2);
        EXPECT_EQ(deopt.out, "");
        EXPECT_EQ(linesOf(deopt.err).size(), 1u) << deopt.err;
        EXPECT_NE(deopt.err.find("--ioh"), std::string::npos) << deopt.err;
    }
}

}  // namespace
