#include "records.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "deopt/problemtable.h"
#include "deopt/statistics.h"
#include "numbers.h"
#include "targets.h"

namespace deopt {

namespace {

// The columns of a run's figures in a csv record: before the point's
// coordinates x1 .. xn, and after them. The problem's settings come first and
// the method's last.
const char* const kFiguresBefore = "seed,best_value";
const char* const kFiguresAfter = "evaluations,generations,moves,stop,success,wall_time_s,hitting_times";
const char* const kLastFigure = "hitting_times";
constexpr int kColumnsBefore = 2;
constexpr int kColumnsAfter = 7;
// The first column of a suite's records.
const char* const kSuiteColumn = "suite";
// A target's hitting time in the records when the run never reached it.
const char* const kNotReachedText = "-";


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

// What deopt writes, and so all a records file may hold: printable ASCII in
// lines that each end with LF.
constexpr char kFirstPrintable = ' ';
constexpr char kLastPrintable = '~';
const char* const kByteOrderMark = "\xEF\xBB\xBF";
const char* const kWallTimeFormat = "%.6f";  // as the csv writer writes the wall time

}  // namespace

std::string shown(const std::string& text, size_t longest)
{
    std::string out;
    for (size_t i = 0; i < text.size() && i < longest; ++i) {
        const char c = text[i];
        if (c >= kFirstPrintable && c <= kLastPrintable && c != '\\')
            out += c;
        else
            out += formatted("\\x%02x", static_cast<unsigned char>(c));
    }
    return text.size() > longest ? out + "..." : out;
}

namespace {

std::string wallTimeText(double seconds)
{
    return formatted(kWallTimeFormat, seconds);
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
        checkLine(line);
        row = fields(line);
        return true;
    }
    [[noreturn]] void fail(const std::string& what) const
    {
        throw std::invalid_argument(shown(name, name.size()) + ":" + std::to_string(number) + ": " + what);
    }
    // A number in the very text that `write` gives it, which is how deopt wrote it:
    // this refuses a field cut short, a sign or a zero deopt does not write, trailing bytes.
    double real(const std::string& text, const char* column, std::string (*write)(double)) const
    {
        double value = 0.0;
        if (!readReal(text, value) || write(value) != text)
            fail(std::string("the ") + column + " is not a number as deopt writes it: '" + shown(text) + "'");
        return value;
    }
    // A decimal integer as deopt writes it: no sign but '-', no leading zero.
    long long integer(const std::string& text, const char* column, long long low, long long high) const
    {
        long long value = 0;
        if (!readDecimal(text, value) || std::to_string(value) != text || value < low || value > high)
            fail(std::string("the ") + column + " is not a decimal integer in " + std::to_string(low) + " .. " +
                 std::to_string(high) + " as deopt writes it: '" + shown(text) + "'");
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
                 kNotReachedText + ": '" + shown(text) + "'");
        return times;
    }
    // Reads the settings of `columns` from the fields that start at `field`,
    // each in the text deopt writes of its value.
    void settings(const Columns& columns, const std::string* field, ExperimentSettings& s) const
    {
        for (const Setting* setting : columns) {
            const std::string& text = *field++;
            try {
                setting->read(s, text);
            } catch (const std::invalid_argument&) {
                fail(std::string(setting->name) + ": " + setting->refusal(s, shown(text)));
            }
            if (setting->text(s) != text)
                fail(std::string(setting->name) + ": '" + shown(text) + "' is not as deopt writes it ('" +
                     shown(setting->text(s)) + "')");
        }
    }
    // The point's coordinates: each a finite number, or all empty for a run
    // that met no value.
    Vector point(const std::string* field, int dimension) const
    {
        Vector x;
        for (int i = 0; i < dimension; ++i) {
            const std::string column = "coordinate x" + std::to_string(i + 1);
            if (field[i].empty() != field[0].empty())
                fail("the " + column + " is " + (field[i].empty() ? "empty" : "given") +
                     ", where the coordinates are all given, or all empty for a run that met no value");
            if (!field[i].empty())
                x.push_back(finite(real(field[i], column.c_str(), exact), column.c_str()));
        }
        return x;
    }
    double finite(double value, const char* column) const
    {
        if (!std::isfinite(value))
            fail(std::string("the ") + column + " is " + exact(value) + ", where a run leaves a finite number");
        return value;
    }
    // The figures that follow from one another: a run without a point met no
    // value, so its best value is still "no value"; success is whether the best
    // value reached the known minimum, as the run judged it.
    void checkFigures(const RunRecord& r, const ExperimentSettings& s) const
    {
        if (r.bestPoint.empty() != (r.bestValue == kNoValue))
            fail("the best value is " + exact(r.bestValue) + " and the point is " +
                 (r.bestPoint.empty() ? "empty" : "given") + ", where a run leaves no point only when it met no "
                 "value, and its best value is then " + exact(kNoValue));
        if (r.seconds < 0)
            fail("the wall time is " + wallTimeText(r.seconds) + ", where a run takes a time >= 0");
        const double minimum = knownMinimum(s);
        if (r.success != reachesMinimum(r.bestValue, minimum, s.tolerance))
            fail(std::string("the success is ") + (r.success ? "true" : "false") + ", but the best value " +
                 exact(r.bestValue) + " is " + (r.success ? "not " : "") + "within the tolerance " +
                 roundTrip(s.tolerance) + " of the known minimum " + roundTrip(minimum) +
                 " (|f - f*| <= T (1 + |f*|))");
        checkHittingTimes(r, targetsOf(minimum, s.tolerance));
    }
    // A run reaches a target exactly when its best value is at or below it, and
    // reaches a lower target no sooner than a higher one: its hitting times are
    // those of its own history, whose last value is its best.
    void checkHittingTimes(const RunRecord& r, const std::vector<Target>& targets) const
    {
        for (size_t t = 0; t < targets.size(); ++t) {
            const bool reached = r.hittingTimes[t] != kNotReached;
            if (reached != (r.bestValue <= targets[t].value))
                fail("hitting time " + std::to_string(t + 1) + " is " +
                     (reached ? std::to_string(r.hittingTimes[t]) : std::string(kNotReachedText)) +
                     ", but the best value " + exact(r.bestValue) + (reached ? " does not reach" : " reaches") +
                     " its target " + exact(targets[t].value));
            for (size_t u = 0; u < targets.size(); ++u) {
                if (reached && r.hittingTimes[u] != kNotReached && targets[u].value < targets[t].value &&
                    r.hittingTimes[u] < r.hittingTimes[t])
                    fail("hitting time " + std::to_string(u + 1) + " is " + std::to_string(r.hittingTimes[u]) +
                         ", before hitting time " + std::to_string(t + 1) + " (" +
                         std::to_string(r.hittingTimes[t]) + ") of a higher target");
            }
        }
    }

private:
    // Refuses what deopt never writes, naming it: a line cut short at the end
    // of the file, Windows line ends, a byte-order mark, other bytes.
    void checkLine(const std::string& line) const
    {
        if (number == 1 && line.rfind(kByteOrderMark, 0) == 0)
            fail("the file starts with a UTF-8 byte-order mark, which deopt does not write");
        if (in.eof())
            fail("the last line has no newline at its end: the file is cut short");
        if (!line.empty() && line.back() == '\r')
            fail("the line ends in CR LF, where deopt ends lines with LF alone (dos2unix converts the file)");
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] < kFirstPrintable || line[i] > kLastPrintable)
                fail("byte " + std::to_string(i + 1) + " is " + shown(line.substr(i, 1)) +
                     ", where deopt writes printable ASCII only");
        }
    }

    std::istream& in;
    std::string name;
    int number = 0;
};

