#include "records.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "deopt/bbob.h"
#include "deopt/problemtable.h"
#include "deopt/detail/statistics.h"
#include "experiment.h"
#include "numbers.h"
#include "targets.h"

namespace deopt::tool {

namespace {

// The first column of a suite's records.
const char* const kSuiteColumn = "suite";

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

// What deopt writes, and so all a records file may hold, is printable ASCII in
// lines that each end with LF; never a UTF-8 byte-order mark.
const char* const kByteOrderMark = "\xEF\xBB\xBF";

// The figures' columns of a header whose point has `width` coordinates:
// "seed,best_value,x1,...,hitting_times".
std::string figureColumns(int width)
{
    std::string columns;
    const auto add = [&columns](const std::string& column) { columns += (columns.empty() ? "" : ",") + column; };
    for (const Figure& figure : recordFigures()) {
        if (figure.column == nullptr)
            continue;
        if (!figure.isPoint())
            add(figure.column);
        for (int i = 1; figure.isPoint() && i <= width; ++i)
            add(figure.column + std::to_string(i));
    }
    return columns;
}

// A record's fields under those columns.
std::string figureFields(const RunRecord& r, int width)
{
    std::string fields;
    bool first = true;
    for (const Figure& figure : recordFigures()) {
        if (figure.column == nullptr || (figure.isPoint() && width == 0))
            continue;
        fields += (first ? "" : ",") + (figure.isPoint() ? pointText(r.bestPoint, width) : figure.text(r));
        first = false;
    }
    return fields;
}

// The figures' columns but the point's, which a row always has, and the last
// of them, which ends the figures in a header.
int fixedFigureColumns()
{
    return static_cast<int>(std::count_if(recordFigures().begin(), recordFigures().end(),
                                          [](const Figure& f) { return f.column != nullptr && !f.isPoint(); }));
}
const char* lastFigureColumn()
{
    const auto& figures = recordFigures();
    return std::find_if(figures.rbegin(), figures.rend(), [](const Figure& f) { return f.column != nullptr; })->column;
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
    // The figures that follow from one another: a run without a point met no
    // value, so its best value is still "no value"; success is whether the best
    // value reached the known minimum, as the run judged it.
    void checkFigures(const RunRecord& r, const ExperimentSettings& s) const
    {
        if (r.bestPoint.empty() != (r.bestValue == kNoValue))
            fail("the best value is " + exact(r.bestValue) + " and the point is " +
                 (r.bestPoint.empty() ? "empty" : "given") + ", where a run leaves no point only when it met no "
                 "value, and its best value is then " + exact(kNoValue));
        const double minimum = knownMinimum(s);
        int function = 0, instance = 0;
        if (readBbobProblemName(s.problem, function, instance)) {
            // A bbob run succeeds at COCO's final target, f_opt + 1e-8.
            if (r.success != (r.bestValue <= minimum + kBbobFinalGap))
                fail(std::string("the success is ") + (r.success ? "true" : "false") + ", but the best value " +
                     exact(r.bestValue) + (r.success ? " is above" : " reaches") + " f_opt + 1e-8 (f_opt " +
                     roundTrip(minimum) + ")");
            checkHittingTimes(r, bbobTargets(minimum));
            return;
        }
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
            if (!printable(line[i]))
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
    // deopt bbob's records are a suite's of problem number 0, one run of each
    // (function, dimension, instance), in bbob's dimensions.
    int function = 0, instance = 0;
    const bool bbobRun = suite && readBbobProblemName(settings.problem, function, instance);
    if (bbobRun && dimension < bbob::kSmallestDimension)
        reader.fail("the dimension is " + std::to_string(dimension) + ", where bbob's functions have " +
                    std::to_string(bbob::kSmallestDimension) + " variables or more");
    const ProblemEntry* entry = findProblem(settings.problem);  // none: refused with the settings below
    if (suite && entry != nullptr && dimension != entry->defaultDimension)
        reader.fail("the dimension is " + std::to_string(dimension) + ", where a suite runs " + settings.problem +
                    " in " + std::to_string(entry->defaultDimension) + " variables");
    if (suite && row.front() != std::to_string(problemNumber(settings.problem)))
        reader.fail("the suite's number of " + settings.problem + " is " +
                    std::to_string(problemNumber(settings.problem)) + ", not '" + row.front() + "'");

    RunRecord r;
    for (const Figure& figure : recordFigures()) {
        if (figure.column == nullptr)
            continue;
        try {
            if (figure.isPoint()) {
                r.bestPoint = readPoint(field, dimension, width);
                field += width;
            } else {
                figure.read(r, *field++);
            }
        } catch (const std::invalid_argument& wrong) {
            reader.fail(wrong.what());
        }
    }

    reader.settings(method, field, settings);
    settings.firstSeed = r.seed;
    settings.runs = 1;
    // A bbob run's problem is none of the table's; its other settings follow the table's rules.
    for (const Setting& setting : settingTable()) {
        if (!(bbobRun && setting.group == SettingGroup::problem) && !setting.accepts(settings))
            reader.fail(std::string(setting.name) + ": " + setting.refusal(settings, shown(setting.text(settings))));
    }
    reader.checkFigures(r, settings);
    return r;
}

}  // namespace

std::string recordHeader(int width, bool suite, const Columns& method)
{
    return (suite ? std::string(kSuiteColumn) + "," : "") + settingColumns(settingsOf(SettingGroup::problem)) +
           "," + figureColumns(width) + "," + settingColumns(method);
}

std::string recordRow(const ExperimentSettings& settings, const RunRecord& r, int width, bool suite,
                      const Columns& method)
{
    return (suite ? std::to_string(problemNumber(settings.problem)) + "," : "") +
           settingValues(settings, settingsOf(SettingGroup::problem)) + "," + figureFields(r, width) + "," +
           settingValues(settings, method);
}

CsvRecords readCsvRecords(std::istream& in, const std::string& name)
{
    CsvReader reader(in, name);
    CsvRecords result;
    std::vector<std::string> row;
    const bool read = reader.next(row);
    result.suite = read && !row.empty() && row.front() == kSuiteColumn;
    // The figures end with their last column; the coordinates stand among them.
    const auto figuresEnd = std::find(row.begin(), row.end(), lastFigureColumn());
    const int fixedColumns = result.suite + static_cast<int>(settingsOf(SettingGroup::problem).size()) +
                             fixedFigureColumns();
    const int dimension = static_cast<int>(figuresEnd - row.begin()) + 1 - fixedColumns;
    const Columns method = figuresEnd == row.end() ? Columns() : methodColumnsNamed(figuresEnd + 1, row.cend());
    std::string header;
    for (size_t i = 0; i < row.size(); ++i)
        header += (i ? "," : "") + row[i];
    if (!read || method.empty() || dimension < 0 || header != recordHeader(dimension, result.suite, method))
        reader.fail("not a file of per-run records (written by --format csv)");

    while (reader.next(row)) {
        const size_t columns = fixedColumns + dimension + method.size();
        if (row.size() != columns)
            reader.fail("expected " + std::to_string(columns) + " columns, found " + std::to_string(row.size()));
        ExperimentSettings rowSettings = referenceSettings();  // what the columns it lacks were
        RunRecord record = readRecord(reader, row, dimension, result.suite, method, rowSettings);
        // A suite's problems differ; the runs of each must share their settings.
        const size_t problem = std::find_if(result.problems.begin(), result.problems.end(),
                                            [&](const auto& p) {
                                                return p.problem == rowSettings.problem &&
                                                       p.dimension == rowSettings.dimension;
                                            }) -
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

}  // namespace deopt::tool
