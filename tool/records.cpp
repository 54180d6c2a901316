#include "records.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "numbers.h"
#include "targets.h"

namespace deopt {

namespace {

// The columns of a run's figures in a csv record: before the point's
// coordinates x1 .. xn, and after them. The problem's settings come first and
// the method's last.
const char* const kFiguresBefore = "seed,best_value";
const char* const kFiguresAfter = "evaluations,generations,moves,stop,success,wall_time_s,hitting_times";
constexpr int kColumnsBefore = 2;
constexpr int kColumnsAfter = 7;
// The first column of a suite's records.
const char* const kSuiteColumn = "suite";
// A target's hitting time in the records when the run never reached it.
const char* const kNotReachedText = "-";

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
    // The hitting times of a run of `evaluations`: kTargets words, each an
    // evaluation within the run or "-".
    std::vector<long long> hittingTimes(const std::string& text, long long evaluations) const
    {
        std::vector<long long> times;
        std::istringstream words(text);
        for (std::string word; words >> word;)
            times.push_back(word == kNotReachedText ? kNotReached : integer(word, "hitting time", 1, evaluations));
        if (times.size() != static_cast<size_t>(kTargets))
            fail("the hitting times are not " + std::to_string(kTargets) + " space-separated evaluations or " +
                 kNotReachedText + ": '" + text + "'");
        return times;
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

// One row of a records file whose header has `width` coordinates: the run's
// figures and the settings that made it. A suite's row starts with its
// problem's number and has as many coordinates as its problem's dimension,
// the others empty; an experiment's has the header's.
RunRecord readRecord(const CsvReader& reader, const std::vector<std::string>& row, int width, bool suite,
                     ExperimentSettings& settings)
{
    const std::string* field = row.data() + suite;
    reader.settings(SettingGroup::problem, field, settings);
    field += countOf(SettingGroup::problem);
    const int dimension = settings.dimension;
    if (suite ? dimension > width : dimension != width)
        reader.fail("the dimension is " + std::to_string(dimension) + ", but the header has " +
                    std::to_string(width) + " coordinates");
    if (suite && row.front() != std::to_string(problemNumber(settings.problem)))
        reader.fail("the suite's number of " + settings.problem + " is " +
                    std::to_string(problemNumber(settings.problem)) + ", not '" + row.front() + "'");

    RunRecord r;
    r.seed = static_cast<unsigned>(reader.integer(*field++, "seed", 0, UINT_MAX));
    r.bestValue = reader.real(*field++, "best value");
    for (int i = 0; i < width; ++i, ++field) {
        if (i >= dimension && !field->empty())
            reader.fail("coordinate x" + std::to_string(i + 1) + " of a problem of dimension " +
                        std::to_string(dimension) + " is not empty: '" + *field + "'");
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
    r.hittingTimes = reader.hittingTimes(*field++, r.evaluations);

    reader.settings(SettingGroup::method, field, settings);
    if (const Setting* refused = firstRefused(settings))
        reader.fail(std::string(refused->name) + ": " + refused->refusal(settings, refused->text(settings)));
    return r;
}

}  // namespace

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

std::string recordHeader(int width, bool suite)
{
    std::string header = (suite ? std::string(kSuiteColumn) + "," : "") + settingColumns(SettingGroup::problem) +
                         "," + kFiguresBefore;
    for (int i = 1; i <= width; ++i)
        header += ",x" + std::to_string(i);
    return header + "," + kFiguresAfter + "," + settingColumns(SettingGroup::method);
}

std::string recordRow(const ExperimentSettings& settings, const RunRecord& r, int width, bool suite)
{
    std::string row = suite ? std::to_string(problemNumber(settings.problem)) + "," : "";
    row += settingValues(settings, SettingGroup::problem) + "," + std::to_string(r.seed) + "," + exact(r.bestValue);
    for (double x : r.bestPoint)
        row += "," + exact(x);
    // A run whose every value was "no value" has no point, and a suite's problem
    // may have fewer variables than the widest: their coordinates stay empty.
    for (size_t i = r.bestPoint.size(); i < static_cast<size_t>(width); ++i)
        row += ",";
    std::string times;
    for (long long time : r.hittingTimes)
        times += (times.empty() ? "" : " ") + (time == kNotReached ? kNotReachedText : std::to_string(time));
    return row + "," + std::to_string(r.evaluations) + "," + std::to_string(r.generations) + "," +
           std::to_string(r.moves) + "," + tokenOf(r.stop) + "," + (r.success ? "true" : "false") + "," +
           formatted("%.6f", r.seconds) + "," + times + "," + settingValues(settings, SettingGroup::method);
}

CsvRecords readCsvRecords(std::istream& in, const std::string& name)
{
    CsvReader reader(in, name);
    CsvRecords result;
    std::vector<std::string> row;
    const bool read = reader.next(row);
    result.suite = read && !row.empty() && row.front() == kSuiteColumn;
    const int fixedColumns = result.suite + countOf(SettingGroup::problem) + kColumnsBefore + kColumnsAfter +
                             countOf(SettingGroup::method);
    if (!read || row.size() < static_cast<size_t>(fixedColumns))
        reader.fail("not a file of per-run records (written by --format csv)");
    const int dimension = static_cast<int>(row.size()) - fixedColumns;
    std::string header;
    for (size_t i = 0; i < row.size(); ++i)
        header += (i ? "," : "") + row[i];
    if (header != recordHeader(dimension, result.suite))
        reader.fail("not a file of per-run records (written by --format csv)");

    while (reader.next(row)) {
        if (row.size() != static_cast<size_t>(fixedColumns + dimension))
            reader.fail("expected " + std::to_string(fixedColumns + dimension) + " columns, found " +
                        std::to_string(row.size()));
        ExperimentSettings rowSettings;
        RunRecord record = readRecord(reader, row, dimension, result.suite, rowSettings);
        // A suite's problems differ; the runs of each must share their settings.
        const size_t problem = std::find_if(result.problems.begin(), result.problems.end(),
                                            [&](const auto& p) { return p.problem == rowSettings.problem; }) -
                               result.problems.begin();
        if (problem == result.problems.size() && (result.problems.empty() || result.suite)) {
            result.problems.push_back(rowSettings);
        } else if (problem == result.problems.size() || !sameMethod(rowSettings, result.problems[problem])) {
            reader.fail(result.suite ? "its settings differ from those of the file's first run of " +
                                           rowSettings.problem
                                     : "its settings differ from those of the file's first run");
        }
        result.problemOf.push_back(problem);
        result.records.push_back(std::move(record));
    }
    if (!result.problems.empty())
        result.settings = result.problems.front();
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
