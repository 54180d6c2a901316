// The writers and the records reader in-process: records made here, written
// to a string and, for csv, read back from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "deopt/detail/statistics.h"
#include "records.h"
#include "results.h"
#include "targets.h"

using namespace deopt;
using namespace deopt::tool;

namespace {

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Settings that differ from the reference's in every setting a row holds.
ExperimentSettings unusualSettings()
{
    ExperimentSettings s = referenceSettings();
    s.problem = "hartman3";
    s.dimension = 3;
    s.runs = 7;
    s.firstSeed = 4000000000u;
    s.np = 12;
    s.f = 0.1 + 0.2;  // 0.30000000000000004: needs all 17 digits
    s.cr = 0.25;
    s.maxGenerations = 77;
    s.polish = Polish::Fibonacci;
    s.polishMoves = 5;
    s.tolerance = 1e-3;
    s.maxEvaluations = 123456789012LL;
    s.targetGap = 0.125;
    return s;
}

// The same with the settings that files gained later (methodWhenSet) set too.
ExperimentSettings everySettingSet()
{
    ExperimentSettings s = unusualSettings();
    s.spread = 1e-300;
    s.polishTolerance = 0.5;
    s.restarts = 2;
    s.ipop = true;
    s.updating = Updating::Deferred;
    s.spreadRelative = 1e-6;
    s.polishToleranceRelative = 1e-3;
    s.polishMaxEvaluations = 500;
    s.maxCalls = 999;
    s.lbfgsbMemory = 5;
    s.lbfgsbFactr = 1e12;
    s.lbfgsbPgtol = 1e-8;
    s.method = Method::Lshade;
    s.historySize = 8;
    s.pBest = 0.2;
    s.archiveRate = 1.5;
    s.x0 = {0.1 + 0.2, 1e-310, 1.0};  // hartman3's box is [0, 1]^3: 17 digits, a subnormal, an edge
    return s;
}

// Records with each stop reason, and the figures that are hard to write back:
// a subnormal value, a run that met no value (so has no point), the largest
// count. Success and hitting times are as a run of unusualSettings() has them.
std::vector<RunRecord> unusualRecords()
{
    const StopReason stops[] = {StopReason::Converged,     StopReason::GenerationLimit, StopReason::EvaluationBudget,
                                StopReason::TargetReached, StopReason::ObserverStop,    StopReason::CannotEvolve,
                                StopReason::CounterFull};
    std::vector<RunRecord> records;
    unsigned seed = 4000000000u;
    for (StopReason stop : stops) {
        RunRecord r;
        r.seed = seed++;
        r.bestValue = -3.8627821478207558 + r.seed % 7 * 1e-9;
        r.bestPoint = {0.11461434286331516, 0.55564885046516565, 0.85254695899665811};
        r.evaluations = 600 + r.seed % 7;
        r.generations = 20 + r.seed % 7;
        r.moves = r.seed % 7;
        r.stop = stop;
        r.polishEnd = static_cast<PolishEnd>(r.seed % wordTable<PolishEnd>().size());
        r.seconds = 0.015625;  // exact in the six decimals that the csv keeps
        records.push_back(r);
    }
    records[1].bestValue = std::numeric_limits<double>::denorm_min();
    records[2].bestValue = kNoValue;
    records[2].bestPoint.clear();
    records[3].evaluations = kMostEvaluations;
    const ExperimentSettings settings = unusualSettings();
    const double minimum = knownMinimum(settings);
    for (RunRecord& r : records) {
        r.success = reachesMinimum(r.bestValue, minimum, settings.tolerance);
        // The high targets reached at the first evaluation, the others at one that differs by run.
        const std::vector<Improvement> history = {{1, 50.0}, {100 + r.seed % 7, r.bestValue}};
        r.hittingTimes = hittingTimes(r.bestValue == kNoValue ? std::vector<Improvement>{} : history,
                                      targetsOf(minimum, settings.tolerance));
    }
    return records;
}

std::string written(Format format, const ExperimentSettings& settings, const std::vector<RunRecord>& records)
{
    std::ostringstream out;
    const std::unique_ptr<RunWriter> writer = makeRunWriter(format, settings, out);
    for (const RunRecord& record : records)
        writer->add(record);
    writer->finish();
    return out.str();
}

TEST(Writers, CsvReadsBackAsTheSameRecordsAndSettings)
{
    const ExperimentSettings settings = everySettingSet();
    const std::vector<RunRecord> records = unusualRecords();
    std::istringstream in(written(Format::csv, settings, records));
    const CsvRecords back = readCsvRecords(in, "memory");

    EXPECT_TRUE(sameMethod(back.settings, settings));
    ASSERT_EQ(back.records.size(), records.size());
    // Every figure of the records, walked in the table that writes and reads them.
    const auto same = [](const Figure& figure, const RunRecord& a, const RunRecord& b) {
        return std::visit([&](auto member) { return a.*member == b.*member; }, figure.member);
    };
    for (const Figure& figure : recordFigures()) {
        if (figure.column == nullptr)
            continue;
        SCOPED_TRACE(figure.column);
        for (size_t i = 0; i < records.size(); ++i)
            EXPECT_TRUE(same(figure, back.records[i], records[i])) << "record " << i;
        // A figure that the reader left at its default would pass unless some record sets it.
        EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                                [&](const RunRecord& r) { return !same(figure, r, RunRecord()); }));
    }
}

