#include "ioh.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "deopt/problemtable.h"
#include "numbers.h"

namespace deopt::tool {

namespace fs = std::filesystem;

namespace {

// Every run of every problem is the suite's first instance of it.
const char* const kInstance = "_i1";
const char* const kRunHeader = "\"function evaluation\" \"best-so-far f(x)\"";
const char* const kSeedsComment = "% seeds ";
const char* const kPairSeparator = ", ";
const char* const kNameValue = " = ";
constexpr int kLinesPerBlock = 3;  // the info line, the comment, the data file's line
constexpr mode_t kFileMode = 0644;

std::string infoFile(const std::string& problem)
{
    return "IOHprofiler_f" + std::to_string(problemNumber(problem)) + kInstance + ".info";
}

std::string dataFile(const ExperimentSettings& s)
{
    const std::string id = std::to_string(problemNumber(s.problem));
    return "data_f" + id + "/IOHprofiler_f" + id + "_DIM" + std::to_string(s.dimension) + kInstance + ".dat";
}

// A path for a one-line message.
std::string named(const fs::path& path)
{
    return shown(path.string(), path.string().size());
}

// A setting as the info file's pairs hold it: numbers bare, words quoted.
std::string infoValue(const std::string& text)
{
    double number = 0.0;
    return readReal(text, number) ? text : "'" + text + "'";
}

std::string infoLine(const ExperimentSettings& s, const std::string& label)
{
    std::string line = "suite = 'deopt', funcId = " + std::to_string(problemNumber(s.problem)) + ", funcName = '" +
                       s.problem + "', DIM = " + std::to_string(s.dimension) + ", algId = '" + label +
                       "', maximization = F";
    for (const Setting* setting : methodColumns({s}))
        line += kPairSeparator + std::string(setting->column) + kNameValue + infoValue(setting->text(s));
    return line;
}

// The comment line: the runs' seeds (in seed order) as ranges, "% seeds 1-10, 21-30".
std::string seedsComment(const std::vector<RunRecord>& runs)
{
    std::string ranges;
    for (size_t i = 0; i < runs.size(); ++i) {
        size_t last = i;
        while (last + 1 < runs.size() && runs[last + 1].seed == runs[last].seed + 1ULL)
            ++last;
        ranges += (ranges.empty() ? "" : kPairSeparator) + std::to_string(runs[i].seed) +
                  (last > i ? "-" + std::to_string(runs[last].seed) : "");
        i = last;
    }
    return kSeedsComment + ranges;
}

// The data file's line of the info block: its path, then each run's "1:<evaluations>|<best value>".
std::string dataLine(const ExperimentSettings& s, const std::vector<RunRecord>& runs)
{
    std::string line = dataFile(s);
    for (const RunRecord& r : runs)
        line += kPairSeparator + std::string("1:") + std::to_string(r.evaluations) + "|" + roundTrip(r.bestValue);
    return line;
}

// A run's part of the data file.
std::string runLines(const RunRecord& r)
{
    std::string lines = std::string(kRunHeader) + "\n";
    long long last = 0;
    for (const Improvement& improvement : r.history) {
        lines += std::to_string(improvement.evaluation) + " " + roundTrip(improvement.value) + "\n";
        last = improvement.evaluation;
    }
    // The run goes on to its last evaluation without improving.
    if (last != r.evaluations)
        lines += std::to_string(r.evaluations) + " " + roundTrip(r.bestValue) + "\n";
    return lines;
}

bool writable(const fs::path& dir)
{
    return fs::is_directory(dir) && access(dir.c_str(), W_OK | X_OK) == 0;
}

// Whether the info file `info` has a block for the data file `data`.
bool hasBlockFor(const fs::path& info, const std::string& data)
{
    std::ifstream in(info);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(data + ",", 0) == 0 || line == data)
            return true;
    }
    return false;
}

