#include "deopt/solver.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <tuple>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <optional>
#include <set>
#include <utility>

#include "deopt/optiontable.h"
#include "deopt/version.h"
#include "machine.h"
#include "toldvalues.h"

namespace deopt {

namespace {
// The first line of a checkpoint; its number changes with the document's
// layout. Format 1 wrote the options as one line of values in a fixed order;
// format 2 writes each as a line of its own, by name, so a setting added
// later changes no reader.
constexpr const char* kCheckpointFormat = "deopt-solver-checkpoint 2";
constexpr const char* kFirstFormat = "deopt-solver-checkpoint 1";
}  // namespace

struct Solver::State {
    std::unique_ptr<detail::Machine> run;        // the method's state
    std::unique_ptr<detail::Machine> lookahead;  // a copy of the run that looks ahead, kept for its memory
    std::vector<Vector> points;                  // the points of the last ask
    bool asked = false;                          // whether points await their values
    detail::ToldValues ahead;                    // values told ahead and not yet used
    std::vector<double> taken;                   // every value the run has taken, in order: the checkpoint
    int batch = 1;                               // the most points one ask returns
    long long unused = 0;                        // values told that the run did not use
    std::function<void()> interrupted;           // setInterrupted's, called before each point made or value taken

    explicit State(const detail::RunSetup& setup)
        : run(detail::Machine::make(setup)), batch(setup.options.batchSize())
    {
    }

