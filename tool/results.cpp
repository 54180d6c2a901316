#include "results.h"

#include <climits>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "numbers.h"
#include "records.h"

namespace deopt {

using Json = nlohmann::ordered_json;

namespace {

// The trace's columns between the problem's settings and the method's.
const char* const kTraceColumns = "seed,stage,generation,evaluations,best_value,worst_value,gap";


// The text report: progress lines as the runs come, then a line per run and
// the figures over all runs, in the very format of the method's own report.
class TextWriter final : public RunWriter {
public:
    explicit TextWriter(std::ostream& sink) : out(sink) {}
    void add(const RunRecord& record) override
    {
        for (const GenerationReport& report : record.log)
            out << progressLine(report.generation, report.bestValue);
        runs.push_back({record.bestValue, record.evaluations, record.success});
    }
    void finish() override
    {
        const int n = static_cast<int>(runs.size());
        out << formatted("Executions: %4d\n===================\n", n);
        // Thirty counts near the top of an int add up beyond it: the sum is 64-bit.
        long long evaluations = 0;
        int successes = 0;
        double lowest = n > 0 ? runs.front().bestValue : kNoValue;
        for (int r = 1; r <= n; ++r) {
            const Run& run = runs[r - 1];
            out << formatted("RUN: %4d BEST VALUE: %20.10lg FUNCTION CALLS: %4lld\n", r, run.bestValue,
                             run.evaluations);
            evaluations += run.evaluations;
            successes += run.success;
            if (run.bestValue < lowest)
                lowest = run.bestValue;
        }
        // With no run the average and the share are 0/0, a NaN.
        out << formatted("Average Function calls: %20.2lf\n", static_cast<double>(evaluations) / n);
        out << formatted("Minimum Function Value: %20.10lg\n", lowest);
        out << formatted("Percent Minimum  Found: %20.2lf%%\n", successes * 100.0 / n);
    }

private:
    struct Run {
        double bestValue;
        long long evaluations;
        bool success;
    };
    std::ostream& out;
    std::vector<Run> runs;  // what the report shows of each run, in seed order
};

class CsvWriter final : public RunWriter {
public:
    CsvWriter(const ExperimentSettings& s, std::ostream& sink)
        : settings(s), out(sink), problem(settingValues(s, SettingGroup::problem)),
          method(settingValues(s, SettingGroup::method))
    {
        out << recordHeader(settings.dimension) << "\n";
    }
    void add(const RunRecord& r) override
    {
        std::string row = problem + "," + std::to_string(r.seed) + "," + exact(r.bestValue);
        for (double x : r.bestPoint)
            row += "," + exact(x);
        // A run whose every value was "no value" has no point: its coordinates stay empty.
        for (size_t i = r.bestPoint.size(); i < static_cast<size_t>(settings.dimension); ++i)
            row += ",";
        row += "," + std::to_string(r.evaluations) + "," + std::to_string(r.generations) + "," +
               std::to_string(r.moves) + "," + tokenOf(r.stop) + "," + (r.success ? "true" : "false") + "," +
               formatted("%.6f", r.seconds) + "," + method + "\n";
        out << row;
    }
    void finish() override {}

private:
    ExperimentSettings settings;
    std::ostream& out;
    std::string problem;  // the problem's settings, as each row starts
    std::string method;   // the method's settings, as each row ends
};

// A setting's value in json: numbers as numbers, the polish by name, no target gap as null.
template <class T>
Json jsonOf(const T& value)
{
    return value;
}
Json jsonOf(Polish polish) { return polishName(polish); }
Json jsonOf(const std::optional<double>& value) { return value ? Json(*value) : Json(nullptr); }

Json settingsJson(const ExperimentSettings& s)
{
    Json settings = Json::object();
    for (const Setting& setting : settingTable())
        settings[setting.key] = std::visit([&s](auto field) { return jsonOf(s.*field); }, setting.member);
    settings["known_minimum"] = knownMinimum(s);
    return settings;
}

Json summaryJson(const Summary& s)
{
    return Json{{"runs", s.runs},
                {"evaluations_mean", s.evaluationsMean},
                {"evaluations_sd", s.evaluationsSd},
                {"success_rate", s.successRate},
                {"best_value", s.bestValue},
                {"mean_gap", s.meanGap}};
}

// The seeds of the records (in seed order) as ranges [first, last]: [[1, 30]]
// for a whole experiment, [[1, 2], [100, 101]] for a merge of two shards.
Json seedRanges(const std::vector<RunRecord>& records)
{
    Json ranges = Json::array();
    for (const RunRecord& r : records) {
        if (!ranges.empty() && ranges.back()[1].get<unsigned>() + 1ULL == r.seed)
            ranges.back()[1] = r.seed;
        else
            ranges.push_back({r.seed, r.seed});
    }
    return ranges;
}

class JsonWriter final : public RunWriter {
public:
    JsonWriter(const ExperimentSettings& s, std::ostream& sink) : settings(s), out(sink) {}
    void add(const RunRecord& record) override
    {
        // The document does not hold the generations.
        records.push_back(figuresOf(record));
    }
    void finish() override
    {
        Json runs = Json::array();
        for (const RunRecord& r : records) {
            runs.push_back({{"problem", settings.problem},
                            {"dimension", settings.dimension},
                            {"seed", r.seed},
                            {"best_value", r.bestValue},
                            {"best_point", r.bestPoint},
                            {"evaluations", r.evaluations},
                            {"generations", r.generations},
                            {"moves", r.moves},
                            {"stop", tokenOf(r.stop)},
                            {"success", r.success},
                            {"wall_time_s", r.seconds}});
        }
        // The seeds the document holds, which "runs" and "first_seed" do not
        // say after a merge of shards with a gap between them, or an interruption.
        Json settingsShown = settingsJson(settings);
        settingsShown["seeds"] = seedRanges(records);
        out << Json{{"settings", settingsShown},
                    {"runs", runs},
                    {"summary", summaryJson(summarize(records, knownMinimum(settings)))}}
                   .dump(2)
            << "\n";
    }

private:
    ExperimentSettings settings;
    std::ostream& out;
    std::vector<RunRecord> records;
};

// The suite table: a line per problem, columns lined up for reading.
class SuiteTextWriter final : public SuiteWriter {
public:
    explicit SuiteTextWriter(std::ostream& sink) : out(sink)
    {
        // Written out whole: printf would count the two bytes of "±" as two columns.
        out << "problem            n  runs success %   evaluations (mean ± sd)    mean gap  time (s)\n";
    }
    void add(const SuiteRow& row) override
    {
        const Summary& s = row.summary;
        // Each line as soon as its problem is done: a suite takes minutes.
        out << formatted("%-16s %3d %5d %9.2f %12.1f ± %-10.1f %11.3e %9.3f\n", row.problem.c_str(),
                         row.dimension, s.runs, 100 * s.successRate, s.evaluationsMean, s.evaluationsSd,
                         s.meanGap, row.seconds)
            << std::flush;
    }
    void finish() override {}

private:
    std::ostream& out;
};

class SuiteCsvWriter final : public SuiteWriter {
public:
    explicit SuiteCsvWriter(std::ostream& sink) : out(sink)
    {
        out << "problem,dimension,runs,success_rate,evaluations_mean,evaluations_sd,mean_gap,best_value,"
               "wall_time_s\n";
    }
    void add(const SuiteRow& row) override
    {
        const Summary& s = row.summary;
        out << row.problem << "," << row.dimension << "," << s.runs << "," << exact(s.successRate) << ","
            << exact(s.evaluationsMean) << "," << exact(s.evaluationsSd) << "," << exact(s.meanGap) << ","
            << exact(s.bestValue) << "," << formatted("%.6f", row.seconds) << "\n";
    }
    void finish() override {}

private:
    std::ostream& out;
};

class SuiteJsonWriter final : public SuiteWriter {
public:
    explicit SuiteJsonWriter(std::ostream& sink) : out(sink) {}
    void add(const SuiteRow& row) override
    {
        Json entry = summaryJson(row.summary);
        entry["settings"] = settingsJson(row.settings);
        entry["wall_time_s"] = row.seconds;
        problems.push_back(std::move(entry));
    }
    void finish() override { out << Json{{"problems", problems}}.dump(2) << "\n"; }

private:
    std::ostream& out;
    Json problems = Json::array();
};


}  // namespace

Summary summarize(const std::vector<RunRecord>& records, double minimum)
{
    Summary s;
    s.runs = static_cast<int>(records.size());
    if (records.empty())
        return s;
    double evaluations = 0.0, gaps = 0.0;
    int successes = 0;
    s.bestValue = records.front().bestValue;
    for (const RunRecord& r : records) {
        evaluations += r.evaluations;
        gaps += r.bestValue - minimum;
        successes += r.success;
        if (r.bestValue < s.bestValue)
            s.bestValue = r.bestValue;
    }
    s.evaluationsMean = evaluations / s.runs;
    s.meanGap = gaps / s.runs;
    s.successRate = static_cast<double>(successes) / s.runs;
    if (s.runs > 1) {
        double squares = 0.0;
        for (const RunRecord& r : records)
            squares += (r.evaluations - s.evaluationsMean) * (r.evaluations - s.evaluationsMean);
        s.evaluationsSd = std::sqrt(squares / (s.runs - 1));
    }
    return s;
}

std::unique_ptr<RunWriter> makeRunWriter(Format format, const ExperimentSettings& settings, std::ostream& out)
{
    switch (format) {
    case Format::csv:
        return std::make_unique<CsvWriter>(settings, out);
    case Format::json:
        return std::make_unique<JsonWriter>(settings, out);
    case Format::text:
        break;
    }
    return std::make_unique<TextWriter>(out);
}

TraceWriter::TraceWriter(std::ostream& sink) : out(sink)
{
    out << settingColumns(SettingGroup::problem) << "," << kTraceColumns << ","
        << settingColumns(SettingGroup::method) << "\n";
}

void TraceWriter::add(const ExperimentSettings& settings, const RunRecord& record)
{
    const double minimum = knownMinimum(settings);
    const std::string problem = settingValues(settings, SettingGroup::problem) + "," + std::to_string(record.seed);
    const std::string method = settingValues(settings, SettingGroup::method);
    // A row at full precision: the generation, its evaluations, best, worst and gap.
    for (const GenerationReport& g : record.log)
        out << problem << ",evolution," << g.generation << "," << g.evaluations << "," << exact(g.bestValue) << ","
            << exact(g.populationWorst) << "," << exact(g.bestValue - minimum) << "," << method << "\n";
    // The polish's row: where the run ended; a polish has no population, so no worst value.
    out << problem << ",polish," << record.generations << "," << record.evaluations << ","
        << exact(record.bestValue) << ",," << exact(record.bestValue - minimum) << "," << method << "\n";
}

std::unique_ptr<SuiteWriter> makeSuiteWriter(Format format, std::ostream& out)
{
    switch (format) {
    case Format::csv:
        return std::make_unique<SuiteCsvWriter>(out);
    case Format::json:
        return std::make_unique<SuiteJsonWriter>(out);
    case Format::text:
        break;
    }
    return std::make_unique<SuiteTextWriter>(out);
}

}  // namespace deopt