std::invalid_argument cannotWrite(const std::string& dir, const std::string& why = {})
{
    return std::invalid_argument("--ioh: cannot write in the folder " + named(dir) + (why.empty() ? "" : " (" + why + ")"));
}

std::invalid_argument holdsData(const std::string& dir, const ExperimentSettings& s)
{
    return std::invalid_argument("--ioh: " + named(dir) + " already holds data of " + s.problem + " in " +
                                 std::to_string(s.dimension) + " variables (" + dataFile(s) +
                                 "); accepted: a folder without it (deopt merge --ioh joins the folders of shards)");
}

// Appends `text` to the file at `path`, under a lock, so that writers of other
// dimensions of the problem at the same time keep each other's blocks.
bool appendLocked(const fs::path& path, const std::string& text)
{
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kFileMode);
    if (file < 0)
        return false;
    bool whole = flock(file, LOCK_EX) == 0;
    for (size_t done = 0; whole && done < text.size();) {
        const ssize_t n = write(file, text.data() + done, text.size() - done);
        whole = n > 0 || (n < 0 && errno == EINTR);
        done += n > 0 ? static_cast<size_t>(n) : 0;
    }
    return close(file) == 0 && whole;
}

}  // namespace

void IohWriter::check(const std::string& dir, const std::vector<ExperimentSettings>& problems)
{
    if (dir.empty())
        throw std::invalid_argument("--ioh: an empty name is not a folder; accepted: the name of a folder");
    // A folder still to be made is made in its nearest existing ancestor.
    fs::path existing = dir;
    std::error_code error;
    while (!fs::exists(existing, error) && existing.has_relative_path() && existing != existing.parent_path())
        existing = existing.parent_path();
    if (existing.empty())
        existing = ".";
    if (!writable(existing))
        throw cannotWrite(dir);
    if (existing != fs::path(dir))
        return;
    for (const ExperimentSettings& s : problems) {
        if (fs::exists(fs::path(dir) / dataFile(s), error) || hasBlockFor(fs::path(dir) / infoFile(s.problem), dataFile(s)))
            throw holdsData(dir, s);
    }
}

IohWriter::IohWriter(const std::string& d, const std::string& l, const std::vector<ExperimentSettings>& problems)
    : dir(d), label(l)
{
    check(dir, problems);
    std::error_code error;
    fs::create_directories(dir, error);
    if (!writable(dir))
        throw cannotWrite(dir, error ? error.message() : "");
    for (const ExperimentSettings& s : problems) {
        const fs::path path = fs::path(dir) / dataFile(s);
        fs::create_directories(path.parent_path(), error);
        // Made here or refused: another writer may have made it since the check.
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
        const int why = errno;
        if (file < 0) {
            releaseUnused();
            if (why == EEXIST)
                throw holdsData(dir, s);
            throw cannotWrite(dir, std::generic_category().message(why));
        }
        close(file);
        claimed.push_back(path.string());
    }
}

IohWriter::~IohWriter()
{
    releaseUnused();
}

void IohWriter::releaseUnused()
{
    for (const std::string& path : claimed) {
        const bool used = std::any_of(blocks.begin(), blocks.end(), [&](const Block& b) {
            return fs::path(dir) / dataFile(b.settings) == fs::path(path);
        });
        if (!used)
            std::remove(path.c_str());
    }
    claimed.clear();
}

void IohWriter::startProblem(const ExperimentSettings& settings)
{
    failed |= data.is_open() && !data.flush();
    data.close();
    blocks.push_back({settings, {}});
    data.open(fs::path(dir) / dataFile(settings));
    failed |= !data;
}

void IohWriter::add(const ExperimentSettings& settings, const RunRecord& record)
{
    if (blocks.empty() || blocks.back().settings.problem != settings.problem ||
        blocks.back().settings.dimension != settings.dimension)
        startProblem(settings);
    data << runLines(record);
    blocks.back().runs.push_back(figuresOf(record));
}