TEST(Writers, CsvReadsBackNoTargetGapAsNone)
{
    ExperimentSettings settings = unusualSettings();
    settings.targetGap.reset();
    const std::string csv = written(Format::csv, settings, unusualRecords());
    EXPECT_NE(csv.find(",none\n"), std::string::npos);
    std::istringstream in(csv);
    EXPECT_FALSE(readCsvRecords(in, "memory").settings.targetGap.has_value());
}

// What the files of runs at the reference's settings held before the
// method's settings of methodWhenSet were added, byte for byte: those
// settings at the reference's values add no column and no key.
TEST(Writers, SettingsAddedLaterAreWrittenOnlyWhenSetOtherwise)
{
    const ExperimentSettings defaults = resolveDefaults(referenceSettings());
    const std::string csv = written(Format::csv, defaults, {});
    EXPECT_EQ(csv, "problem,dimension,seed,best_value,x1,x2,x3,x4,x5,x6,x7,evaluations,generations,moves,stop,"
                   "polish_end,success,wall_time_s,hitting_times,np,f,cr,max_generations,polish,polish_moves,tolerance,"
                   "max_evaluations,target_gap\n");
    const auto json = nlohmann::ordered_json::parse(written(Format::json, defaults, {}));
    std::string keys;
    for (const auto& item : json.at("settings").items())
        keys += item.key() + " ";
    EXPECT_EQ(keys, "problem dimension runs first_seed np f cr max_generations polish polish_moves tolerance "
                    "max_evaluations target_gap known_minimum seeds ");

    // One set otherwise: its column alone is added, and reads back; without
    // it the records read as its default.
    const ExperimentSettings usual = unusualSettings();
    const std::string usualRecords = written(Format::csv, usual, unusualRecords());
    const std::string usualHeader = usualRecords.substr(0, usualRecords.find('\n'));
    std::istringstream usualIn(usualRecords);
    EXPECT_TRUE(sameMethod(readCsvRecords(usualIn, "memory").settings, usual));
    for (const Setting* setting : settingsOf(SettingGroup::methodWhenSet)) {
        SCOPED_TRACE(setting->name);
        ExperimentSettings one = usual;
        setting->read(one, setting->text(everySettingSet()));
        const std::string records = written(Format::csv, one, unusualRecords());
        EXPECT_EQ(records.substr(0, records.find('\n')), usualHeader + "," + setting->column);
        std::istringstream in(records);
        EXPECT_TRUE(sameMethod(readCsvRecords(in, "memory").settings, one));
    }
}

// `line`'s field under `column` of `header` set to `value`.
std::string withField(const std::string& header, const std::string& line, const std::string& column,
                      const std::string& value)
{
    std::vector<std::string> names, fields;
    std::istringstream headerIn(header), lineIn(line);
    for (std::string name; std::getline(headerIn, name, ',');)
        names.push_back(name);
    for (std::string field; std::getline(lineIn, field, ',');)
        fields.push_back(field);
    fields.at(std::find(names.begin(), names.end(), column) - names.begin()) = value;
    std::string joined;
    for (const std::string& field : fields)
        joined += (joined.empty() ? "" : ",") + field;
    return joined;
}

