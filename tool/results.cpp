#include "results.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "deopt/statistics.h"

namespace deopt {

using Json = nlohmann::ordered_json;

namespace {

// Columns of a per-run CSV row, around the point's coordinates x1 .. xn.
const char* const kRecordColumnsBefore = "problem,dimension,seed,best_value";
const char* const kRecordColumnsAfter =
    "evaluations,generations,success,wall_time_s,np,f,cr,max_generations,polish,polish_moves,tolerance";
constexpr int kColumnsBefore = 4;
constexpr int kColumnsAfter = 11;

// Results are written with 17 significant digits, enough to read back the same value.
std::string exact(double value)
{
    char text[32];
    snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string recordHeader(int dimension)
{
    std::string header = kRecordColumnsBefore;
    for (int i = 1; i <= dimension; ++i)
        header += ",x" + std::to_string(i);
    return header + "," + kRecordColumnsAfter + "\n";
}

// The text report: progress lines as the runs come, then the statistics.
class TextWriter final : public RunWriter {
public:
    explicit TextWriter(const ExperimentSettings& settings)
    {
        statistics.setKnownMinimum(knownMinimum(settings), settings.tolerance);
    }
    void add(const RunRecord& record) override
    {
        fputs(record.progress.c_str(), stdout);
        statistics.addRun(record.bestValue, record.evaluations);
    }
    void finish() override { statistics.printStatistics(); }

private:
    Statistics statistics;
};

class CsvWriter final : public RunWriter {
public:
    explicit CsvWriter(const ExperimentSettings& s) : settings(s)
    {
        fputs(recordHeader(settings.dimension).c_str(), stdout);
    }
    void add(const RunRecord& r) override
    {
        std::string row = settings.problem + "," + std::to_string(settings.dimension) + "," +
                          std::to_string(r.seed) + "," + exact(r.bestValue);
        for (double x : r.bestPoint)
            row += "," + exact(x);
        // A run whose every value was "no value" has no point: its coordinates stay empty.
        for (size_t i = r.bestPoint.size(); i < static_cast<size_t>(settings.dimension); ++i)
            row += ",";
        char seconds[32];
        snprintf(seconds, sizeof seconds, "%.6f", r.seconds);
        row += "," + std::to_string(r.evaluations) + "," + std::to_string(r.generations) + "," +
               (r.success ? "true" : "false") + "," + seconds + "," + std::to_string(settings.np) + "," +
               roundTrip(settings.f) + "," + roundTrip(settings.cr) + "," + std::to_string(settings.maxGenerations) +
               "," + settings.polish + "," + std::to_string(settings.polishMoves) + "," +
               roundTrip(settings.tolerance) + "\n";
        fputs(row.c_str(), stdout);
    }
    void finish() override {}

private:
    ExperimentSettings settings;
};

Json settingsJson(const ExperimentSettings& s)
{
    return Json{{"problem", s.problem}, {"dimension", s.dimension},   {"runs", s.runs},
                {"first_seed", s.firstSeed}, {"np", s.np},           {"f", s.f},
                {"cr", s.cr},           {"max_generations", s.maxGenerations},
                {"polish", s.polish},   {"polish_moves", s.polishMoves},
                {"tolerance", s.tolerance}, {"known_minimum", knownMinimum(s)}};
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

void printJson(const Json& document)
{
    fputs((document.dump(2) + "\n").c_str(), stdout);
}

class JsonWriter final : public RunWriter {
public:
    explicit JsonWriter(const ExperimentSettings& s) : settings(s) {}
    void add(const RunRecord& record) override
    {
        RunRecord kept = record;
        kept.progress.clear();
        kept.trace.clear();
        records.push_back(std::move(kept));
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
                            {"success", r.success},
                            {"wall_time_s", r.seconds}});
        }
        printJson(Json{{"settings", settingsJson(settings)},
                       {"runs", runs},
                       {"summary", summaryJson(summarize(records, knownMinimum(settings)))}});
    }

private:
    ExperimentSettings settings;
    std::vector<RunRecord> records;
};

// The suite table: a line per problem, columns lined up for reading.
class SuiteTextWriter final : public SuiteWriter {
public:
    SuiteTextWriter()
    {
        // Written out whole: printf would count the two bytes of "±" as two columns.
        fputs("problem            n  runs success %   evaluations (mean ± sd)    mean gap  time (s)\n", stdout);
    }
    void add(const SuiteRow& row) override
    {
        const Summary& s = row.summary;
        printf("%-16s %3d %5d %9.2f %12.1f ± %-10.1f %11.3e %9.3f\n", row.problem.c_str(), row.dimension,
               s.runs, 100 * s.successRate, s.evaluationsMean, s.evaluationsSd, s.meanGap, row.seconds);
        fflush(stdout);
    }
    void finish() override {}
};

class SuiteCsvWriter final : public SuiteWriter {
public:
    SuiteCsvWriter()
    {
        fputs("problem,dimension,runs,success_rate,evaluations_mean,evaluations_sd,mean_gap,best_value,"
              "wall_time_s\n", stdout);
    }
    void add(const SuiteRow& row) override
    {
        const Summary& s = row.summary;
        printf("%s,%d,%d,%s,%s,%s,%s,%s,%.6f\n", row.problem.c_str(), row.dimension, s.runs,
               exact(s.successRate).c_str(), exact(s.evaluationsMean).c_str(), exact(s.evaluationsSd).c_str(),
               exact(s.meanGap).c_str(), exact(s.bestValue).c_str(), row.seconds);
    }
    void finish() override {}
};

class SuiteJsonWriter final : public SuiteWriter {
public:
    void add(const SuiteRow& row) override
    {
        Json entry = summaryJson(row.summary);
        entry["settings"] = settingsJson(row.settings);
        entry["wall_time_s"] = row.seconds;
        problems.push_back(std::move(entry));
    }
    void finish() override { printJson(Json{{"problems", problems}}); }

private:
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

// Reads one line of a records file, failing with its place.
class CsvReader {
public:
    explicit CsvReader(const std::string& p) : path(p), in(p)
    {
        if (!in)
            throw std::invalid_argument(path + ": cannot be read");
    }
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
        throw std::invalid_argument(path + ":" + std::to_string(number) + ": " + what);
    }
    double real(const std::string& text, const char* column) const
    {
        char* end = nullptr;
        errno = 0;
        const double value = std::strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0' || errno == ERANGE)
            fail(std::string("the ") + column + " is not a number: '" + text + "'");
        return value;
    }
    long long integer(const std::string& text, const char* column, long long low, long long high) const
    {
        char* end = nullptr;
        errno = 0;
        const long long value = std::strtoll(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || errno == ERANGE || value < low || value > high)
            fail(std::string("the ") + column + " is not an integer in " + std::to_string(low) + " .. " +
                 std::to_string(high) + ": '" + text + "'");
        return value;
    }

private:
    std::string path;
    std::ifstream in;
    int number = 0;
};

}  // namespace