bool IohWriter::finish(std::ostream& err)
{
    failed |= data.is_open() && !data.flush();
    data.close();
    // A problem's info file holds a block per dimension; this writer's blocks
    // of a problem are appended together, after those of other dimensions.
    for (size_t i = 0; i < blocks.size(); ++i) {
        const std::string& problem = blocks[i].settings.problem;
        const auto earlier = std::find_if(blocks.begin(), blocks.begin() + i,
                                          [&](const Block& b) { return b.settings.problem == problem; });
        if (earlier != blocks.begin() + i)
            continue;
        std::string text;
        for (size_t j = i; j < blocks.size(); ++j) {
            if (blocks[j].settings.problem == problem)
                text += infoLine(blocks[j].settings, label) + "\n" + seedsComment(blocks[j].runs) + "\n" +
                        dataLine(blocks[j].settings, blocks[j].runs) + "\n";
        }
        failed |= !appendLocked(fs::path(dir) / infoFile(problem), text);
    }
    releaseUnused();
    if (failed)
        err << "deopt: writing the IOHprofiler data to " << named(dir) << " failed\n";
    return !failed;
}

std::string defaultLabel(const ExperimentSettings& given)
{
    std::string label = "deopt";
    for (const Setting& setting : settingTable()) {
        if (setting.shown.label != nullptr)
            label += "-" + std::string(setting.shown.label) +
                     (setting.shown.labelDefault && setting.atReference(given) ? setting.shown.labelDefault
                                                                             : setting.text(given));
    }
    return label;
}

bool acceptableLabel(const std::string& label)
{
    return !label.empty() && std::all_of(label.begin(), label.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '_' || c == '+' || c == '-';
    });
}

namespace {

// Reads the files of a folder of IOHprofiler data, failing with the file and line.
class IohReader {
public:
    explicit IohReader(const fs::path& d) : dir(d) {}

    // The blocks of the info file `name`.
    std::vector<IohBlock> blocksOf(const std::string& name)
    {
        const std::vector<std::string> lines = linesOf(dir / name);
        if (lines.size() % kLinesPerBlock != 0)
            fail(dir / name, lines.size(), "the file does not end with a whole block of three lines");
        std::vector<IohBlock> blocks;
        for (size_t first = 0; first < lines.size(); first += kLinesPerBlock)
            blocks.push_back(block(name, first + 1, lines[first], lines[first + 1], lines[first + 2]));
        return blocks;
    }

private:
    [[noreturn]] void fail(const fs::path& file, size_t line, const std::string& what) const
    {
        throw std::invalid_argument(named(file) + ":" + std::to_string(line) + ": " + what);
    }

