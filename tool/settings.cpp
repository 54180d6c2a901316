#include "settings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "deopt/detail/alternatives.h"
#include "deopt/detail/numbertext.h"
#include "deopt/optiontable.h"
#include "deopt/problemtable.h"
#include "numbers.h"

namespace deopt::tool {

namespace {

constexpr long long kLargestSeed = 4294967295LL;  // seeds are the generator's 32-bit unsigned values
const char* const kNoTargetGap = "none";          // the text of a target gap that is not given

// What the rows that check themselves accept, in words.
constexpr char kAtLeastOne[] = "an integer >= 1";
constexpr char kPositive[] = "a finite number > 0";
constexpr char kGap[] = "none or a finite number >= 0";
constexpr char kTruth[] = "true or false";
const char* const kTrue = "true";
const char* const kFalse = "false";

template <const char* words>
std::string fixed(const ExperimentSettings&)
{
    return words;
}

std::string anyPolish(const ExperimentSettings&) { return tokens<Polish>(); }

std::string eitherUpdating(const ExperimentSettings&) { return tokens<Updating>(); }

std::string oneOfTheProblems(const ExperimentSettings&)
{
    return "one of " + problemNames();
}

std::string dimensionsOf(const ExperimentSettings& s)
{
    const ProblemEntry* entry = findProblem(s.problem);
    return entry ? entry->dimensionRule() + " for " + s.problem : kAtLeastOne;
}

bool acceptsDimension(const ExperimentSettings& s)
{
    const ProblemEntry* entry = findProblem(s.problem);
    return s.dimension >= 1 && (entry == nullptr || entry->acceptsDimension(s.dimension));
}

// The first seed of R runs is at most 4294967296 - R: the last run's seed is a 32-bit value too.
bool acceptsSeeds(const ExperimentSettings& s)
{
    return s.firstSeed + static_cast<long long>(s.runs) - 1 <= kLargestSeed;
}

std::string seedsFor(const ExperimentSettings& s)
{
    return "0 .. " + std::to_string(kLargestSeed - std::max(s.runs, 1) + 1) + ", so that all " +
           std::to_string(s.runs) + " runs' seeds are within 0 .. " + std::to_string(kLargestSeed);
}

bool positiveFinite(double value) { return std::isfinite(value) && value > 0; }

// x0 is a point of the problem's box at the run's dimension, or none.
bool acceptsStart(const ExperimentSettings& s)
{
    const ProblemEntry* entry = findProblem(s.problem);
    if (s.x0.empty() || entry == nullptr || s.dimension < 1)
        return true;
    Options start;
    start.x0 = s.x0;
    try {
        start.validateStart(entry->lower(s.dimension), entry->upper(s.dimension));
    } catch (const std::invalid_argument&) {
        return false;
    }
    return true;
}

std::string startFor(const ExperimentSettings& s)
{
    const ProblemEntry* entry = findProblem(s.problem);
    const std::string words = std::to_string(std::max(s.dimension, 1)) +
                              " finite coordinates separated by commas, within the box";
    if (entry == nullptr || s.dimension < 1)
        return words;
    // The box as the problem table gives it: one pair for every coordinate, or a pair per coordinate.
    const Vector lower = entry->lower(s.dimension), upper = entry->upper(s.dimension);
    std::string box;
    const bool uniform = std::all_of(lower.begin(), lower.end(), [&](double l) { return l == lower[0]; }) &&
                         std::all_of(upper.begin(), upper.end(), [&](double u) { return u == upper[0]; });
    for (size_t i = 0; i < (uniform ? 1 : lower.size()); ++i)
        box += std::string(i ? " x " : "") + "[" + roundTrip(lower[i]) + ", " + roundTrip(upper[i]) + "]";
    return words + " of " + s.problem + ", " + box + (uniform && lower.size() > 1 ? "^" + std::to_string(lower.size()) : "");
}

bool always(const ExperimentSettings&) { return true; }

// The library's options as a run of `s` takes them, for its rules: with a
// target where the run has one (its value, which needs the known minimum,
// matters to no rule of another field).
Options ruledOptions(const ExperimentSettings& s)
{
    Options options = s;
    if (s.targetGap)
        options.target = *s.targetGap;
    return options;
}

// The library's first rule of `field` that refuses the options, or nullptr.
const OptionRule* refusingRule(const char* field, const Options& options)
{
    for (const OptionRule& rule : optionRules()) {
        if (std::string(rule.field) == field && !rule.accepts(options))
            return &rule;
    }
    return nullptr;
}

// The library's first rule of `field`.
const OptionRule& firstRule(const char* field)
{
    for (const OptionRule& rule : optionRules()) {
        if (std::string(rule.field) == field)
            return rule;
    }
    throw std::logic_error(std::string("the library has no rule of ") + field);
}

// How each type of setting is written and read back.
std::string textOf(const std::string& value) { return value; }
std::string textOf(double value) { return roundTrip(value); }
template <class Enum, std::enable_if_t<std::is_enum_v<Enum>, int> = 0>
std::string textOf(Enum value)
{
    return tokenOf(value);
}
std::string textOf(const std::optional<double>& value) { return value ? roundTrip(*value) : kNoTargetGap; }
std::string textOf(bool value) { return value ? kTrue : kFalse; }
std::string textOf(const Vector& point) { return detail::coordinatesText(point, ' ', roundTrip); }
template <class Integer, std::enable_if_t<std::is_integral_v<Integer>, int> = 0>
std::string textOf(Integer value)
{
    return std::to_string(value);
}

bool readInto(const std::string& text, std::string& value)
{
    value = text;
    return true;
}
bool readInto(const std::string& text, double& value) { return readReal(text, value); }
template <class Enum, std::enable_if_t<std::is_enum_v<Enum>, int> = 0>
bool readInto(const std::string& text, Enum& value)
{
    return readToken(text, value);
}
bool readInto(const std::string& text, bool& value)
{
    value = text == kTrue;
    return text == kTrue || text == kFalse;
}
bool readInto(const std::string& text, std::optional<double>& value)
{
    double gap = 0.0;
    if (text == kNoTargetGap)
        value.reset();
    else if (readReal(text, gap))
        value = gap;
    else
        return false;
    return true;
}
// A point: coordinates separated by commas, as the command line gives them,
// or by single spaces, as a record writes them.
bool readInto(const std::string& text, Vector& point)
{
    return detail::readCoordinates(text, text.find(',') != std::string::npos ? ',' : ' ', point, readReal);
}
template <class Integer, std::enable_if_t<std::is_integral_v<Integer>, int> = 0>
bool readInto(const std::string& text, Integer& value)
{
    long long read = 0;
    if (!readDecimal(text, read) || read < std::numeric_limits<Integer>::min() ||
        read > std::numeric_limits<Integer>::max())
        return false;
    value = static_cast<Integer>(read);
    return true;
}

using S = ExperimentSettings;
using G = SettingGroup;

// Nothing shown in the summaries.
const SettingShown kUnshown;

template <class Member>
struct HeldType;
template <class T>
struct HeldType<T Options::*> {
    using type = T;
};

// A setting of the library's Options as the program holds it.
Setting::Member memberOf(const OptionRow::Member& member)
{
    return std::visit(
        [](auto field) -> Setting::Member {
            using T = typename HeldType<decltype(field)>::type;
            return static_cast<T S::*>(field);
        },
        member);
}

// A setting of the library's option table, whose option, column, json key,
// member and rules are the table's, with what the program says of it. A row
// that reads its value by name, or takes a narrower range than the library's
// rule, checks itself (ownAccepts, ownAccepted).
Setting methodSetting(const char* field, SettingGroup group, const char* valueName, const char* help,
                      SettingShown shown, const char* defaultShown = nullptr,
                      bool (*ownAccepts)(const S&) = nullptr, std::string (*ownAccepted)(const S&) = nullptr)
{
    const OptionRow* row = findOption(field);
    if (row == nullptr || row->column == nullptr)
        throw std::logic_error(std::string("the library has no setting of the program named ") + field);
    return {row->column, row->option, row->column, row->column, group, memberOf(row->member), valueName, help,
            defaultShown, shown, ownAccepts ? nullptr : row->field, ownAccepts, ownAccepted};
}

std::string anyMethod(const ExperimentSettings&)
{
    return tokens<Method>();
}

const std::vector<Setting> kSettings = {
    {"problem", "--problem", "problem", "problem", G::problem, &S::problem, "NAME",
     "the problem to minimise, by its name in --list-problems", nullptr, kUnshown, nullptr,
     [](const S& s) { return findProblem(s.problem) != nullptr; }, oneOfTheProblems},
    {"dimension", "--dim", "dimension", "dimension", G::problem, &S::dimension, "N",
     "number of variables, for problems of any dimension", "7 for styblinski-tang, the problem's own otherwise",
     kUnshown, nullptr, acceptsDimension, dimensionsOf},
    {"runs", "--runs", nullptr, "runs", G::runRange, &S::runs, "R", "number of runs", nullptr, kUnshown, nullptr,
     [](const S& s) { return s.runs >= 1; }, fixed<kAtLeastOne>},
    {"first_seed", "--seed", nullptr, "first_seed", G::runRange, &S::firstSeed, "S",
     "first seed; the runs use seeds S .. S+R-1, each within 0 .. 4294967295", nullptr, kUnshown, nullptr,
     acceptsSeeds, seedsFor},
    methodSetting("np", G::method, "NP", "population size, 0 (the method's own) or at least 3",
                  {"NP", true, "np", "10n"}, "10 per variable"),
    methodSetting("f", G::method, "F", "differential weight F > 0", {"F", true, "f"}),
    methodSetting("cr", G::method, "CR", "crossover rate, 0 < CR < 1", {"CR", true, "cr"}),
    methodSetting("maxGenerations", G::method, "G", "generation limit, at least 1", {"generation limit", true}),
    // Read by name, so any value read is accepted.
    methodSetting("polish", G::method, "NAME",
                  "the polish: steepest descent with an armijo, golden or fibonacci line search, lbfgsb, or none",
                  {"polish", true}, nullptr, always, anyPolish),
    methodSetting("polishMoves", G::method, "M",
                  "the polish stops after this many moves if it has not converged, at least 1",
                  {"polish moves", true}),
    {"tolerance", "--tolerance", "tolerance", "tolerance", G::method, &S::tolerance, "T",
     "success tolerance T > 0 (see above)", nullptr, {"tolerance", true}, nullptr,
     [](const S& s) { return positiveFinite(s.tolerance); }, fixed<kPositive>},
    methodSetting("maxEvaluations", G::method, "N", "evaluations a run may make, the polish's included, which keeps its budget of them (at most half) from the "
                  "evolution; 0 for no budget",
                  {"budget"}),
    {"target_gap", "--target-gap", "target_gap", "target_gap", G::method, &S::targetGap, "GAP",
     "the evolution stops once its best value is within GAP >= 0 of the known minimum", nullptr, {"target gap"},
     nullptr, [](const S& s) { return !s.targetGap || (std::isfinite(*s.targetGap) && *s.targetGap >= 0); },
     fixed<kGap>},
    methodSetting("spread", G::methodWhenSet, "S",
                  "the evolution has converged once its population's values span less than S > 0", {"spread"}),
    methodSetting("polishMaxEvaluations", G::methodWhenSet, "N",
                  "evaluations each polish may make, its differences included, kept from the evolution of a run with a "
                  "budget (at most half of it); 0: no budget of its own",
                  {"polish budget"}),
    methodSetting("maxCalls", G::methodWhenSet, "N",
                  "calls of the objective a run may make: the run is cut there (stop call_limit); the program "
                  "evaluates one point at a time, so its calls are its evaluations; 0: no limit",
                  {"call limit"}),
    methodSetting("lbfgsbMemory", G::methodWhenSet, "M", "the corrections L-BFGS-B's model keeps, at least 1",
                  {"lbfgsb memory"}),
    methodSetting("lbfgsbFactr", G::methodWhenSet, "F",
                  "L-BFGS-B stops once f falls by at most F x machine epsilon relative to max(|f|, 1), F >= 0",
                  {"lbfgsb factr"}),
    methodSetting("lbfgsbPgtol", G::methodWhenSet, "G",
                  "L-BFGS-B stops once the projected gradient's largest entry is at most G >= 0", {"lbfgsb pgtol"}),
    methodSetting("spreadRelative", G::methodWhenSet, "R",
                  "and once they span less than S + R x |best value|, R >= 0: a test in the objective's own units",
                  {"relative spread"}),
    methodSetting("polishTolerance", G::methodWhenSet, "T", "the polish stops once the RMS gradient is below T > 0",
                  {"polish tolerance"}),
    methodSetting("polishToleranceRelative", G::methodWhenSet, "R",
                  "and once it is below T + R x |f| (L-BFGS-B: its pgtol G + R x |f|), R >= 0: a stop in the "
                  "objective's own units",
                  {"relative polish tolerance"}),
    methodSetting("restarts", G::methodWhenSet, "N",
                  "independent restarts after the first run while the target is not reached and the budget lasts; "
                  "-1: until then (needs --target-gap or --max-evaluations, which deopt bbob sets itself)",
                  {"restarts"}),
    methodSetting("ipop", G::methodWhenSet, "", "each restart doubles the population (IPOP)", {"ipop"}, nullptr,
                  always, fixed<kTruth>),
    // Read by name, so any value read is accepted.
    methodSetting("updating", G::methodWhenSet, "WHEN",
                  "when an improved trial takes its parent's place: immediate (the method), or deferred to the "
                  "generation's end",
                  {"updating"}, nullptr, always, eitherUpdating),
    // Read by name, so any value read is accepted.
    methodSetting("method", G::methodWhenSet, "NAME",
                  "the method of evolution: tournament, or lshade, jso or lsrtde (which need --max-evaluations)",
                  {"method"}, nullptr, always, anyMethod),
    methodSetting("historySize", G::methodWhenSet, "H",
                  "slots of lshade's, jso's or lsrtde's success-history memory; 0: the method's own", {"H"}),
    methodSetting("pBest", G::methodWhenSet, "P",
                  "the share of the best members lshade or jso draws pbest from, 0 < P <= 1; 0: the method's own",
                  {"p"}),
    methodSetting("archiveRate", G::methodWhenSet, "A",
                  "lshade's or jso's archive holds A x NP replaced parents, A > 0; 0: the method's own",
                  {"archive rate"}),
    // Checked against the problem's box, which the library's rule does not know.
    methodSetting("x0", G::methodWhenSet, "X1,X2,...",
                  "a point of the box that takes the place of the first population's first member, as SciPy's x0",
                  {}, "none", acceptsStart, startFor),
};
}  // namespace

bool Setting::accepts(const ExperimentSettings& s) const
{
    return rule ? refusingRule(rule, ruledOptions(s)) == nullptr : ownAccepts(s);
}

std::string Setting::accepted(const ExperimentSettings& s) const
{
    if (!rule)
        return ownAccepted(s);
    const OptionRule* refusing = refusingRule(rule, ruledOptions(s));
    return refusing ? refusing->accepted : firstRule(rule).accepted;
}

std::string Setting::text(const ExperimentSettings& s) const
{
    return std::visit([&s](auto field) { return textOf(s.*field); }, member);
}

template <class T>
bool holdsInteger(T ExperimentSettings::*)
{
    return std::is_integral_v<T> && !std::is_same_v<T, bool>;
}

void Setting::read(ExperimentSettings& s, const std::string& text) const
{
    if (std::visit([&](auto field) { return readInto(text, s.*field); }, member))
        return;
    // "1e1" or "0x10" for a count: say why, rather than that it is out of range.
    long long decimal = 0;
    if (std::visit([](auto field) { return holdsInteger(field); }, member) && !readDecimal(text, decimal))
        throw std::invalid_argument(text + " is not a decimal integer; accepted: " + accepted(s));
    throw std::invalid_argument(refusal(s, text));
}

bool Setting::same(const ExperimentSettings& a, const ExperimentSettings& b) const
{
    return std::visit([&](auto field) { return a.*field == b.*field; }, member);
}

const ExperimentSettings& referenceSettings()
{
    static const ExperimentSettings reference = [] {
        ExperimentSettings s;
        static_cast<Options&>(s) = referenceOptions();
        return s;
    }();
    return reference;
}

bool Setting::atReference(const ExperimentSettings& s) const
{
    return same(s, referenceSettings());
}

std::string Setting::refusal(const ExperimentSettings& s, const std::string& value) const
{
    return value + " is refused; accepted: " + accepted(s);
}

std::string problemNames()
{
    std::string names;
    for (const ProblemEntry& entry : problemTable())
        names += (names.empty() ? "" : ", ") + entry.name;
    return names;
}

int problemNumber(const std::string& name)
{
    const std::vector<ProblemEntry>& table = problemTable();
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].name == name)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