    /// Calls of the objective so far: every value told is taken, waits, or
    /// was given up.
    long long calls() const { return static_cast<long long>(taken.size() + ahead.size()) + unused; }
    /// The most points the next ask may hold: the batch, within the calls
    /// the limit leaves.
    int askable() const
    {
        const long long limit = run->getSetup().options.maxCalls;
        return limit > 0 ? static_cast<int>(std::min<long long>(batch, limit - calls())) : batch;
    }
    /// Ends the run when its limit leaves no call for the point it needs,
    /// which was not told ahead: it would be asked next.
    void endAtCallLimit()
    {
        const long long limit = run->getSetup().options.maxCalls;
        if (limit == 0 || run->done() || calls() < limit)
            return;
        run->stopAtCallLimit();
        unused += static_cast<long long>(ahead.clear());
    }
};

Solver::Solver() = default;
Solver::~Solver() = default;
Solver::Solver(Solver&&) noexcept = default;
Solver& Solver::operator=(Solver&&) noexcept = default;

Solver::Solver(const Vector& lower, const Vector& upper, const Options& options)
{
    options.validate();
    detail::checkBox(lower, upper);
    state = std::make_unique<State>(detail::RunSetup{lower, upper, true, options, nullptr, INT_MAX});
}

Solver::Solver(Problem& problem, const Options& options)
{
    options.validate();
    state = std::make_unique<State>(detail::setupOf(problem, options));
}

bool Solver::done() const { return state->run->done(); }

void Solver::setObserver(GenerationObserver observer) { state->run->setObserver(std::move(observer)); }

void Solver::setInterrupted(std::function<void()> interrupted) { state->interrupted = std::move(interrupted); }

const std::vector<Vector>& Solver::ask()
{
    State& s = *state;
    detail::Machine& run = *s.run;
    if (run.done())
        throw std::logic_error("Solver::ask: the run has ended");
    if (s.asked)
        return s.points;
    s.asked = true;
    size_t count = 0;
    const auto add = [&s, &count](const Vector& point) {
        // Into the memory of the last ask's points where there is one.
        if (count < s.points.size())
            s.points[count] = point;
        else
            s.points.push_back(point);
        ++count;
    };
    const int most = s.askable();
    // Points that the run needs whatever the values to come are handed out
    // as they are, without a look-ahead.
    if (s.ahead.empty() && run.knownNeeds() >= most) {
        for (int k = 0; k < most; ++k)
            add(run.knownNeed(k));
        s.points.resize(count);
        return s.points;
    }
    // Looks ahead on a copy of the run: each point it needs joins the batch,
    // and the copy goes on with a guess of its value, or with the value
    // itself where one was told ahead for exactly that point.
    if (s.lookahead)
        s.lookahead->copyFrom(run);
    else
        s.lookahead = run.clone();
    detail::Machine& copy = *s.lookahead;
    copy.setObserver(nullptr);
    const detail::Machine::DrawLease lease(copy);
    bool guessedSample = false;
    while (count < static_cast<size_t>(most) && !copy.done()) {
        if (s.interrupted) {
            try {
                s.interrupted();
            } catch (...) {
                // The run itself has not moved: only the copy looked ahead.
                s.asked = false;
                s.points.clear();
                s.ahead.releaseReserved();
                throw;
            }
        }
        const Vector& next = copy.need();
        if (const std::optional<double> told = s.ahead.reserve(next)) {
            copy.take(*told);
            continue;
        }
        add(next);
        const std::optional<double> guess = copy.guess();
        if (!guess)
            break;
        const bool sampling = copy.getStage() == detail::Machine::Stage::Sampling;
        guessedSample = guessedSample || sampling;
        copy.take(*guess);
        // Trials made from a population of guessed values would be guesses too.
        if (guessedSample && copy.getStage() != detail::Machine::Stage::Sampling)
            break;
    }
    s.points.resize(count);
    // Values told ahead that the run will not reach are given up.
    s.unused += static_cast<long long>(s.ahead.keepReserved());
    return s.points;
}

void Solver::tell(const std::vector<double>& values)
{
    State& s = *state;
    if (!s.asked)
        throw std::invalid_argument("Solver::tell: no points were asked since the last tell");
    if (values.size() != s.points.size())
        throw std::invalid_argument("Solver::tell: " + std::to_string(values.size()) + " values for " +
                                    std::to_string(s.points.size()) + " points asked");
    s.asked = false;
    if (s.points.size() == 1 && s.ahead.empty()) {
        s.taken.push_back(values[0]);
        s.run->take(values[0]);
        s.endAtCallLimit();
        return;
    }
    for (size_t k = 0; k < s.points.size(); ++k)
        s.ahead.add(s.points[k], values[k]);
    consume();
}

void Solver::consume()
{
    // Only a value told for exactly the point the run needs is used: the run
    // then makes the moves it makes without looking ahead.
    State& s = *state;
    detail::Machine& run = *s.run;
    const detail::Machine::DrawLease lease(run);
    while (!run.done()) {
        if (s.interrupted)
            s.interrupted();
        const std::optional<double> value = s.ahead.take(run.need());
        if (!value)
            break;
        s.taken.push_back(*value);
        run.take(*value);
    }
    if (run.done())
        s.unused += static_cast<long long>(s.ahead.clear());
    s.endAtCallLimit();
}

Result Solver::run(const BatchObjective& evaluate, const std::function<void()>& interrupted)
{
    setInterrupted(interrupted);
    std::vector<double> values;
    while (!done()) {
        const std::vector<Vector>& asked = ask();
        values.assign(asked.size(), 0.0);
        evaluate(asked, values);
        if (values.size() != asked.size())
            throw std::invalid_argument("the batch objective gave " + std::to_string(values.size()) +
                                        " values for " + std::to_string(asked.size()) + " points");
        tell(values);
    }
    return result();
}

const Options& Solver::options() const { return state->run->getSetup().options; }

Result Solver::result() const
{
    Result result = state->run->result();
    result.unusedEvaluations = state->unused;
    return result;
}

// The checkpoint: the run is a function of its options, its box and the
// values it has taken, so these are what is written; loading makes the run
// again from them, without calling the objective. Doubles are written as
// hexadecimal floats, which read back bit for bit, NaN and infinities included.

namespace {

// FNV-1a, 64 bits, of `text`, continuing from `sum`: a checksum that any
// change of a byte changes, cheap enough for documents of millions of values.
std::uint64_t fnv1a(const std::string& text, std::uint64_t sum = 0xcbf29ce484222325ULL)
{
    for (unsigned char c : text)
        sum = (sum ^ c) * 0x100000001b3ULL;
    return sum;
}

std::string checksumText(std::uint64_t sum)
{
    char buffer[20];
    snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(sum));
    return buffer;
}

std::string hex(double value)
{
    char buffer[40];
    snprintf(buffer, sizeof buffer, "%a", value);
    return buffer;
}

void writeValues(std::ostream& out, const char* name, const Vector& values)
{
    out << name << ' ' << values.size();
    for (double value : values)
        out << ' ' << hex(value);
    out << '\n';
}

[[noreturn]] void refuse(const std::string& what)
{
    throw std::invalid_argument("Solver::load: " + what);
}

// Thrown where an appended block ends before its checksum line is whole: the
// block is torn, as a crash while it was written leaves it.
struct TornBlock {};

// The first line of an appended block: "append" and the checksum of what it follows.
constexpr const char* kAppendLine = "append ";

// Reads the checkpoint's lines, each a name and its fields.
class CheckpointReader {
public:
    explicit CheckpointReader(std::istream& in) : input(in) {}