    // The lines of a file that deopt wrote: each ends with a newline.
    std::vector<std::string> linesOf(const fs::path& path) const
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            fail(path, 0, "cannot be read");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            if (in.eof())
                fail(path, lines.size() + 1, "the last line has no newline at its end: the file is cut short");
            lines.push_back(line);
        }
        return lines;
    }

    IohBlock block(const std::string& name, size_t at, const std::string& info, const std::string& comment,
                   const std::string& data) const
    {
        const fs::path file = dir / name;
        IohBlock b;
        b.where = named(file) + ":" + std::to_string(at);
        readSettings(file, at, info, b);
        if (infoFile(b.settings.problem) != name || infoLine(b.settings, b.label) != info)
            fail(file, at, "not an info line as deopt writes it: '" + shown(info) + "'");
        b.runs = readRuns(b.settings, file, at + 2);
        if (comment.rfind(kSeedsComment, 0) != 0)
            fail(file, at + 1, "not the runs' seeds as deopt writes them: '" + shown(comment) + "'");
        giveSeeds(file, at + 1, comment.substr(std::string(kSeedsComment).size()), b.runs);
        if (seedsComment(b.runs) != comment)
            fail(file, at + 1, "not the runs' seeds as deopt writes them: '" + shown(comment) + "'");
        if (dataLine(b.settings, b.runs) != data)
            fail(file, at + 2, "the runs are not those of " + dataFile(b.settings) + " as deopt writes them");
        return b;
    }

    // The problem, dimension, algorithm and method's settings of an info line.
    void readSettings(const fs::path& file, size_t at, const std::string& line, IohBlock& b) const
    {
        std::map<std::string, std::string> pairs;
        std::string rest = line;
        for (size_t end; !rest.empty(); rest = end == std::string::npos ? "" : rest.substr(end + 2)) {
            end = rest.find(kPairSeparator);
            const std::string pair = rest.substr(0, end);
            const size_t equals = pair.find(kNameValue);
            std::string value = equals == std::string::npos ? "" : pair.substr(equals + 3);
            if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
                value = value.substr(1, value.size() - 2);
            pairs[pair.substr(0, equals)] = value;
        }
        b.settings = referenceSettings();  // what the settings the line does not name were
        b.settings.problem = pairs["funcName"];
        b.label = pairs["algId"];
        long long dimension = 0;
        if (findProblem(b.settings.problem) == nullptr || !readDecimal(pairs["DIM"], dimension) ||
            dimension < 1 || dimension > INT_MAX || !acceptableLabel(b.label))
            fail(file, at, "not an info line as deopt writes it: '" + shown(line) + "'");
        b.settings.dimension = static_cast<int>(dimension);
        // The method's settings of methodWhenSet are there only when not the reference's.
        for (const Setting& setting : settingTable()) {
            if (setting.group != SettingGroup::method &&
                (setting.group != SettingGroup::methodWhenSet || pairs.count(setting.column) == 0))
                continue;
            try {
                setting.read(b.settings, pairs[setting.column]);
            } catch (const std::invalid_argument& refused) {
                fail(file, at, std::string(setting.name) + ": " + shown(refused.what(), std::string::npos));
            }
        }
        if (const Setting* refused = firstRefused(b.settings))
            fail(file, at, std::string(refused->name) + ": " + refused->refusal(b.settings, refused->text(b.settings)));
    }

    // The runs of the block's data file, read back as deopt wrote them.
    std::vector<RunRecord> readRuns(const ExperimentSettings& s, const fs::path& info, size_t at) const
    {
        const fs::path path = dir / dataFile(s);
        const std::vector<std::string> lines = linesOf(path);
        std::vector<RunRecord> runs;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i] == kRunHeader) {
                runs.emplace_back();
                continue;
            }
            const size_t space = lines[i].find(' ');
            Improvement improvement{0, 0.0};
            if (runs.empty() || space == std::string::npos ||
                !readDecimal(lines[i].substr(0, space), improvement.evaluation) ||
                !readReal(lines[i].substr(space + 1), improvement.value))
                fail(path, i + 1, "not a run's line as deopt writes it: '" + shown(lines[i]) + "'");
            runs.back().history.push_back(improvement);
            runs.back().evaluations = improvement.evaluation;
            runs.back().bestValue = improvement.value;
        }
        std::string text;
        for (const RunRecord& r : runs)
            text += runLines(r);
        std::string written;
        for (const std::string& line : lines)
            written += line + "\n";
        if (text != written)
            fail(info, at, "the data file " + dataFile(s) + " is not as deopt writes runs");
        return runs;
    }

    // Gives the runs, in order, the seeds of the comment's ranges "1-10, 21-30".
    void giveSeeds(const fs::path& file, size_t at, const std::string& ranges, std::vector<RunRecord>& runs) const
    {
        std::vector<long long> seeds;
        std::istringstream in(ranges);
        for (std::string range; std::getline(in, range, ',');) {
            range.erase(0, range.find_first_not_of(' '));
            const size_t dash = range.find('-');
            long long first = 0, last = 0;
            if (!readDecimal(range.substr(0, dash), first) ||
                !readDecimal(dash == std::string::npos ? range : range.substr(dash + 1), last) || last < first || last - first >= static_cast<long long>(runs.size()))
                fail(file, at, "the seeds '" + shown(ranges) + "' are not ranges of the runs' seeds");
            for (long long seed = first; seed <= last; ++seed)
                seeds.push_back(seed);
        }
        if (seeds.size() != runs.size())
            fail(file, at, "the comment gives " + std::to_string(seeds.size()) + " seeds to " +
                               std::to_string(runs.size()) + " runs");
        for (size_t i = 0; i < runs.size(); ++i)
            runs[i].seed = static_cast<unsigned>(seeds[i]);
    }

    fs::path dir;
};

}  // namespace