TEST(Writers, TheReaderNamesTheLineAndWhatIsWrong)
{
    const std::string csv = written(Format::csv, unusualSettings(), unusualRecords());
    const std::string header = csv.substr(0, csv.find('\n') + 1);
    const std::string row = csv.substr(header.size(), csv.find('\n', header.size()) + 1 - header.size());
    // `row` with its first `from` replaced by `to`.
    const auto changed = [&row](const std::string& from, const std::string& to) {
        std::string text = row;
        return text.replace(text.find(from), from.size(), to);
    };
    // `row` with its field of `column` set to `value`.
    const auto with = [&](const std::string& column, const std::string& value) {
        return withField(header.substr(0, header.size() - 1), row.substr(0, row.size() - 1), column, value) + "\n";
    };
    // The first row's hitting times: the two targets above 50 at evaluation 1, the others at 103.
    const RunRecord first = unusualRecords().front();
    ASSERT_EQ(first.hittingTimes[1], 1);
    ASSERT_EQ(first.hittingTimes[2], 103);
    std::string times;
    for (long long time : first.hittingTimes)
        times += (times.empty() ? "" : " ") + std::to_string(time);
    ASSERT_NE(row.find("," + times + ","), std::string::npos) << row;
    const auto timesWith = [&times](const std::string& from, const std::string& to) {
        return std::string(times).replace(times.find(from), from.size(), to);
    };
    // A suite's record of hartman3 in 4 variables, which a suite runs in 3.
    ExperimentSettings wider = unusualSettings();
    wider.dimension = 4;
    const std::string suiteRow = recordRow(wider, first, 4, true);

    const struct {
        std::string text;
        std::string named;
    } cases[] = {
        {"", "memory:0: not a file of per-run records"},
        {"problem,seed\n", "memory:1: not a file of per-run records"},
        {header + row + changed(",converged,", ",tired,"), "memory:3: the stop is not one of converged, "},
        {header + with("polish_end", "rested"), "memory:2: the polish's end is not one of not_run, converged, "},
        {header + changed(",0.25,", ",1,"), "memory:2: cr: 1 is refused"},
        {header + changed(",fibonacci,", ",newton,"), "memory:2: polish: newton is refused"},
        {header + changed(",0.125\n", ",-1\n"), "memory:2: target_gap: -1 is refused"},
        {header + changed(",123456789012,", ",010x,"), "memory:2: max_evaluations: 010x is refused"},
        {header + changed("hartman3,3,", "hartman3,4,"), "memory:2: the dimension is 4"},
        {header + changed("hartman3,3,", "branin,3,"), "memory:2: dimension: 3 is refused; accepted: 2 for branin"},
        {header + changed(",0.015625,", ",0.015625,0,"), "memory:2: expected 24 columns, found 25"},
        {recordHeader(4, true) + "\n" + suiteRow + "\n", "memory:2: the dimension is 4, where a suite runs hartman3 in 3"},
        {header + with("evaluations", "3000000000"),
         "memory:2: the evaluation count is not a decimal integer in 0 .. 2147483647"},
        {header + with("hitting_times", timesWith(" 103", "")), "memory:2: the hitting times are not 52 space-separated"},
        {header + with("hitting_times", timesWith(" 103 ", " x ")), "memory:2: the hitting time is not a decimal integer"},
        {header + with("hitting_times", timesWith(" 103 ", " 700 ")),
         "memory:2: the hitting time is not a decimal integer in 1 .. 603"},
        // Hitting times that another best value would give: a target it reaches missed, or hit out of order.
        {header + with("hitting_times", timesWith(" 103 ", " - ")), "memory:2: hitting time 3 is -, but the best value"},
        {header + with("hitting_times", timesWith("1 1 ", "2 1 ")), "memory:2: hitting time 2 is 1, before hitting time 1 (2)"},
        {header + row + changed(",77,", ",78,"), "memory:3: its settings differ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        std::istringstream in(c.text);
        try {
            readCsvRecords(in, "memory");
            ADD_FAILURE() << "read";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()).rfind(c.named, 0), 0u) << error.what();
        }
    }
}

// What a run stopped before its first run finished leaves: the header alone,
// which holds no record; and summaries of no run, which say there is none.
TEST(Writers, NoRunIsAFileOfItsHeaderAloneAndASummaryWithoutFigures)
{
    const ExperimentSettings settings = unusualSettings();
    std::istringstream in(written(Format::csv, settings, {}));
    EXPECT_TRUE(readCsvRecords(in, "memory").records.empty());

    EXPECT_EQ(written(Format::text, settings, {}), "no run finished\n");
    const nlohmann::json document = nlohmann::json::parse(written(Format::json, settings, {}));
    EXPECT_TRUE(document.at("runs").empty());
    const nlohmann::json& summary = document.at("summary");
    EXPECT_EQ(summary.at("runs"), 0);
    for (const char* figure : {"evaluations_mean", "evaluations_sd", "success_rate", "best_value", "mean_gap"})
        EXPECT_TRUE(summary.at(figure).is_null()) << figure;
    ASSERT_EQ(summary.at("targets").size(), static_cast<size_t>(kTargets));
    EXPECT_TRUE(summary.at("targets")[0].at("art").is_null());
}