// The method's columns of a header, which follow its figures: those of the
// method group, then those of methodWhenSet that the file holds, in the
// table's order. Empty for names that are not.
Columns methodColumnsNamed(std::vector<std::string>::const_iterator name, std::vector<std::string>::const_iterator end)
{
    Columns columns = settingsOf(SettingGroup::method);
    for (const Setting* setting : columns) {
        if (name == end || *name++ != setting->column)
            return {};
    }
    for (const Setting* setting : settingsOf(SettingGroup::methodWhenSet)) {
        if (name != end && *name == setting->column) {
            columns.push_back(setting);
            ++name;
        }
    }
    return name == end ? columns : Columns();
}

// One row of a records file whose header has `width` coordinates: the run's
// figures and the settings that made it, which are those of a run of this seed
// alone. A suite's row starts with its problem's number and has as many
// coordinates as its problem's dimension, the others empty; an experiment's
// has the header's.
RunRecord readRecord(const CsvReader& reader, const std::vector<std::string>& row, int width, bool suite,
                     const Columns& method, ExperimentSettings& settings)
{
    const std::string* field = row.data() + suite;
    const Columns problem = settingsOf(SettingGroup::problem);
    reader.settings(problem, field, settings);
    field += problem.size();
    const int dimension = settings.dimension;
    if (suite ? dimension > width : dimension != width)
        reader.fail("the dimension is " + std::to_string(dimension) + ", but the header has " +
                    std::to_string(width) + " coordinates");
    const ProblemEntry* entry = findProblem(settings.problem);  // none: refused with the settings below
    if (suite && entry != nullptr && dimension != entry->defaultDimension)
        reader.fail("the dimension is " + std::to_string(dimension) + ", where a suite runs " + settings.problem +
                    " in " + std::to_string(entry->defaultDimension) + " variables");
    if (suite && row.front() != std::to_string(problemNumber(settings.problem)))
        reader.fail("the suite's number of " + settings.problem + " is " +
                    std::to_string(problemNumber(settings.problem)) + ", not '" + row.front() + "'");

    RunRecord r;
    r.seed = static_cast<unsigned>(reader.integer(*field++, "seed", 0, UINT_MAX));
    r.bestValue = reader.finite(reader.real(*field++, "best value", exact), "best value");
    r.bestPoint = reader.point(field, dimension);
    for (int i = dimension; i < width; ++i) {
        if (!field[i].empty())
            reader.fail("coordinate x" + std::to_string(i + 1) + " of a problem of dimension " +
                        std::to_string(dimension) + " is not empty: '" + shown(field[i]) + "'");
    }
    field += width;
    r.evaluations = reader.integer(*field++, "evaluation count", 0, kMostEvaluations);
    r.generations = static_cast<int>(reader.integer(*field++, "generation count", 0, INT_MAX));
    r.moves = static_cast<int>(reader.integer(*field++, "move count", 0, INT_MAX));
    const std::optional<StopReason> stop = stopNamed(*field);
    if (!stop)
        reader.fail("the stop is not one of " + stopTokens() + ": '" + shown(*field) + "'");
    r.stop = *stop;
    ++field;
    if (*field != "true" && *field != "false")
        reader.fail("the success is neither true nor false: '" + shown(*field) + "'");
    r.success = *field++ == "true";
    r.seconds = reader.finite(reader.real(*field++, "wall time", wallTimeText), "wall time");
    r.hittingTimes = reader.hittingTimes(*field++, r.evaluations);

    reader.settings(method, field, settings);
    settings.firstSeed = r.seed;
    settings.runs = 1;
    if (const Setting* refused = firstRefused(settings))
        reader.fail(std::string(refused->name) + ": " + refused->refusal(settings, shown(refused->text(settings))));
    reader.checkFigures(r, settings);
    return r;
}

}  // namespace