std::vector<IohBlock> readIohFolder(const std::string& dir)
{
    if (!fs::is_directory(dir))
        throw std::invalid_argument(named(dir) + ": not a folder of IOHprofiler data");
    const std::regex infoName("IOHprofiler_f[0-9]+" + std::string(kInstance) + "\\.info");
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        if (std::regex_match(entry.path().filename().string(), infoName))
            names.push_back(entry.path().filename().string());
    }
    if (names.empty())
        throw std::invalid_argument(named(dir) + ": holds no IOHprofiler_f<id>_i1.info file");
    std::sort(names.begin(), names.end());
    IohReader reader(dir);
    std::vector<IohBlock> blocks;
    for (const std::string& name : names) {
        for (IohBlock& block : reader.blocksOf(name))
            blocks.push_back(std::move(block));
    }
    return blocks;
}

bool mergeIohFolders(const std::string& out, const std::vector<std::string>& dirs, std::ostream& err)
{
    std::vector<IohBlock> merged;  // a block per problem and dimension
    for (const std::string& dir : dirs) {
        for (IohBlock& block : readIohFolder(dir)) {
            if (!merged.empty() && block.label != merged.front().label)
                throw std::invalid_argument(block.where + ": the algorithm is '" + block.label + "', where " +
                                            merged.front().where + " has '" + merged.front().label + "'");
            auto same = std::find_if(merged.begin(), merged.end(), [&](const IohBlock& b) {
                return b.settings.problem == block.settings.problem && b.settings.dimension == block.settings.dimension;
            });
            if (same == merged.end()) {
                merged.push_back(std::move(block));
                continue;
            }
            if (!sameMethod(same->settings, block.settings))
                throw std::invalid_argument(block.where + ": the settings differ from those of " + same->where);
            for (RunRecord& run : block.runs)
                same->runs.push_back(std::move(run));
        }
    }
    // As one run writes them: each problem's runs in seed order, problems in the table's order.
    std::vector<ExperimentSettings> problems;
    for (IohBlock& block : merged) {
        std::sort(block.runs.begin(), block.runs.end(),
                  [](const RunRecord& a, const RunRecord& b) { return a.seed < b.seed; });
        for (size_t i = 1; i < block.runs.size(); ++i) {
            if (block.runs[i].seed == block.runs[i - 1].seed)
                throw std::invalid_argument("seed " + std::to_string(block.runs[i].seed) + " of " +
                                            block.settings.problem + " in " +
                                            std::to_string(block.settings.dimension) +
                                            " variables appears more than once: the folders' seeds overlap");
        }
    }
    std::sort(merged.begin(), merged.end(), [](const IohBlock& a, const IohBlock& b) {
        const int pa = problemNumber(a.settings.problem), pb = problemNumber(b.settings.problem);
        return pa != pb ? pa < pb : a.settings.dimension < b.settings.dimension;
    });
    for (const IohBlock& block : merged)
        problems.push_back(block.settings);
    IohWriter writer(out, merged.front().label, problems);
    for (const IohBlock& block : merged) {
        for (const RunRecord& run : block.runs)
            writer.add(block.settings, run);
    }
    return writer.finish(err);
}

}  // namespace deopt::tool
