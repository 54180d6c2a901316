// The IOHprofiler folder the program writes, byte for byte; shards' folders
// merged; the reader that merge uses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "experiment.h"
#include "ioh.h"
#include "program.h"

using namespace deopt;
using namespace deopt::tool;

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
// file's three lines (the problem's name as funcName, the seeds as the comment), and each run's block of improvements ending at its 367th
// and last evaluation, which improved nothing.
TEST(Ioh, TwoRunsOfBraninWriteThePinnedInfoAndDataFiles)
{
    const std::string dir = freshFolder("deopt-ioh-branin");
    const Finished deopt = runInProcess({"--problem", "branin", "--runs", "2", "--reference", "--ioh", dir});
    ASSERT_EQ(deopt.status, 0) << deopt.err;
    for (const std::string& file : {kInfo, kData}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(fileText(dir + "/" + file), fileText(std::string(DEOPT_IOH_DATA) + "/" + file));
    }
}

TEST(Ioh, ASuiteWritesAFilePairPerProblemUnderItsLabel)
{
    const std::string dir = freshFolder("deopt-ioh-suite");
    const Finished deopt = runInProcess({"--suite", "--problems", "hartman3,branin", "--runs", "1", "--reference", "--ioh", dir,
                                     "--label", "mine-1.0"});
    ASSERT_EQ(deopt.status, 0) << deopt.err;
    // Branin's run from seed 1 is the pinned file's first.
    const std::string pinned = fileText(std::string(DEOPT_IOH_DATA) + "/" + kData);
    EXPECT_EQ(fileText(dir + "/" + kData), pinned.substr(0, pinned.find(kRunHeader, 1)));
    const std::vector<std::string> info = linesOf(fileText(dir + "/IOHprofiler_f6_i1.info"));
    ASSERT_EQ(info.size(), 3u);
    EXPECT_EQ(info[0].rfind("suite = 'deopt', funcId = 6, funcName = 'hartman3', DIM = 3, algId = 'mine-1.0', "
                            "maximization = F, np = 30,", 0),
              0u) << info[0];
    EXPECT_EQ(info[1], "% seeds 1");
    EXPECT_EQ(info[2].rfind("data_f6/IOHprofiler_f6_DIM3_i1.dat, 1:", 0), 0u) << info[2];
    EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/data_f6/IOHprofiler_f6_DIM3_i1.dat"));
}

TEST(Ioh, AFolderThatCannotBeWrittenRunsNothing)
{
    const std::string file = testing::TempDir() + "deopt-ioh-not-a-folder";
    std::ofstream(file) << "x";
    for (const std::string& dir : {file, file + "/below", std::string("/dev/full")}) {
        SCOPED_TRACE(dir);
        const Finished deopt = runInProcess({"--problem", "branin", "--runs", "2", "--ioh", dir});
        EXPECT_EQ(deopt.status, 2);
        EXPECT_EQ(deopt.out, "");
        EXPECT_EQ(linesOf(deopt.err).size(), 1u) << deopt.err;
        EXPECT_NE(deopt.err.find("--ioh"), std::string::npos) << deopt.err;
    }
}

// Every file under `dir`, by its path there, with its bytes.
std::map<std::string, std::string> folderFiles(const std::string& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), dir).string()] = fileText(entry.path().string());
    }
    return files;
}

ExperimentSettings problemSettings(const std::string& problem, int dimension)
{
    ExperimentSettings s = referenceSettings();
    s.problem = problem;
    s.dimension = dimension;
    return resolveDefaults(s);
}

// Writes into `dir` the runs of `seeds` of each problem, as a run of the tool does.
void writeRuns(const std::string& dir, const std::vector<ExperimentSettings>& problems,
               const std::vector<unsigned>& seeds, const std::string& label = "deopt-np10n-f0.8-cr0.9")
{
    IohWriter writer(dir, label, problems);
    for (const ExperimentSettings& s : problems) {
        for (unsigned seed : seeds)
            writer.add(s, runOnce(s, seed));
    }
    ASSERT_TRUE(writer.finish(std::cerr));
}

const std::vector<ExperimentSettings> kTwoProblems = {problemSettings("branin", 2), problemSettings("hartman3", 3)};

TEST(Ioh, ShardsMergeIntoTheFolderOfOneRunOverAllTheirSeeds)
{
    const std::string whole = freshFolder("ioh-whole"), merged = freshFolder("ioh-merged");
    // Seed 0 among them: a seed like any other, which the reader once refused.
    writeRuns(whole, kTwoProblems, {0, 1, 2, 3, 4, 9});
    std::vector<std::string> shards;
    for (const std::vector<unsigned>& seeds : {std::vector<unsigned>{9}, {3, 4}, {0, 1, 2}}) {
        shards.push_back(freshFolder("ioh-shard-" + std::to_string(seeds.front())));
        writeRuns(shards.back(), kTwoProblems, seeds);
    }
    ASSERT_TRUE(mergeIohFolders(merged, shards, std::cerr));
    const std::map<std::string, std::string> files = folderFiles(whole);
    EXPECT_EQ(files.size(), 4u);
    EXPECT_EQ(folderFiles(merged), files);
    EXPECT_NE(files.at("IOHprofiler_f3_i1.info").find("\n% seeds 0-4, 9\n"), std::string::npos);
}