const char* tokenOf(StopReason stop)
{
    return wordsOf(stop).token;
}

std::optional<StopReason> stopNamed(const std::string& token)
{
    for (const StopReasonWords& entry : stopReasonWords()) {
        if (token == entry.token)
            return entry.stop;
    }
    return std::nullopt;
}

std::string stopTokens()
{
    std::string tokens;
    for (const StopReasonWords& entry : stopReasonWords())
        tokens += (tokens.empty() ? "" : ", ") + std::string(entry.token);
    return tokens;
}

std::string recordHeader(int width, bool suite, const Columns& method)
{
    std::string header = (suite ? std::string(kSuiteColumn) + "," : "") +
                         settingColumns(settingsOf(SettingGroup::problem)) + "," + kFiguresBefore;
    for (int i = 1; i <= width; ++i)
        header += ",x" + std::to_string(i);
    return header + "," + kFiguresAfter + "," + settingColumns(method);
}

std::string recordRow(const ExperimentSettings& settings, const RunRecord& r, int width, bool suite,
                      const Columns& method)
{
    std::string row = suite ? std::to_string(problemNumber(settings.problem)) + "," : "";
    row += settingValues(settings, settingsOf(SettingGroup::problem)) + "," + std::to_string(r.seed) + "," +
           exact(r.bestValue);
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
           formatted("%.6f", r.seconds) + "," + times + "," + settingValues(settings, method);
}

CsvRecords readCsvRecords(std::istream& in, const std::string& name)
{
    CsvReader reader(in, name);
    CsvRecords result;
    std::vector<std::string> row;
    const bool read = reader.next(row);
    result.suite = read && !row.empty() && row.front() == kSuiteColumn;
    // The figures end with the hitting times; the coordinates stand before them.
    const auto figuresEnd = std::find(row.begin(), row.end(), kLastFigure);
    const int leading = result.suite + static_cast<int>(settingsOf(SettingGroup::problem).size()) + kColumnsBefore;
    const int dimension = static_cast<int>(figuresEnd - row.begin()) + 1 - kColumnsAfter - leading;
    const Columns method = figuresEnd == row.end() ? Columns() : methodColumnsNamed(figuresEnd + 1, row.cend());
    const int fixedColumns = leading + kColumnsAfter + static_cast<int>(method.size());
    std::string header;
    for (size_t i = 0; i < row.size(); ++i)
        header += (i ? "," : "") + row[i];
    if (!read || method.empty() || dimension < 0 || header != recordHeader(dimension, result.suite, method))
        reader.fail("not a file of per-run records (written by --format csv)");

    while (reader.next(row)) {
        if (row.size() != static_cast<size_t>(fixedColumns + dimension))
            reader.fail("expected " + std::to_string(fixedColumns + dimension) + " columns, found " +
                        std::to_string(row.size()));
        ExperimentSettings rowSettings;
        RunRecord record = readRecord(reader, row, dimension, result.suite, method, rowSettings);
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
    return result;
}

CsvRecords readCsvRecords(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::invalid_argument(shown(path, path.size()) + ": cannot be read");
    return readCsvRecords(in, path);
}

}  // namespace deopt