const std::vector<Setting>& settingTable()
{
    return kSettings;
}

const Setting* firstRefused(const ExperimentSettings& s)
{
    for (const Setting& setting : kSettings) {
        if (!setting.accepts(s))
            return &setting;
    }
    return nullptr;
}

void ExperimentSettings::validate() const
{
    if (const Setting* refused = firstRefused(*this))
        throw std::invalid_argument(std::string(refused->name) + ": " + refused->refusal(*this, refused->text(*this)));
}

Columns settingsOf(SettingGroup group)
{
    Columns columns;
    for (const Setting& setting : kSettings) {
        if (setting.group == group)
            columns.push_back(&setting);
    }
    return columns;
}

Columns methodColumns(const std::vector<ExperimentSettings>& problems)
{
    Columns columns = settingsOf(SettingGroup::method);
    for (const Setting* setting : settingsOf(SettingGroup::methodWhenSet)) {
        if (std::any_of(problems.begin(), problems.end(), [&](const auto& s) { return !setting->atReference(s); }))
            columns.push_back(setting);
    }
    return columns;
}

std::string settingColumns(const Columns& columns)
{
    std::string names;
    for (const Setting* setting : columns)
        names += (names.empty() ? "" : ",") + std::string(setting->column);
    return names;
}

std::string settingValues(const ExperimentSettings& s, const Columns& columns)
{
    std::string values;
    for (size_t i = 0; i < columns.size(); ++i)
        values += (i ? "," : "") + columns[i]->text(s);
    return values;
}

bool sameMethod(const ExperimentSettings& a, const ExperimentSettings& b)
{
    for (const Setting& setting : kSettings) {
        if (setting.group != SettingGroup::runRange && !setting.same(a, b))
            return false;
    }
    return true;
}

}  // namespace deopt::tool
