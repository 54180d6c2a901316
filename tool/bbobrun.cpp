#include "bbobrun.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <CLI/CLI.hpp>

#include "coco.h"
#include "commandline.h"
#include "deopt/bbob.h"
#include "deopt/version.h"
#include "numbers.h"
#include "outputs.h"
#include "records.h"
#include "results.h"
#include "runner.h"
#include "targets.h"

namespace deopt::tool {

namespace {

constexpr double kFinalGap = 1e-8;  // COCO's final target f_opt + 1e-8
// The method settings that `bbob` sets itself: the budget, the target and success.
const std::vector<std::string> kSetByBbob = {"max_evaluations", "target_gap", "tolerance"};
// The settings that COCO's settings line names after the budget, at their
// defaults too, as it has since it was first written.
const std::vector<std::string> kFirstInCoco = {"restarts", "ipop"};
// The decades of the text table's aRT columns, 1e+1 .. 1e-8, and their places on the ladder.
constexpr int kTableDecades = 10;
constexpr int kLadderStepsPerDecade = 5;
constexpr int kLadderTop = 2;  // the ladder starts at 10^2

// "1-5,101-110" as the numbers it lists, each within [low, high].
std::vector<int> parseRanges(const std::string& option, const std::string& text, long long low, long long high)
{
    std::set<int> numbers;
    std::string part;
    const std::string accepted = "; accepted: numbers and ranges A-B within " + std::to_string(low) +
                                 (high > low ? " .. " + std::to_string(high) : std::string(" or more")) +
                                 ", comma-separated";
    for (size_t at = 0; at <= text.size(); ++at) {
        if (at < text.size() && text[at] != ',') {
            part += text[at];
            continue;
        }
        const size_t dash = part.find('-', 1);
        long long first = 0, last = 0;
        const bool read = dash == std::string::npos ? readDecimal(part, first) && readDecimal(part, last)
                                                    : readDecimal(part.substr(0, dash), first) &&
                                                          readDecimal(part.substr(dash + 1), last);
        if (!read || first < low || last > high || first > last)
            throw CLI::ValidationError(option, "'" + part + "' is refused" + accepted);
        for (long long n = first; n <= last; ++n)
            numbers.insert(static_cast<int>(n));
        part.clear();
    }
    return {numbers.begin(), numbers.end()};
}

struct Task {
    int function, dimension, instance;
};

// The run's targets: the ladder f_opt + 10^k, then f_opt + 1e-8 for success.
std::vector<Target> bbobTargets(double fopt)
{
    std::vector<Target> targets = targetsOf(fopt, 0.0);
    targets.back() = {kFinalGap, fopt + kFinalGap};
    return targets;
}

// Runs every task on `jobs` threads; the outcomes in the tasks' order.
std::vector<BbobRun> runAll(const CommandLine& c, const std::vector<Task>& tasks)
{
    std::vector<BbobRun> outcomes(tasks.size());
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto work = [&]() {
        for (size_t k = next++; k < tasks.size(); k = next++) {
            try {
                outcomes[k] = runBbobProblem(c, tasks[k].function, tasks[k].dimension, tasks[k].instance);
            } catch (...) {
                std::lock_guard<std::mutex> lock(failureLock);
                failure = std::current_exception();
                next = tasks.size();
            }
        }
    };
    std::vector<std::thread> threads;
    for (int j = 1; j < std::min<int>(c.jobs, static_cast<int>(tasks.size())); ++j)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
    return outcomes;
}

bool among(const Setting& setting, const std::vector<std::string>& names)
{
    return std::find(names.begin(), names.end(), setting.name) != names.end();
}

// The settings line of COCO's data: the budget, the restarts, then the
// method's settings, those that files gained later only where set otherwise
// than by default, as every file deopt writes has them.
std::string cocoSettings(const ExperimentSettings& s, const BbobSettings& b)
{
    std::string text = "budget=" + std::to_string(b.budget);
    const auto add = [&text, &s](const Setting& setting) {
        text += std::string(" ") + setting.name + "=" + setting.text(s);
    };
    for (const Setting& setting : settingTable()) {
        if (among(setting, kFirstInCoco))
            add(setting);
    }
    for (const Setting* setting : methodColumns({s})) {
        if (!among(*setting, kSetByBbob) && !among(*setting, kFirstInCoco))
            add(*setting);
    }
    return text;
}

// A run as a suite's problem of one run, its targets bbob's.
SuiteRow suiteRow(const BbobRun& o)
{
    const std::vector<RunRecord> records = {figuresOf(o.record)};
    SuiteRow row{o.settings.problem, o.settings.dimension, o.settings, records,
                 summarize(records, knownMinimum(o.settings), o.settings.tolerance), o.record.seconds};
    row.summary.targets = targetFigures(records, bbobTargets(knownMinimum(o.settings)));
    return row;
}

// A table per dimension: runs, hits of f_opt + 1e-8, and the aRT of each decade.
void writeTables(const BbobSettings& b, const std::vector<Task>& tasks, const std::vector<BbobRun>& outcomes,
                 std::ostream& out)
{
    for (int n : b.dimensions) {
        out << "bbob in " << n << "-D: budget " << b.budget * n << " evaluations, target f_opt + 1e-8\n";
        out << formatted("%4s %5s %5s", "f", "runs", "hits");
        for (int d = 0; d < kTableDecades; ++d)
            out << formatted(" %9s", formatted("1e%+d", 1 - d).c_str());
        out << "\n";
        for (int f : b.functions) {
            std::vector<RunRecord> records;
            for (size_t k = 0; k < tasks.size(); ++k)
                if (tasks[k].function == f && tasks[k].dimension == n)
                    records.push_back(figuresOf(outcomes[k].record));
            const std::vector<TargetFigures> figures = targetFigures(records, bbobTargets(0.0));
            out << formatted("%4d %5zu %5d", f, records.size(), figures.back().runsReached);
            for (int d = 0; d < kTableDecades; ++d) {
                const TargetFigures& target = figures[(kLadderTop - (1 - d)) * kLadderStepsPerDecade];
                out << formatted(" %9s", target.art ? formatted("%.3g", *target.art).c_str() : "inf");
            }
            out << "\n";
        }
        out << "\n";
    }
}

}  // namespace

ExperimentSettings withBbobLimits(ExperimentSettings s, long long budget, int dimension)
{
    s.maxEvaluations = budget * dimension;
    s.targetGap = kFinalGap;
    return s;
}

BbobRun runBbobProblem(const CommandLine& c, int function, int dimension, int instance)
{
    BbobRun o;
    ExperimentSettings& s = o.settings;
    s = withBbobLimits(c.settings, c.bbob.budget, dimension);
    s.problem = bbobProblemName(function, instance);
    s.dimension = dimension;
    s.runs = 1;
    s.firstSeed = static_cast<unsigned>(instance);
    s = resolveDefaults(s);
    const double fopt = bbob::optimalValue(function, dimension, instance);
    FunctionProblem inner = bbob::problem(function, dimension, instance);
    const Options options = optionsFor(s, fopt, s.firstSeed);
    CocoRunLog log(dimension, fopt, options.restarts != 0);
    const bool logging = !c.bbob.cocoDir.empty();
    // Every call of the objective passes here, in order: COCO's logger sees them all.
    FunctionProblem observed(inner.getLeftMargin(), inner.getRightMargin(), [&](const Vector& x) {
        const double y = inner.funmin(const_cast<Vector&>(x));
        if (logging)
            log.evaluation(x, y);
        return y;
    });
    o.record = runWith(observed, fopt, s, options);
    o.record.hittingTimes = hittingTimes(o.record.history, bbobTargets(fopt));
    o.record.success = o.record.bestValue <= fopt + kFinalGap;
    if (logging)
        o.coco = log.finish(o.record.restartEvaluations);
    return o;
}

CLI::App* addBbobCommand(CLI::App& app, CommandLine& c, std::string& format)
{
    CLI::App* sub = app.add_subcommand("bbob", "run COCO's bbob suite: each function, dimension and instance once, "
                                               "seeded with the instance, until f_opt + 1e-8 or the budget");
    BbobSettings& b = c.bbob;
    b.functions = parseRanges("--functions", "1-24", 1, bbob::kFunctions);
    b.dimensions = parseRanges("--dimensions", "2,3,5,10,20", bbob::kSmallestDimension, 1 << 16);
    b.instances = parseRanges("--instances", "1-5,101-110", 1, 1 << 30);
    sub->add_option_function<std::string>(
           "--functions", [&b](const std::string& t) { b.functions = parseRanges("--functions", t, 1, 24); },
           "functions, e.g. 1-24 (default: 1-24)")->type_name("LIST");
    sub->add_option_function<std::string>(
           "--dimensions", [&b](const std::string& t) { b.dimensions = parseRanges("--dimensions", t, 2, 1 << 16); },
           "dimensions (default: 2,3,5,10,20)")->type_name("LIST");
    sub->add_option_function<std::string>(
           "--instances", [&b](const std::string& t) { b.instances = parseRanges("--instances", t, 1, 1 << 30); },
           "instances (default: 1-5,101-110)")->type_name("LIST");
    sub->add_option_function<std::string>(
           "--budget",
           [&b](const std::string& t) {
               long long budget = 0;
               if (!readDecimal(t, budget) || budget < 1 || budget > (1LL << 40))
                   throw CLI::ValidationError("--budget", "'" + t + "' is refused; accepted: an integer 1 or more");
               b.budget = budget;
           },
           "evaluations per variable (default: 1000)")->type_name("B");
    sub->add_option("--coco", b.cocoDir, "write COCO's data of the runs to DIR")->type_name("DIR");
    sub->add_option("--algorithm", b.algorithm, "the algorithm's name in COCO's data (default: deopt)")
        ->type_name("NAME")->check(CLI::Validator(
            [](std::string& name) -> std::string {
                return name.empty() || name.find_first_of("'\n") != std::string::npos
                           ? "'" + name + "' is refused; accepted: a name without quotes or newlines"
                           : "";
            },
            ""));
    sub->add_option("--format", format,
                    "text (a table per dimension), csv (a record per run) or json (a summary per run, as a suite's)")
        ->type_name("FORMAT")->check(CLI::IsMember({"text", "csv", "json"}));
    sub->add_option("--trace", c.tracePath, "write a CSV row per generation of every run, and one per polish, to FILE")
        ->type_name("FILE")->check(outputFile());
    sub->add_option("--history", c.historyPath,
                    "write a CSV row per improvement of every run's best value, with its evaluation, to FILE")
        ->type_name("FILE")->check(outputFile());
    sub->add_option_function<std::string>(
           "--jobs",
           [&c](const std::string& t) {
               long long jobs = 0;
               if (!readDecimal(t, jobs) || jobs < 1 || jobs > 4096)
                   throw CLI::ValidationError("--jobs", "'" + t + "' is refused; accepted: an integer within 1 .. 4096");
               c.jobs = static_cast<int>(jobs);
           },
           "worker threads (default: the number of cores)")->type_name("N");
    // The method's settings, from their rows of the table, but those bbob sets itself.
    for (const Setting& setting : settingTable()) {
        const bool method = setting.group == SettingGroup::method || setting.group == SettingGroup::methodWhenSet;
        if (method && !among(setting, kSetByBbob))
            addSettingOption(*sub, setting, c.settings);
    }
    return sub;
}

int runBbob(const CommandLine& c, std::ostream& out, std::ostream& err)
{
    const BbobSettings& b = c.bbob;
    if (!c.iohDir.empty())
        throw std::invalid_argument("bbob: --ioh is refused; accepted: --coco DIR for COCO's data of the runs");
    std::vector<Task> tasks;
    for (int f : b.functions)
        for (int n : b.dimensions)
            for (int i : b.instances)
                tasks.push_back({f, n, i});
    // The trace and history files are checked before anything runs; their
    // rows name the method's settings that every run shares.
    RunOutputs outputs(c, {c.settings});
    const std::vector<BbobRun> outcomes = runAll(c, tasks);
    for (const BbobRun& o : outcomes)
        outputs.add(o.settings, o.record);
    if (!b.cocoDir.empty()) {
        CocoData data({b.algorithm, cocoSettings(c.settings, b),
                       std::string("deopt ") + kDeoptVersion + ": differential evolution with a polish, seed = instance"});
        for (size_t k = 0; k < tasks.size(); ++k)
            data.add(tasks[k].function, tasks[k].dimension, tasks[k].instance, outcomes[k].coco);
        data.write(b.cocoDir);
    }
    if (c.format == Format::text) {
        writeTables(b, tasks, outcomes, out);
    } else {
        // A record per run, as a suite's problems, each of one run.
        std::vector<ExperimentSettings> problems;
        for (const BbobRun& o : outcomes)
            problems.push_back(o.settings);
        const std::unique_ptr<SuiteWriter> writer = makeSuiteWriter(c.format, problems, out);
        for (const BbobRun& o : outcomes)
            writer->add(suiteRow(o));
        writer->finish();
    }
    return out.flush() && outputs.written(err) ? 0 : 1;
}

int mergeCoco(const std::string& outDir, const std::vector<std::string>& dirs)
{
    CocoData merged({});
    for (const std::string& dir : dirs)
        merged.read(dir);
    merged.write(outDir);
    return 0;
}

}  // namespace deopt::tool