TEST(Ioh, AFolderTakesAProblemAtADimensionOnceAndKeepsTheBlocksOfOthers)
{
    const std::string dir = freshFolder("ioh-dimensions");
    writeRuns(dir, {problemSettings("rastrigin", 2)}, {1});
    const std::map<std::string, std::string> before = folderFiles(dir);
    // A shard of the same problem and dimension, alone or among others: refused, nothing made.
    for (const std::vector<ExperimentSettings>& problems :
         {std::vector<ExperimentSettings>{problemSettings("rastrigin", 2)},
          {problemSettings("branin", 2), problemSettings("rastrigin", 2)}}) {
        EXPECT_THROW(IohWriter::check(dir, problems), std::invalid_argument);
        EXPECT_THROW(IohWriter(dir, "x", problems), std::invalid_argument);
        EXPECT_EQ(folderFiles(dir), before);
    }
    writeRuns(dir, {problemSettings("rastrigin", 3)}, {1});
    const std::vector<std::string> info = linesOf(fileText(dir + "/IOHprofiler_f13_i1.info"));
    ASSERT_EQ(info.size(), 6u);
    EXPECT_EQ(info[2].rfind("data_f13/IOHprofiler_f13_DIM2_i1.dat, 1:", 0), 0u) << info[2];
    EXPECT_EQ(info[5].rfind("data_f13/IOHprofiler_f13_DIM3_i1.dat, 1:", 0), 0u) << info[5];
    // Read back, each block with its own runs.
    const std::vector<IohBlock> blocks = readIohFolder(dir);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].settings.dimension + blocks[1].settings.dimension, 5);
}

TEST(Ioh, TheDefaultLabelFollowsTheSettingsGivenAlone)
{
    ExperimentSettings given;  // NP by the rule of 10 per variable
    given.problem = "branin";
    given.dimension = 2;
    EXPECT_EQ(defaultLabel(given), "deopt-np10n-f0.8-cr0.9");
    given.np = 20;
    given.f = 0.1 + 0.2;
    EXPECT_EQ(defaultLabel(given), "deopt-np20-f0.30000000000000004-cr0.9");
}

// `path`'s text with its first `from` replaced by `to`.
void edit(const std::string& path, const std::string& from, const std::string& to)
{
    std::string text = fileText(path);
    ASSERT_NE(text.find(from), std::string::npos) << from;
    std::ofstream(path, std::ios::binary) << text.replace(text.find(from), from.size(), to);
}

TEST(Ioh, MergeReadsOnlyWhatDeoptWritesAndRefusesOverlapsNamingTheFile)
{
    const std::string info = "/IOHprofiler_f3_i1.info", data = "/data_f3/IOHprofiler_f3_DIM2_i1.dat";
    struct Case {
        std::string what;
        std::string file;       // edited: from -> to
        std::string from, to;
        std::string named;      // what the message must hold
    } cases[] = {
        {"overlapping seeds", "", "", "", "seed 2 of branin in 2 variables appears more than once"},
        {"other settings", info, "f = 0.8,", "f = 0.7,", "the settings differ from those of"},
        {"other label", info, "algId = 'deopt-np10n-f0.8-cr0.9'", "algId = 'other'", "the algorithm is 'other'"},
        {"bad setting", info, "cr = 0.9,", "cr = 2,", "IOHprofiler_f3_i1.info:1: cr: 2 is refused"},
        {"edited comment", info, "% seeds 3-4", "% seeds 3-5", "IOHprofiler_f3_i1.info:2:"},
        {"edited run entry", info, "1:", "1:9", "IOHprofiler_f3_i1.info:3: the runs are not those of"},
        {"edited data line", data, "\n1 ", "\n01 ", "IOHprofiler_f3_i1.info:3: the data file"},
        {"cut data file", data, "\"\n", "\"", "IOHprofiler_f3_DIM2_i1.dat:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string low = freshFolder("ioh-low"), high = freshFolder("ioh-high"), out = freshFolder("ioh-out");
        writeRuns(low, {problemSettings("branin", 2)}, {1, 2});
        writeRuns(high, {problemSettings("branin", 2)}, {c.file.empty() ? 2u : 3u, 4u});
        if (!c.file.empty())
            edit(high + c.file, c.from, c.to);
        try {
            mergeIohFolders(out, {low, high}, std::cerr);
            ADD_FAILURE() << "merged";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
        }
        EXPECT_FALSE(std::filesystem::exists(out + "/IOHprofiler_f3_i1.info"));
    }
}

// Shards given one folder: the second is refused before it runs; each its own
// folder, then merged by the command.
TEST(Ioh, ShardsInOneFolderAreRefusedAndTheirOwnFoldersMerge)
{
    const std::string shared = freshFolder("ioh-shared"), a = freshFolder("ioh-a"), b = freshFolder("ioh-b"),
                      whole = freshFolder("ioh-whole-run"), merged = freshFolder("ioh-merged-run");
    const auto run = [](const std::string& seed, const std::string& dir, const std::string& runs = "2") {
        return runInProcess({"--problem", "branin", "--runs", runs, "--seed", seed, "--format", "csv", "--ioh", dir});
    };
    ASSERT_EQ(run("1", shared).status, 0);
    const Finished second = run("3", shared);
    EXPECT_EQ(second.status, 2);
    EXPECT_EQ(second.out, "");
    EXPECT_NE(second.err.find("already holds data of branin in 2 variables"), std::string::npos) << second.err;

    ASSERT_EQ(run("3", b).status + run("1", a).status, 0);
    const Finished merge = runInProcess({"merge", "--ioh", merged, b, a});
    ASSERT_EQ(merge.status, 0) << merge.err;
    EXPECT_EQ(merge.out, "");
    ASSERT_EQ(run("1", whole, "4").status, 0);
    EXPECT_EQ(folderFiles(merged), folderFiles(whole));
}

}  // namespace
