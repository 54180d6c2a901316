#include "results.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "deopt/detail/statistics.h"
#include "numbers.h"
#include "records.h"

namespace deopt::tool {

using Json = nlohmann::ordered_json;

namespace {

// The trace's columns between the problem's settings and the method's.
const char* const kTraceColumns = "seed,stage,generation,evaluations,best_value,worst_value,gap";
// The history's, likewise.
const char* const kHistoryColumns = "seed,evaluations,best_value";
// A setting of a suite's problems that is not the same for all of them.
const char* const kMixed = "mixed";
// The text report of no run.
const char* const kNoRunFinished = "no run finished\n";


// The text report: progress lines as the runs come, then the method's own
// report: a line per run and the figures over all runs.
class TextWriter final : public RunWriter {
public:
    TextWriter(const ExperimentSettings& settings, std::ostream& sink) : out(sink)
    {
        statistics.setKnownMinimum(knownMinimum(settings), settings.tolerance);
    }
    void add(const RunRecord& record) override
    {
        for (const GenerationReport& report : record.log)
            out << progressLine(report.generation, report.bestValue);
        // A run's evaluations stop at the int counter's limit, so the count fits.
        statistics.addRun(record.bestValue, static_cast<int>(record.evaluations));
        ++runs;
    }
    // A stop signal before the first run finished leaves nothing to report.
    void finish() override { out << (runs > 0 ? statistics.report() : kNoRunFinished); }

private:
    std::ostream& out;
    Statistics statistics;  // the method's own report of the runs, in seed order
    int runs = 0;
};

class CsvWriter final : public RunWriter {
public:
    CsvWriter(const ExperimentSettings& s, std::ostream& sink) : settings(s), method(methodColumns({s})), out(sink)
    {
        out << recordHeader(settings.dimension, false, method) << "\n";
    }
    void add(const RunRecord& r) override
    {
        out << recordRow(settings, r, settings.dimension, false, method) << "\n";
    }
    void finish() override {}

private:
    ExperimentSettings settings;
    Columns method;  // the method's settings the records name
    std::ostream& out;
};

// An absent figure, such as no target gap or the aRT of a target no run reached, is null.
template <class T>
Json orNull(const std::optional<T>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

// A setting's value in json: numbers as numbers, the polish and the updating by
// name, no target gap as null.
template <class T>
Json jsonOf(const T& value)
{
    return value;
}
Json jsonOf(Method method) { return tokenOf(method); }
Json jsonOf(Polish polish) { return tokenOf(polish); }
Json jsonOf(Updating updating) { return tokenOf(updating); }
Json jsonOf(const std::optional<double>& value) { return orNull(value); }

// Every setting but those of methodWhenSet at the reference's values, as the records have them.
Json settingsJson(const ExperimentSettings& s)
{
    Json settings = Json::object();
    for (const Setting& setting : settingTable()) {
        if (setting.group != SettingGroup::methodWhenSet || !setting.atReference(s))
            settings[setting.key] = std::visit([&s](auto field) { return jsonOf(s.*field); }, setting.member);
    }
    settings["known_minimum"] = knownMinimum(s);
    return settings;
}

Json summaryJson(const Summary& s)
{
    Json targets = Json::array();
    for (const TargetFigures& t : s.targets)
        targets.push_back({{"gap", t.target.gap},
                           {"target", t.target.value},
                           {"runs_reached", t.runsReached},
                           {"art", orNull(t.art)}});
    // No run has no mean, rate or best value.
    const auto figure = [&s](double value) { return s.runs > 0 ? Json(value) : Json(nullptr); };
    return Json{{"runs", s.runs},
                {"evaluations_mean", figure(s.evaluationsMean)},
                {"evaluations_sd", figure(s.evaluationsSd)},
                {"success_rate", figure(s.successRate)},
                {"best_value", figure(s.bestValue)},
                {"mean_gap", figure(s.meanGap)},
                {"targets", targets}};
}

// A figure of a run in json: numbers as numbers, the stop and the polish's end by their tokens, and
// the hitting times with null for a target not reached.
template <class T>
Json figureJson(const T& value)
{
    return value;
}
Json figureJson(StopReason stop) { return tokenOf(stop); }
Json figureJson(PolishEnd end) { return tokenOf(end); }
Json figureJson(const std::vector<long long>& hittingTimes)
{
    Json json = Json::array();
    for (long long time : hittingTimes)
        json.push_back(orNull(time == kNotReached ? std::nullopt : std::optional<long long>(time)));
    return json;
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
            Json run = {{"problem", settings.problem}, {"dimension", settings.dimension}};
            for (const Figure& figure : recordFigures()) {
                if (figure.key != nullptr)
                    run[figure.key] = std::visit([&r](auto member) { return figureJson(r.*member); }, figure.member);
            }
            runs.push_back(std::move(run));
        }
        // The seeds the document holds, which "runs" and "first_seed" do not
        // say after a merge of shards with a gap between them, or an interruption.
        Json settingsShown = settingsJson(settings);
        settingsShown["seeds"] = seedRanges(records);
        out << Json{{"settings", settingsShown},
                    {"runs", runs},
                    {"summary", summaryJson(summarize(records, knownMinimum(settings), settings.tolerance))}}
                   .dump(2)
            << "\n";
    }

private:
    ExperimentSettings settings;
    std::ostream& out;
    std::vector<RunRecord> records;
};

// The suite table: the settings, then a line per problem, columns lined up for reading.
class SuiteTextWriter final : public SuiteWriter {
public:
    SuiteTextWriter(const std::vector<ExperimentSettings>& problems, std::ostream& sink) : out(sink)
    {
        // Written out whole: printf would count the two bytes of "±" as two columns.
        out << "settings: " << suiteSettingsLine(problems) << "\n"
            << "problem            n  runs success %   evaluations (mean ± sd)    mean gap  success aRT  time (s)\n";
    }
    void add(const SuiteRow& row) override
    {
        const Summary& s = row.summary;
        const std::optional<double> art = s.targets.empty() ? std::nullopt : s.targets.back().art;
        // Each line as soon as its problem is done: a suite takes minutes.
        out << formatted("%-16s %3d %5d %9.2f %12.1f ± %-10.1f %11.3e %12s %9.3f\n", row.problem.c_str(),
                         row.dimension, s.runs, 100 * s.successRate, s.evaluationsMean, s.evaluationsSd,
                         s.meanGap, art ? formatted("%.1f", *art).c_str() : "inf", row.seconds)
            << std::flush;
    }
    void finish() override {}

private:
    std::ostream& out;
};

// Every run's record, problem after problem, in one file that `deopt merge` reads back.
class SuiteCsvWriter final : public SuiteWriter {
public:
    SuiteCsvWriter(const std::vector<ExperimentSettings>& problems, std::ostream& sink)
        : out(sink), method(methodColumns(problems))
    {
        for (const ExperimentSettings& problem : problems)
            width = std::max(width, problem.dimension);
        out << recordHeader(width, true, method) << "\n";
    }
    void add(const SuiteRow& row) override
    {
        for (const RunRecord& record : row.records)
            out << recordRow(row.settings, record, width, true, method) << "\n";
        out << std::flush;
    }
    void finish() override {}

private:
    std::ostream& out;
    int width = 0;   // the widest problem's dimension: the records' coordinate columns
    Columns method;  // the method's settings the records name
};

class SuiteJsonWriter final : public SuiteWriter {
public:
    explicit SuiteJsonWriter(std::ostream& sink) : out(sink) {}
    void add(const SuiteRow& row) override
    {
        Json entry = summaryJson(row.summary);
        entry["settings"] = settingsJson(row.settings);
        entry["settings"]["seeds"] = seedRanges(row.records);
        entry["wall_time_s"] = row.seconds;
        problems.push_back(std::move(entry));
    }
    void finish() override { out << Json{{"problems", problems}}.dump(2) << "\n"; }

private:
    std::ostream& out;
    Json problems = Json::array();
};


}  // namespace