    // The fields of the next line, which must be named `name`.
    std::istringstream& line(const std::string& name)
    {
        std::string text;
        if (!nextLine(text))
            refuse("the document ends before its '" + name + "' line: it is cut");
        fields.clear();
        fields.str(text);
        std::string word;
        if (!(fields >> word) || word != name)
            refuse("line " + std::to_string(number) + ": expected '" + name + "'");
        return fields;
    }

    double real(std::istringstream& in, const char* what)
    {
        std::string word;
        if (!(in >> word))
            refuse("line " + std::to_string(number) + ": " + what + " is missing");
        char* end = nullptr;
        const double value = std::strtod(word.c_str(), &end);
        if (end != word.c_str() + word.size() || word.empty())
            refuse("line " + std::to_string(number) + ": " + what + " '" + word.substr(0, 40) + "' is not a number");
        return value;
    }

    long long integer(std::istringstream& in, const char* what, long long low, long long high)
    {
        std::string word;
        if (!(in >> word))
            refuse("line " + std::to_string(number) + ": " + what + " is missing");
        char* end = nullptr;
        errno = 0;
        const long long value = std::strtoll(word.c_str(), &end, 10);
        if (end != word.c_str() + word.size() || word.empty() || errno != 0 || value < low || value > high)
            refuse("line " + std::to_string(number) + ": " + what + " '" + word.substr(0, 40) + "' is not an integer in " +
                   std::to_string(low) + " .. " + std::to_string(high));
        return value;
    }

    Vector values(const std::string& name, long long most)
    {
        std::istringstream& in = line(name);
        const long long count = integer(in, "the count", 0, most);
        // Read one by one: the memory taken is the document's, whatever count it claims.
        Vector result;
        std::string word;
        while (static_cast<long long>(result.size()) < count && in >> word) {
            std::istringstream one(word);
            result.push_back(real(one, "a value"));
        }
        if (static_cast<long long>(result.size()) != count)
            refuse("line " + std::to_string(number) + ": " + std::to_string(result.size()) + " values for a count of " +
                   std::to_string(count));
        end(in);
        return result;
    }

    // Format 2's last line, and an appended block's: the checksum of every
    // line before it (of the block's lines, in a block), which it returns.
    std::uint64_t checksum()
    {
        const std::uint64_t expected = hash;
        std::istringstream& in = line("checksum");
        std::string word;
        in >> word;
        end(in);
        if (word != checksumText(expected))
            refuse("line " + std::to_string(number) +
                   ": the checksum does not match the document: it was changed or corrupted");
        return expected;
    }

    // Starts an appended block, whose lines a checksum of their own covers;
    // false where the document ends instead (blank lines and spaces aside).
    bool beginBlock()
    {
        for (int c = input.peek(); std::isspace(c); c = input.peek()) {
            if (input.get() == '\n')
                ++number;
        }
        if (input.peek() == std::char_traits<char>::eof())
            return false;
        hash = fnv1a("");
        inBlock = true;
        blockStart = number + 1;
        return true;
    }
    // The block was read whole.
    void endBlock() { inBlock = false; }
    // The number of the last line read.
    int lineNumber() const { return number; }

    // The library version that wrote the document, on its line: one of this
    // version or before, whose runs this one makes again.
    struct Library {
        std::tuple<int, int, int> version;
        std::string text;
        int line;
    };
    Library library()
    {
        std::istringstream& in = line("library");
        std::string version;
        in >> version;
        end(in);
        int parts[3];
        char dot1 = 0, dot2 = 0;
        std::istringstream numbers(version);
        const bool wellFormed = numbers >> parts[0] >> dot1 >> parts[1] >> dot2 >> parts[2] && dot1 == '.' &&
                                dot2 == '.' && numbers.peek() == std::char_traits<char>::eof();
        if (!wellFormed)
            refuse("line " + std::to_string(number) + ": '" + version.substr(0, 40) + "' is no library version");
        if (std::make_tuple(parts[0], parts[1], parts[2]) >
            std::make_tuple(DEOPT_VERSION_MAJOR, DEOPT_VERSION_MINOR, DEOPT_VERSION_PATCH))
            refuse("line " + std::to_string(number) + ": written by deopt " + version + ", a version after this one (" +
                   kDeoptVersion + ")");
        return {{parts[0], parts[1], parts[2]}, version, number};
    }

