#include "commandline.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include <CLI/CLI.hpp>

#include "deopt/problemtable.h"
#include "runner.h"
#include "deopt/version.h"

namespace deopt {

namespace {

constexpr long long kLargestSeed = 4294967295LL;  // seeds are the generator's 32-bit unsigned values
constexpr int kMostJobs = 4096;
constexpr int kIntMax = std::numeric_limits<int>::max();

const char* const kDescription =
    "deopt: differential evolution with tournament-chosen donors and a steepest-descent polish.\n"
    "With no arguments it runs the reference experiment: 30 runs, seeds 1 to 30, on the\n"
    "7-variable Styblinski-Tang function, printing a line per generation and a report.\n"
    "A run succeeds when its best value f reaches the known minimum f*:\n"
    "  |f - f*| <= T (1 + |f*|)   (T = --tolerance: absolute near 0, relative for large |f*|).";

// A check that a floating-point value is finite and lies in an open or half-open range.
CLI::Validator realIn(const std::string& accepted, bool (*inRange)(double))
{
    return CLI::Validator(
        [accepted, inRange](std::string& text) -> std::string {
            double value = 0.0;
            if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value) || !inRange(value))
                return "value " + text + " is not accepted: " + accepted;
            return {};
        },
        accepted);
}

CLI::Validator problemName()
{
    std::string names;
    for (const ProblemEntry& entry : problemTable())
        names += (names.empty() ? "" : ", ") + entry.name;
    return CLI::Validator(
        [names](std::string& name) -> std::string {
            if (findProblem(name) == nullptr)
                return "'" + name + "' is not a problem; accepted: " + names;
            return {};
        },
        "PROBLEM");
}

std::string seedRange(long long first, int runs)
{
    return "--seed: the runs would use seeds " + std::to_string(first) + " .. " +
           std::to_string(first + runs - 1) + "; accepted: seeds within 1 .. " + std::to_string(kLargestSeed);
}

// Checks that need several options at once. Returns the complaint, or empty.
std::string checkTogether(CommandLine& c, long long firstSeed)
{
    ExperimentSettings& s = c.settings;
    if (firstSeed < 1 || firstSeed + s.runs - 1 > kLargestSeed)
        return seedRange(firstSeed, s.runs);
    s.firstSeed = static_cast<unsigned>(firstSeed);
    if (c.command != CommandLine::Command::experiment)
        return {};
    const ProblemEntry& entry = *findProblem(s.problem);
    if (!c.dimensionGiven)
        s.dimension = entry.defaultDimension;
    if (!entry.acceptsDimension(s.dimension))
        return "--dim: " + s.problem + " does not have " + std::to_string(s.dimension) +
               " variables; accepted: " + entry.dimensionRule();
    return {};
}

bool givenOutsideMerge(const CLI::App& app)
{
    for (const CLI::Option* option : app.get_options()) {
        if (option->count() > 0)
            return true;
    }
    return false;
}

Format formatNamed(const std::string& name)
{
    return name == "csv" ? Format::csv : name == "json" ? Format::json : Format::text;
}