TEST(Writers, JsonHoldsTheSettingsOfTheTableTheRunsAndASummary)
{
    const ExperimentSettings settings = everySettingSet();
    const std::vector<RunRecord> records = unusualRecords();
    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(written(Format::json, settings, records));

    std::vector<std::string> keys;
    for (const auto& item : document.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"settings", "runs", "summary"}));

    const nlohmann::ordered_json& json = document.at("settings");
    for (const Setting& setting : settingTable())
        EXPECT_TRUE(json.contains(setting.key)) << setting.key;
    EXPECT_EQ(json.size(), settingTable().size() + 2);  // and the known minimum and the seeds
    EXPECT_EQ(json.at("seeds").dump(), "[[4000000000,4000000006]]");
    EXPECT_EQ(json.at("f").get<double>(), settings.f);
    // The settings that are words are written as their words, as in csv.
    EXPECT_EQ(json.at("polish"), "fibonacci");
    EXPECT_EQ(json.at("method"), "lshade");
    EXPECT_EQ(json.at("updating"), "deferred");
    EXPECT_EQ(json.at("max_evaluations").get<long long>(), settings.maxEvaluations);
    EXPECT_EQ(json.at("target_gap").get<double>(), 0.125);
    EXPECT_EQ(json.at("first_seed").get<unsigned>(), settings.firstSeed);

    const nlohmann::ordered_json& runs = document.at("runs");
    ASSERT_EQ(runs.size(), records.size());
    EXPECT_EQ(runs[0].at("stop"), "converged");
    EXPECT_EQ(runs[3].at("stop"), "target_reached");
    EXPECT_EQ(runs[3].at("evaluations").get<long long>(), kMostEvaluations);
    EXPECT_EQ(runs[1].at("best_value").get<double>(), std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(document.at("summary").at("runs").get<int>(), static_cast<int>(records.size()));
}

// The runs of a text report as records: each run's progress lines become its
// generation reports, and its RUN line its figures.
std::vector<RunRecord> recordsOf(const std::string& report)
{
    std::vector<RunRecord> records;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) {
        int generation = 0, run = 0;
        long long calls = 0;
        double value = 0.0;
        if (sscanf(line.c_str(), "DE. ITER=%d BESTVALUE=%lg", &generation, &value) == 2) {
            if (generation == 1)
                records.emplace_back();
            records.back().log.push_back({generation, value, value, value, 0});
        } else if (sscanf(line.c_str(), "RUN: %d BEST VALUE: %lg FUNCTION CALLS: %lld", &run, &value, &calls) == 3) {
            records.at(run - 1).bestValue = value;
            records.at(run - 1).evaluations = calls;
            records.at(run - 1).success = true;  // every run of the reference finds the minimum
        }
    }
    return records;
}

TEST(Writers, TextWriterPrintsTheReferenceOutputFromItsRecords)
{
    // The report shows its values to 10 digits, which read back as values that
    // print as the same 10 digits.
    const std::string expected = fileText(DEOPT_EXPECTED_OUTPUT);
    const std::vector<RunRecord> records = recordsOf(expected);
    ASSERT_EQ(records.size(), 30u);
    EXPECT_TRUE(written(Format::text, ExperimentSettings{}, records) == expected)
        << "the text writer's output differs from " DEOPT_EXPECTED_OUTPUT;
}

TEST(Writers, TraceHasAGenerationRowPerReportAndAPolishRowNamingTheSettings)
{
    ExperimentSettings settings = referenceSettings();
    settings.problem = "branin";
    settings.dimension = 2;
    settings.np = 20;
    RunRecord record;
    record.seed = 9;
    record.log = {{1, 1.5, 1.5, 40.25, 40}, {2, 0.5, 0.5, 30.0, 60}};
    record.generations = 2;
    record.evaluations = 75;
    record.bestValue = 0.3978873577297383;  // the known minimum: a gap of 0

    std::ostringstream out;
    TraceWriter trace(out, {settings});
    trace.add(settings, record);
    const std::string settingsColumns = "np,f,cr,max_generations,polish,polish_moves,tolerance,max_evaluations,target_gap";
    const std::string settingsValues = "20,0.8,0.9,1000,armijo,10000,1e-06,0,none";
    EXPECT_EQ(out.str(),
              "problem,dimension,seed,stage,generation,evaluations,best_value,worst_value,gap," + settingsColumns + "\n"
              "branin,2,9,evolution,1,40,1.5,40.25,1.1021126422702616," + settingsValues + "\n"
              "branin,2,9,evolution,2,60,0.5,30,0.10211264227026168," + settingsValues + "\n"
              "branin,2,9,polish,2,75,0.39788735772973832,,0," + settingsValues + "\n");
}

}  // namespace