    // The first line, which names the document's format: whether it is the first format.
    bool format()
    {
        std::string text;
        if (!nextLine(text))
            refuse("the document is empty");
        if (text != kCheckpointFormat && text != kFirstFormat)
            refuse("line 1: not a checkpoint of this format: expected '" + std::string(kCheckpointFormat) + "'");
        return text == kFirstFormat;
    }

    // Format 2's options: "option NAME=VALUE" lines, in any order, each
    // setting at most once; the names absent keep the values they had before
    // they were settings, the method's as it is defined.
    Options namedOptions()
    {
        Options options = referenceOptions();
        std::set<std::string> seen;
        const std::string prefix = "option ";
        while (true) {
            std::string text;
            if (!nextLine(text))
                refuse("the document ends before its 'lower' line: it is cut");
            if (text.compare(0, prefix.size(), prefix) != 0) {
                pending = text;  // the next line's, read again by line()
                --number;
                return options;
            }
            const std::string setting = text.substr(prefix.size());
            const size_t equals = setting.find('=');
            const std::string name = setting.substr(0, equals);
            const OptionRow* row = findOption(name);
            if (equals == std::string::npos || row == nullptr)
                refuse("line " + std::to_string(number) + ": no setting is named '" + name.substr(0, 40) + "'");
            if (!seen.insert(name).second)
                refuse("line " + std::to_string(number) + ": '" + name + "' is set twice");
            if (!row->read(options, setting.substr(equals + 1)))
                refuse("line " + std::to_string(number) + ": '" + setting.substr(equals + 1, 40) +
                       "' is no value of " + name);
        }
    }

    void end(std::istringstream& in)
    {
        std::string extra;
        if (in >> extra)
            refuse("line " + std::to_string(number) + ": unexpected '" + extra.substr(0, 40) + "'");
    }

private:
    // The next line of the document, counted. In an appended block, the end
    // of the document before a line's newline tears the block, unless the
    // block's first line is no start of one.
    bool nextLine(std::string& text)
    {
        if (pending) {
            text = std::move(*pending);
            pending.reset();
        } else if (!std::getline(input, text)) {
            if (inBlock)
                throw TornBlock{};
            return false;
        } else {
            const bool first = inBlock && number + 1 == blockStart;
            const std::string start = kAppendLine;
            const bool startsBlock =
                text.compare(0, start.size(), start) == 0 || start.compare(0, text.size(), text) == 0;
            if (inBlock && input.eof() && (!first || startsBlock))
                throw TornBlock{};
            hash = fnv1a(text + '\n', hash);
        }
        ++number;
        return true;
    }

    std::istream& input;
    std::optional<std::string> pending;  // a line read ahead and not yet taken
    std::uint64_t hash = fnv1a("");  // of every line read so far
    std::istringstream fields;
    int number = 0;
    bool inBlock = false;  // whether an appended block is being read
    int blockStart = 0;    // the number of its first line
};

// Format 1's options: one line of values in a fixed order.
Options positionalOptions(CheckpointReader& reader)
{
    Options o = referenceOptions();  // what the settings it does not hold were when it was written
    std::istringstream& fields = reader.line("options");
    o.np = static_cast<int>(reader.integer(fields, "np", INT_MIN, INT_MAX));
    o.f = reader.real(fields, "f");
    o.cr = reader.real(fields, "cr");
    o.maxGenerations = static_cast<int>(reader.integer(fields, "maxGenerations", INT_MIN, INT_MAX));
    o.maxEvaluations = reader.integer(fields, "maxEvaluations", LLONG_MIN, LLONG_MAX);
    o.target = reader.real(fields, "target");
    o.spread = reader.real(fields, "spread");
    o.polish = static_cast<Polish>(reader.integer(fields, "polish", 0, static_cast<int>(Polish::None)));
    o.polishTolerance = reader.real(fields, "polishTolerance");
    o.polishMoves = static_cast<int>(reader.integer(fields, "polishMoves", INT_MIN, INT_MAX));
    o.seed = static_cast<unsigned>(reader.integer(fields, "seed", 0, UINT_MAX));
    o.workers = static_cast<int>(reader.integer(fields, "workers", INT_MIN, INT_MAX));
    o.batch = static_cast<int>(reader.integer(fields, "batch", INT_MIN, INT_MAX));
    o.updating = static_cast<Updating>(reader.integer(fields, "updating", 0, static_cast<int>(Updating::Deferred)));
    o.restarts = static_cast<int>(reader.integer(fields, "restarts", INT_MIN, INT_MAX));
    o.ipop = reader.integer(fields, "ipop", 0, 1) == 1;
    reader.end(fields);
    return o;
}

// Values told in all: far more than any run could hold in memory is corruption.
constexpr long long kMostValues = 1LL << 40;

}  // namespace