Summary summarize(const std::vector<RunRecord>& records, double minimum, double tolerance)
{
    Summary s;
    s.runs = static_cast<int>(records.size());
    s.targets = targetFigures(records, targetsOf(minimum, tolerance));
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
    return std::make_unique<TextWriter>(settings, out);
}

TraceWriter::TraceWriter(std::ostream& sink, const std::vector<ExperimentSettings>& problems)
    : out(sink), method(methodColumns(problems))
{
    out << settingColumns(settingsOf(SettingGroup::problem)) << "," << kTraceColumns << "," << settingColumns(method)
        << "\n";
}

void TraceWriter::add(const ExperimentSettings& settings, const RunRecord& record)
{
    const double minimum = knownMinimum(settings);
    const std::string problem =
        settingValues(settings, settingsOf(SettingGroup::problem)) + "," + std::to_string(record.seed);
    const std::string methodValues = settingValues(settings, method);
    // A row at full precision: the generation, its evaluations, best, worst and gap.
    for (const GenerationReport& g : record.log)
        out << problem << ",evolution," << g.generation << "," << g.evaluations << "," << exact(g.bestValue) << ","
            << exact(g.populationWorst) << "," << exact(g.bestValue - minimum) << "," << methodValues << "\n";
    // The polish's row: where the run ended; a polish has no population, so no worst value.
    out << problem << ",polish," << record.generations << "," << record.evaluations << ","
        << exact(record.bestValue) << ",," << exact(record.bestValue - minimum) << "," << methodValues << "\n";
}