// The options that choose the problem, the seeds and the method's settings.
// Returns the --dim option, whose default depends on the problem.
CLI::Option* addExperimentOptions(CLI::App& app, ExperimentSettings& s, long long& firstSeed)
{
    const auto positive = [](double v) { return v > 0; };
    app.add_option("--problem", s.problem, "the problem to minimise (see --list-problems)")
        ->type_name("NAME")->capture_default_str()->check(problemName());
    CLI::Option* dim = app.add_option("--dim", s.dimension,
                                      "number of variables, for problems of any dimension "
                                      "(default: 7 for styblinski-tang, the problem's own otherwise)")
                           ->type_name("N")->check(CLI::Range(1, kIntMax));
    app.add_option("--runs", s.runs, "number of runs")
        ->type_name("R")->capture_default_str()->check(CLI::Range(1, kIntMax));
    app.add_option("--seed", firstSeed, "first seed; the runs use seeds S .. S+R-1")
        ->type_name("S")->capture_default_str()->check(CLI::Range(1LL, kLargestSeed));
    app.add_option("--np", s.np, "population size, at least 3 (default: 10 per variable)")
        ->type_name("NP")->check(CLI::Range(3, kIntMax));
    app.add_option("--f", s.f, "differential weight F > 0")
        ->type_name("F")->capture_default_str()->check(realIn("a finite number > 0", positive));
    app.add_option("--cr", s.cr, "crossover rate, 0 < CR < 1")
        ->type_name("CR")->capture_default_str()
        ->check(realIn("a number with 0 < CR < 1", [](double v) { return v > 0 && v < 1; }));
    app.add_option("--max-generations", s.maxGenerations, "generation limit")
        ->type_name("G")->capture_default_str()->check(CLI::Range(1, kIntMax));
    app.add_option("--polish", s.polish, "line search of the final descent, or none")
        ->type_name("NAME")->capture_default_str()->check(CLI::IsMember({"armijo", "golden", "fibonacci", "none"}));
    app.add_option("--polish-moves", s.polishMoves, "the polish stops after this many moves if it has not converged")
        ->type_name("M")->capture_default_str()->check(CLI::Range(1, kIntMax));
    app.add_option("--tolerance", s.tolerance, "success tolerance T > 0 (see above)")
        ->type_name("T")->capture_default_str()->check(realIn("a finite number > 0", positive));
    return dim;
}

CLI::Option* addFormatOption(CLI::App& app, std::string& format, const std::string& description)
{
    return app.add_option("--format", format, description)
        ->type_name("FORMAT")->capture_default_str()->check(CLI::IsMember({"text", "csv", "json"}));
}

}  // namespace

std::optional<int> parseCommandLine(int argc, char** argv, CommandLine& c)
{
    CLI::App app(kDescription, "deopt");
    app.set_version_flag("--version", std::string("deopt ") + kDeoptVersion);
    long long firstSeed = c.settings.firstSeed;
    std::string format = "text";
    c.jobs = availableCores();

    CLI::Option* dim = addExperimentOptions(app, c.settings, firstSeed);
    addFormatOption(app, format,
                    "text (progress lines and the report), csv (a row per run) or json (settings, runs, summary)");
    app.add_option("--trace", c.tracePath, "write a CSV row per generation of every run to FILE")->type_name("FILE");
    app.add_option("--jobs", c.jobs, "worker threads (default: the number of cores)")
        ->type_name("N")->check(CLI::Range(1, kMostJobs));
    CLI::Option* suite = app.add_flag("--suite", "run every problem of the table (or --problems) at its own dimension");
    app.add_option("--problems", c.suiteProblems, "with --suite: the problems to run, comma-separated")
        ->type_name("LIST")->delimiter(',')->check(problemName())->needs(suite);
    CLI::Option* list = app.add_flag("--list-problems", "list the problems with their boxes and known minima");
    suite->excludes(dim)->excludes("--problem")->excludes("--trace")->excludes(list);

    CLI::App* merge = app.add_subcommand("merge", "print the report of per-run CSV records of disjoint seeds, "
                                                  "as one run over all those seeds prints it");
    merge->add_option("files", c.mergeFiles, "files written by --format csv")
        ->type_name("FILE")->required()->check(CLI::ExistingFile);
    addFormatOption(*merge, format, "text (the report), csv (a row per run) or json");

    std::string complaint;
    try {
        app.parse(argc, argv);
        c.dimensionGiven = dim->count() > 0;
        c.command = merge->parsed() ? CommandLine::Command::merge
                    : suite->count() > 0 ? CommandLine::Command::suite
                    : list->count() > 0  ? CommandLine::Command::listProblems
                                         : CommandLine::Command::experiment;
        c.format = formatNamed(format);
        if (merge->parsed() && givenOutsideMerge(app))
            complaint = "merge: takes only files and --format";
        else
            complaint = checkTogether(c, firstSeed);
    } catch (const CLI::CallForHelp&) {
        fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::CallForVersion&) {
        printf("deopt %s\n", kDeoptVersion);
        return 0;
    } catch (const CLI::ParseError& error) {
        complaint = error.what();
    }
    if (complaint.empty())
        return std::nullopt;
    fprintf(stderr, "deopt: %s (see deopt --help)\n", complaint.c_str());
    return 2;
}

}  // namespace deopt