namespace {

// Why the run cannot be written now, for `who`: nothing when it can.
void checkWritable(const detail::Machine& run, bool asked, const std::string& who)
{
    if (asked)
        throw std::logic_error(who + ": points are asked and not told; save between a tell and the next ask");
    // A loaded run has no observer: the values alone could not make the stop again.
    const Result sofar = run.result();
    if (sofar.stop == StopReason::ObserverStop || sofar.polishEnd == PolishEnd::ObserverStop)
        throw std::logic_error(who + ": the observer stopped this run, and a checkpoint holds no observer: "
                                     "loaded, it would go on as another run");
}

// The values told, from the run's value number `from`: those it took, those
// told ahead that still wait (all of them: they are few, a batch or so), and
// the count of the values given up; then the end of the part.
void writeTold(std::ostream& out, const std::vector<double>& taken, size_t from,
               const std::vector<detail::ToldValues::Entry>& waiting, long long unused)
{
    out << "taken " << taken.size() - from;
    for (size_t k = from; k < taken.size(); ++k)
        out << ' ' << hex(taken[k]);
    out << '\n';
    out << "ahead " << waiting.size() << '\n';
    for (const detail::ToldValues::Entry& told : waiting) {
        writeValues(out, "point", told.point);
        out << "value " << hex(told.value) << '\n';
    }
    out << "unused " << unused << '\n';
    out << "end\n";
}

// Writes `body` and the line of its checksum, which it returns.
std::uint64_t writeChecked(std::ostream& to, const std::string& body, const char* who)
{
    const std::uint64_t sum = fnv1a(body);
    to << body << "checksum " << checksumText(sum) << '\n';
    if (!to)
        throw std::runtime_error(std::string(who) + ": the checkpoint could not be written");
    return sum;
}

// The values told ahead of a checkpoint, or of a block appended to it.
std::vector<detail::ToldValues::Entry> readAhead(CheckpointReader& reader, size_t variables)
{
    std::istringstream& aheadLine = reader.line("ahead");
    const long long count = reader.integer(aheadLine, "the count", 0, kMostValues);
    reader.end(aheadLine);
    std::vector<detail::ToldValues::Entry> waiting;
    for (long long k = 0; k < count; ++k) {
        Vector point = reader.values("point", INT_MAX);
        if (point.size() != variables)
            refuse("a point told ahead has " + std::to_string(point.size()) + " coordinates for " +
                   std::to_string(variables) + " variables");
        std::istringstream& valueLine = reader.line("value");
        const double value = reader.real(valueLine, "the value");
        reader.end(valueLine);
        waiting.push_back({std::move(point), value});
    }
    return waiting;
}

long long readUnused(CheckpointReader& reader)
{
    std::istringstream& unusedLine = reader.line("unused");
    const long long unused = reader.integer(unusedLine, "the count", 0, kMostValues);
    reader.end(unusedLine);
    reader.end(reader.line("end"));
    return unused;
}

}  // namespace

Solver::DocumentEnd Solver::save(std::ostream& to) const
{
    const State& s = *state;
    checkWritable(*s.run, s.asked, "Solver::save");
    const detail::RunSetup& setup = s.run->getSetup();
    const Options& o = setup.options;
    std::ostringstream out;
    out << kCheckpointFormat << '\n';
    out << "library " << kDeoptVersion << '\n';
    for (const OptionRow& row : optionTable())
        out << "option " << row.field << '=' << row.text(o) << '\n';
    writeValues(out, "lower", setup.lower);
    writeValues(out, "upper", setup.upper);
    writeTold(out, s.taken, 0, s.ahead.waitingValues(), s.unused);
    return {writeChecked(to, out.str(), "Solver::save"), static_cast<long long>(s.taken.size())};
}