HistoryWriter::HistoryWriter(std::ostream& sink, const std::vector<ExperimentSettings>& problems)
    : out(sink), method(methodColumns(problems))
{
    out << settingColumns(settingsOf(SettingGroup::problem)) << "," << kHistoryColumns << ","
        << settingColumns(method) << "\n";
}

void HistoryWriter::add(const ExperimentSettings& settings, const RunRecord& record)
{
    const std::string problem =
        settingValues(settings, settingsOf(SettingGroup::problem)) + "," + std::to_string(record.seed);
    const std::string methodValues = settingValues(settings, method);
    for (const Improvement& improvement : record.history)
        out << problem << "," << improvement.evaluation << "," << exact(improvement.value) << "," << methodValues
            << "\n";
}

std::unique_ptr<SuiteWriter> makeSuiteWriter(Format format, const std::vector<ExperimentSettings>& problems,
                                             std::ostream& out)
{
    switch (format) {
    case Format::csv:
        return std::make_unique<SuiteCsvWriter>(problems, out);
    case Format::json:
        return std::make_unique<SuiteJsonWriter>(out);
    case Format::text:
        break;
    }
    return std::make_unique<SuiteTextWriter>(problems, out);
}

std::string suiteSettingsLine(const std::vector<ExperimentSettings>& problems)
{
    std::string line;
    for (const Setting& setting : settingTable()) {
        if (setting.shown.phrase == nullptr)
            continue;
        // A problem's value at its own resolved default (NP = 10 per variable)
        // is shown as the row shows its default, when every problem has it.
        const auto atOwnDefault = [&setting](const ExperimentSettings& s) {
            ExperimentSettings own;
            own.dimension = s.dimension;
            return setting.same(s, resolveDefaults(own));
        };
        const bool byDefault = setting.defaultShown && std::all_of(problems.begin(), problems.end(), atOwnDefault);
        std::string text = problems.empty() ? std::string(kMixed) : setting.text(problems.front());
        for (const ExperimentSettings& s : problems) {
            if (setting.text(s) != text)
                text = kMixed;
        }
        if (byDefault)
            text = setting.defaultShown;
        if (setting.shown.always || text != setting.text(referenceSettings()))
            line += (line.empty() ? "" : ", ") + std::string(setting.shown.phrase) + " " + text;
    }
    return line;
}

}  // namespace deopt::tool