std::string roundTrip(double value)
{
    constexpr int kFewestDigits = 15;  // every double of 15 digits reads back as itself
    constexpr int kMostDigits = 17;    // and 17 always identify a double
    char text[32];
    for (int digits = kFewestDigits; digits < kMostDigits; ++digits) {
        snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value)
            return text;
    }
    return exact(value);
}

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

std::unique_ptr<RunWriter> makeRunWriter(Format format, const ExperimentSettings& settings)
{
    switch (format) {
    case Format::csv:
        return std::make_unique<CsvWriter>(settings);
    case Format::json:
        return std::make_unique<JsonWriter>(settings);
    case Format::text:
        break;
    }
    return std::make_unique<TextWriter>(settings);
}

TraceWriter::TraceWriter(FILE* f) : file(f)
{
    fputs(kTraceHeader, file);
}

void TraceWriter::add(const RunRecord& record)
{
    fputs(record.trace.c_str(), file);
}

std::unique_ptr<SuiteWriter> makeSuiteWriter(Format format)
{
    switch (format) {
    case Format::csv:
        return std::make_unique<SuiteCsvWriter>();
    case Format::json:
        return std::make_unique<SuiteJsonWriter>();
    case Format::text:
        break;
    }
    return std::make_unique<SuiteTextWriter>();
}

CsvRecords readCsvRecords(const std::string& path)
{
    CsvReader reader(path);
    std::vector<std::string> row;
    if (!reader.next(row) || row.size() < kColumnsBefore + kColumnsAfter)
        reader.fail("not a file of per-run records (written by --format csv)");
    const int dimension = static_cast<int>(row.size()) - kColumnsBefore - kColumnsAfter;
    std::string header;
    for (size_t i = 0; i < row.size(); ++i)
        header += (i ? "," : "") + row[i];
    if (header + "\n" != recordHeader(dimension))
        reader.fail("not a file of per-run records (written by --format csv)");

    CsvRecords result;
    ExperimentSettings& s = result.settings;
    bool first = true;
    while (reader.next(row)) {
        if (row.size() != static_cast<size_t>(kColumnsBefore + dimension + kColumnsAfter))
            reader.fail("expected " + std::to_string(kColumnsBefore + dimension + kColumnsAfter) +
                        " columns, found " + std::to_string(row.size()));
        ExperimentSettings rowSettings;
        RunRecord r;
        rowSettings.problem = row[0];
        rowSettings.dimension = static_cast<int>(reader.integer(row[1], "dimension", dimension, dimension));
        r.seed = static_cast<unsigned>(reader.integer(row[2], "seed", 0, 4294967295LL));
        r.bestValue = reader.real(row[3], "best value");
        for (int i = 0; i < dimension; ++i) {
            if (!row[kColumnsBefore + i].empty())
                r.bestPoint.push_back(reader.real(row[kColumnsBefore + i], "coordinate"));
        }
        const std::string* after = &row[kColumnsBefore + dimension];
        r.evaluations = static_cast<int>(reader.integer(after[0], "evaluation count", 0, 2147483647));
        r.generations = static_cast<int>(reader.integer(after[1], "generation count", 0, 2147483647));
        if (after[2] != "true" && after[2] != "false")
            reader.fail("the success is neither true nor false: '" + after[2] + "'");
        r.success = after[2] == "true";
        r.seconds = reader.real(after[3], "wall time");
        rowSettings.np = static_cast<int>(reader.integer(after[4], "np", 1, 2147483647));
        rowSettings.f = reader.real(after[5], "f");
        rowSettings.cr = reader.real(after[6], "cr");
        rowSettings.maxGenerations = static_cast<int>(reader.integer(after[7], "max_generations", 1, 2147483647));
        rowSettings.polish = after[8];
        rowSettings.polishMoves = static_cast<int>(reader.integer(after[9], "polish_moves", 1, 2147483647));
        rowSettings.tolerance = reader.real(after[10], "tolerance");
        if (first) {
            s = rowSettings;
            first = false;
        } else if (!sameMethod(rowSettings, s)) {
            reader.fail("its settings differ from those of the file's first run");
        }
        result.records.push_back(std::move(r));
    }
    if (first)
        reader.fail("the file holds no run");
    return result;
}

}  // namespace deopt
