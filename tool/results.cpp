#include "results.h"

#include <climits>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "numbers.h"

namespace deopt {

using Json = nlohmann::ordered_json;

namespace {

// The columns of a run's figures in a csv record: before the point's
// coordinates x1 .. xn, and after them. The problem's settings come first and
// the method's last.
const char* const kFiguresBefore = "seed,best_value";
const char* const kFiguresAfter = "evaluations,generations,moves,stop,success,wall_time_s";
constexpr int kColumnsBefore = 2;
constexpr int kColumnsAfter = 6;

// The trace's columns between the problem's settings and the method's.
const char* const kTraceColumns = "seed,stage,generation,evaluations,best_value,worst_value,gap";

// Why a run's evolution ended, as a word of the records.
struct StopToken {
    StopReason stop;
    const char* token;
};
const StopToken kStopTokens[] = {
    {StopReason::Converged, "converged"},
    {StopReason::GenerationLimit, "generation_limit"},
    {StopReason::EvaluationBudget, "evaluation_budget"},
    {StopReason::TargetReached, "target_reached"},
    {StopReason::ObserverStop, "observer_stop"},
    {StopReason::CannotEvolve, "cannot_evolve"},
    {StopReason::CounterFull, "counter_full"},
};

const char* tokenOf(StopReason stop)
{
    for (const StopToken& entry : kStopTokens) {
        if (entry.stop == stop)
            return entry.token;
    }
    throw std::logic_error("a stop reason without a token");
}

std::optional<StopReason> stopNamed(const std::string& token)
{
    for (const StopToken& entry : kStopTokens) {
        if (token == entry.token)
            return entry.stop;
    }
    return std::nullopt;
}

std::string stopTokens()
{
    std::string tokens;
    for (const StopToken& entry : kStopTokens)
        tokens += (tokens.empty() ? "" : ", ") + std::string(entry.token);
    return tokens;
}

std::string recordHeader(int dimension)
{
    std::string header = settingColumns(SettingGroup::problem) + "," + kFiguresBefore;
    for (int i = 1; i <= dimension; ++i)
        header += ",x" + std::to_string(i);
    return header + "," + kFiguresAfter + "," + settingColumns(SettingGroup::method);
}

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
        out << Json{{"settings", settingsJson(settings)},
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

// Splits a CSV line at its commas; the records never quote a field.
std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');)
        out.push_back(field);
    if (!line.empty() && line.back() == ',')
        out.emplace_back();
    return out;
}

// Reads the lines of a records file, failing with its name and line.
class CsvReader {
public:
    CsvReader(std::istream& stream, const std::string& n) : in(stream), name(n) {}
    bool next(std::vector<std::string>& row)
    {
        std::string line;
        if (!std::getline(in, line))
            return false;
        ++number;
        row = fields(line);
        return true;
    }
    [[noreturn]] void fail(const std::string& what) const
    {
        throw std::invalid_argument(name + ":" + std::to_string(number) + ": " + what);
    }
    double real(const std::string& text, const char* column) const
    {
        double value = 0.0;
        if (!readReal(text, value))
            fail(std::string("the ") + column + " is not a number: '" + text + "'");
        return value;
    }
    long long integer(const std::string& text, const char* column, long long low, long long high) const
    {
        long long value = 0;
        if (!readDecimal(text, value) || value < low || value > high)
            fail(std::string("the ") + column + " is not an integer in " + std::to_string(low) + " .. " +
                 std::to_string(high) + ": '" + text + "'");
        return value;
    }
    // Reads the settings of `group` from the fields that start at `field`.
    void settings(SettingGroup group, const std::string* field, ExperimentSettings& s) const
    {
        for (const Setting& setting : settingTable()) {
            if (setting.group != group)
                continue;
            try {
                setting.read(s, *field++);
            } catch (const std::invalid_argument& refused) {
                fail(std::string(setting.name) + ": " + refused.what());
            }
        }
    }

private:
    std::istream& in;
    std::string name;
    int number = 0;
};

int countOf(SettingGroup group)
{
    int count = 0;
    for (const Setting& setting : settingTable())
        count += setting.group == group;
    return count;
}

// One row of a records file: the run's figures and the settings that made it.
RunRecord readRecord(const CsvReader& reader, const std::vector<std::string>& row, int dimension,
                     ExperimentSettings& settings)
{
    const std::string* field = row.data();
    reader.settings(SettingGroup::problem, field, settings);
    field += countOf(SettingGroup::problem);
    if (settings.dimension != dimension)
        reader.fail("the dimension is " + std::to_string(settings.dimension) + ", but the header has " +
                    std::to_string(dimension) + " coordinates");

    RunRecord r;
    r.seed = static_cast<unsigned>(reader.integer(*field++, "seed", 0, UINT_MAX));
    r.bestValue = reader.real(*field++, "best value");
    for (int i = 0; i < dimension; ++i, ++field) {
        if (!field->empty())
            r.bestPoint.push_back(reader.real(*field, "coordinate"));
    }
    r.evaluations = reader.integer(*field++, "evaluation count", 0, LLONG_MAX);
    r.generations = static_cast<int>(reader.integer(*field++, "generation count", 0, INT_MAX));
    r.moves = static_cast<int>(reader.integer(*field++, "move count", 0, INT_MAX));
    const std::optional<StopReason> stop = stopNamed(*field);
    if (!stop)
        reader.fail("the stop is not one of " + stopTokens() + ": '" + *field + "'");
    r.stop = *stop;
    ++field;
    if (*field != "true" && *field != "false")
        reader.fail("the success is neither true nor false: '" + *field + "'");
    r.success = *field++ == "true";
    r.seconds = reader.real(*field++, "wall time");

    reader.settings(SettingGroup::method, field, settings);
    if (const Setting* refused = firstRefused(settings))
        reader.fail(std::string(refused->name) + ": " + refused->refusal(settings, refused->text(settings)));
    return r;
}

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

CsvRecords readCsvRecords(std::istream& in, const std::string& name)
{
    CsvReader reader(in, name);
    const int fixedColumns = countOf(SettingGroup::problem) + kColumnsBefore + kColumnsAfter +
                             countOf(SettingGroup::method);
    std::vector<std::string> row;
    if (!reader.next(row) || row.size() < static_cast<size_t>(fixedColumns))
        reader.fail("not a file of per-run records (written by --format csv)");
    const int dimension = static_cast<int>(row.size()) - fixedColumns;
    std::string header;
    for (size_t i = 0; i < row.size(); ++i)
        header += (i ? "," : "") + row[i];
    if (header != recordHeader(dimension))
        reader.fail("not a file of per-run records (written by --format csv)");

    CsvRecords result;
    while (reader.next(row)) {
        if (row.size() != static_cast<size_t>(fixedColumns + dimension))
            reader.fail("expected " + std::to_string(fixedColumns + dimension) + " columns, found " +
                        std::to_string(row.size()));
        ExperimentSettings rowSettings;
        RunRecord record = readRecord(reader, row, dimension, rowSettings);
        if (result.records.empty())
            result.settings = rowSettings;
        else if (!sameMethod(rowSettings, result.settings))
            reader.fail("its settings differ from those of the file's first run");
        result.records.push_back(std::move(record));
    }
    if (result.records.empty())
        reader.fail("the file holds no run");
    return result;
}

CsvRecords readCsvRecords(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::invalid_argument(path + ": cannot be read");
    return readCsvRecords(in, path);
}

}  // namespace deopt