Solver::DocumentEnd Solver::append(std::ostream& to, const DocumentEnd& after) const
{
    const State& s = *state;
    checkWritable(*s.run, s.asked, "Solver::append");
    if (after.taken < 0 || after.taken > static_cast<long long>(s.taken.size()))
        throw std::invalid_argument("Solver::append: the document ends after " + std::to_string(after.taken) +
                                    " values taken, and this run has taken " + std::to_string(s.taken.size()) +
                                    ": it is another run's");
    std::ostringstream out;
    out << kAppendLine << checksumText(after.checksum) << '\n';
    writeTold(out, s.taken, static_cast<size_t>(after.taken), s.ahead.waitingValues(), s.unused);
    return {writeChecked(to, out.str(), "Solver::append"), static_cast<long long>(s.taken.size())};
}

Solver Solver::load(std::istream& in)
{
    std::optional<DocumentEnd> end;
    return load(in, end);
}

Solver Solver::load(std::istream& in, std::optional<DocumentEnd>& end)
{
    CheckpointReader reader(in);
    const bool firstFormat = reader.format();
    const CheckpointReader::Library writer = reader.library();

    const Options o = firstFormat ? positionalOptions(reader) : reader.namedOptions();
    // Before 0.7.0 a run with a budget gave its polish no share of it: this
    // version would replay its values onto other points.
    if (writer.version < std::make_tuple(0, 7, 0) && detail::keepsPolishShare(o))
        refuse("line " + std::to_string(writer.line) + ": written by deopt " + writer.text +
               ", whose runs with a budget and a polish budget kept no share of it for the polish; this version "
               "keeps one, so it cannot make that run again");
    const Vector lower = reader.values("lower", INT_MAX);
    const Vector upper = reader.values("upper", INT_MAX);
    Solver solver;
    try {
        solver = Solver(lower, upper, o);
    } catch (const std::invalid_argument& error) {
        refuse(std::string("its settings are refused: ") + error.what());
    }
    State& s = *solver.state;
    s.taken = reader.values("taken", kMostValues);
    std::vector<detail::ToldValues::Entry> waiting = readAhead(reader, lower.size());
    s.unused = readUnused(reader);
    // Format 1 had no checksum, and no blocks follow it.
    std::optional<std::uint64_t> last;
    if (firstFormat) {
        std::string rest;
        if (in >> rest)
            refuse("text follows its end");
    } else {
        last = reader.checksum();
    }
    // Each block appended since holds the values the run took after the
    // document or block before it, and in place of theirs the values then
    // waiting and the count given up; it names the checksum of what it
    // follows. A torn last block is left out: the run is then the one saved
    // by the block before it.
    while (last && reader.beginBlock()) {
        try {
            std::istringstream& head = reader.line("append");
            std::string follows;
            head >> follows;
            reader.end(head);
            if (follows != checksumText(*last))
                refuse("line " + std::to_string(reader.lineNumber()) + ": the block follows a checksum of " +
                       follows.substr(0, 40) + ", not this document's " + checksumText(*last) +
                       ": it was appended to another run's checkpoint");
            const Vector more = reader.values("taken", kMostValues);
            std::vector<detail::ToldValues::Entry> blockWaiting = readAhead(reader, lower.size());
            const long long blockUnused = readUnused(reader);
            last = reader.checksum();
            reader.endBlock();
            s.taken.insert(s.taken.end(), more.begin(), more.end());
            waiting = std::move(blockWaiting);
            s.unused = blockUnused;
        } catch (const TornBlock&) {
            last.reset();
        }
    }
    end.reset();
    if (last)
        end = DocumentEnd{*last, static_cast<long long>(s.taken.size())};
    // The run is made again from the values it took, in order.
    detail::Machine& run = *s.run;
    for (double value : s.taken) {
        if (run.done())
            refuse("it holds more values than its run takes");
        run.take(value);
    }
    for (detail::ToldValues::Entry& told : waiting)
        s.ahead.add(told.point, told.value);
    solver.consume();
    return solver;
}

}  // namespace deopt
