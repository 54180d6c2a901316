#include "commandline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include <CLI/CLI.hpp>

#include "deopt/problemtable.h"
#include "deopt/version.h"
#include "ioh.h"
#include "numbers.h"
#include "runner.h"

namespace deopt::tool {

namespace {

constexpr int kMostJobs = 4096;

const char* const kDescription =
    "deopt: differential evolution with tournament-chosen donors and an L-BFGS-B polish.\n"
    "With no arguments it runs the reference experiment: 30 runs, seeds 1 to 30, on the\n"
    "7-variable Styblinski-Tang function, printing a line per generation and a report.\n"
    "Without --problem or --suite, and with --reference, the method is as it is defined:\n"
    "the settings not given keep the reference's, a steepest-descent polish among them.\n"
    "A run succeeds when its best value f reaches the known minimum f*:\n"
    "  |f - f*| <= T (1 + |f*|)   (T = --tolerance: absolute near 0, relative for large |f*|).\n"
    "Integers are decimal: --seed 010 is seed 10.";

CLI::Validator problemName()
{
    return CLI::Validator(
        [](std::string& name) -> std::string {
            if (findProblem(name) == nullptr)
                return "'" + name + "' is not a problem; accepted: " + problemNames();
            return {};
        },
        "PROBLEM");
}


// Standard output closed (deopt >&-) would give its descriptor to the next
// file opened, and what is meant for standard output would go into that file.
bool standardOutputOpen()
{
    return fcntl(STDOUT_FILENO, F_GETFD) != -1;
}

// Checks that need several options at once. Returns the complaint, or empty.
std::string checkTogether(CommandLine& c)
{
    ExperimentSettings& s = c.settings;
    const ProblemEntry* entry = findProblem(s.problem);
    if (c.command == CommandLine::Command::experiment && !c.dimensionGiven && entry != nullptr)
        s.dimension = entry->defaultDimension;
    // bbob gives each run a budget and a target of its own, which the rules
    // of other settings may need (restarts until then).
    const ExperimentSettings checked =
        c.command == CommandLine::Command::bbob ? withBbobLimits(s, c.bbob.budget, s.dimension) : s;
    if (const Setting* refused = firstRefused(checked))
        return std::string(refused->option) + ": " + refused->refusal(checked, refused->text(checked));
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

// The options that choose the problem, the seeds and the method's settings,
// one per row of the setting table. Each value is read as the records reader
// reads it back, and checked with every other setting once all are read.
void addExperimentOptions(CLI::App& app, ExperimentSettings& s)
{
    for (const Setting& setting : settingTable())
        addSettingOption(app, setting, s);
}

// --reference's help: the settings whose reference values differ from the defaults.
std::string referenceHelp()
{
    std::string differences;
    for (const Setting& setting : settingTable()) {
        if (!setting.same(ExperimentSettings(), referenceSettings()))
            differences += (differences.empty() ? "" : ", ") + std::string(setting.option) + " " +
                           setting.text(referenceSettings());
    }
    return "the method as it is defined for the settings not given: " + differences +
           " (without --problem or --suite, always)";
}

// Gives every method setting that no option of `apps` was given its reference value.
void keepReference(const std::vector<const CLI::App*>& apps, ExperimentSettings& s)
{
    const ExperimentSettings& reference = referenceSettings();
    for (const Setting& setting : settingTable()) {
        if (setting.group != SettingGroup::method && setting.group != SettingGroup::methodWhenSet)
            continue;
        const bool given = std::any_of(apps.begin(), apps.end(), [&](const CLI::App* app) {
            const CLI::Option* option = app->get_option_no_throw(setting.option);
            return option != nullptr && option->count() > 0;
        });
        if (!given)
            std::visit([&](auto field) { s.*field = reference.*field; }, setting.member);
    }
}

CLI::Option* addFormatOption(CLI::App& app, std::string& format, const std::string& description)
{
    return app.add_option("--format", format, description)
        ->type_name("FORMAT")->capture_default_str()->check(CLI::IsMember({"text", "csv", "json"}));
}

}  // namespace

void addSettingOption(CLI::App& app, const Setting& setting, ExperimentSettings& s)
{
    if (const auto* on = std::get_if<bool ExperimentSettings::*>(&setting.member)) {
        // A switch: given, it is on.
        app.add_flag_callback(setting.option, [on, &s] { s.**on = true; }, setting.help);
        return;
    }
    const auto read = [&setting, &s](const std::string& text) {
        try {
            setting.read(s, text);
        } catch (const std::invalid_argument& refused) {
            throw CLI::ValidationError(setting.option, refused.what());
        }
    };
    const std::string shown = setting.defaultShown ? setting.defaultShown : setting.text(ExperimentSettings());
    app.add_option_function<std::string>(setting.option, read, std::string(setting.help) + " (default: " + shown + ")")
        ->type_name(setting.valueName);
}

CLI::Validator outputFile()
{
    return CLI::Validator(
        [](std::string& path) -> std::string {
            if (path.empty())
                return "an empty name is not a file; accepted: the name of a file to write";
            struct stat file = {}, out = {};
            if (stat(path.c_str(), &file) == 0 && fstat(STDOUT_FILENO, &out) == 0 && file.st_dev == out.st_dev &&
                file.st_ino == out.st_ino && !S_ISCHR(file.st_mode))
                return path + " is standard output too; accepted: a file other than standard output";
            return {};
        },
        "FILE");
}

std::optional<int> parseCommandLine(int argc, char** argv, CommandLine& c)
{
    if (!standardOutputOpen()) {
        std::cerr << "deopt: standard output is closed; accepted: deopt with standard output open (deopt > FILE)\n";
        return 2;
    }
    return parseCommandLine(argc, argv, c, std::cout, std::cerr);
}

std::optional<int> parseCommandLine(int argc, char** argv, CommandLine& c, std::ostream& out, std::ostream& err)
{
    CLI::App app(kDescription, "deopt");
    app.set_version_flag("--version", std::string("deopt ") + kDeoptVersion);
    std::string format = "text";
    c.jobs = availableCores();

    addExperimentOptions(app, c.settings);
    CLI::Option* dim = app.get_option("--dim");
    addFormatOption(app, format,
                    "text (progress lines and the report), csv (a row per run) or json (settings, runs, summary)");
    app.add_option("--trace", c.tracePath, "write a CSV row per generation of every run, and one per polish, to FILE")
        ->type_name("FILE")->check(outputFile());
    app.add_option("--history", c.historyPath,
                   "write a CSV row per improvement of every run's best value, with its evaluation, to FILE")
        ->type_name("FILE")->check(outputFile());
    CLI::Option* ioh = app.add_option("--ioh", c.iohDir, "write the runs' histories as IOHprofiler data to DIR")
                           ->type_name("DIR");
    app.add_option("--label", c.label, "with --ioh: the algorithm's name there (default: deopt-np<NP>-f<F>-cr<CR>)")
        ->type_name("TEXT")->needs(ioh)->check(CLI::Validator(
            [](std::string& label) -> std::string {
                return acceptableLabel(label) ? "" : "'" + label + "' is refused; accepted: letters, digits, . _ + -";
            },
            ""));
    app.add_option_function<std::string>(
           "--jobs",
           [&c](const std::string& text) {
               long long jobs = 0;
               const bool decimal = readDecimal(text, jobs);
               if (!decimal || jobs < 1 || jobs > kMostJobs)
                   throw CLI::ValidationError("--jobs", text + (decimal ? " is refused" : " is not a decimal integer") +
                                                            "; accepted: an integer within 1 .. " +
                                                            std::to_string(kMostJobs));
               c.jobs = static_cast<int>(jobs);
           },
           "worker threads (default: the number of cores)")
        ->type_name("N");
    CLI::Option* suite = app.add_flag("--suite", "run every problem of the table (or --problems) at its own dimension");
    app.add_option("--problems", c.suiteProblems, "with --suite: the problems to run, comma-separated")
        ->type_name("LIST")->delimiter(',')->check(problemName())->needs(suite);
    CLI::Option* list = app.add_flag("--list-problems", "list the problems with their boxes and known minima");
    CLI::Option* reference = app.add_flag("--reference")->description(referenceHelp());
    // A start point is one problem's, at one dimension.
    suite->excludes(dim)->excludes("--problem")->excludes(list)->excludes("--x0");

    CLI::App* merge = app.add_subcommand("merge", "print the report of per-run CSV records of disjoint seeds, "
                                                  "as one run over all those seeds prints it");
    merge->add_option("files", c.mergeFiles,
                      "files written by --format csv (with --ioh or --coco: folders written by --ioh or --coco)")
        ->type_name("FILE")->required()->check(CLI::ExistingPath);
    CLI::Option* mergeFormat = addFormatOption(*merge, format, "text (the report), csv (a row per run) or json");
    CLI::Option* mergeIoh =
        merge->add_option("--ioh", c.iohDir, "write the IOHprofiler data of the folders to OUT, as one run writes it")
            ->type_name("OUT")
            ->excludes(mergeFormat);
    merge->add_option("--coco", c.mergeCocoDir, "merge folders written by deopt bbob --coco into the folder OUT")
        ->type_name("OUT")
        ->excludes(mergeFormat)
        ->excludes(mergeIoh);
    CLI::App* bbobCommand = addBbobCommand(app, c, format);
    CLI::Option* bbobReference = bbobCommand->add_flag("--reference")->description(referenceHelp());

    std::string complaint;
    try {
        app.parse(argc, argv);
        c.dimensionGiven = dim->count() > 0;
        c.command = bbobCommand->parsed() ? CommandLine::Command::bbob
                    : merge->parsed()     ? CommandLine::Command::merge
                    : suite->count() > 0 ? CommandLine::Command::suite
                    : list->count() > 0  ? CommandLine::Command::listProblems
                                         : CommandLine::Command::experiment;
        c.format = formatNamed(format);
        const bool referenceExperiment =
            c.command == CommandLine::Command::experiment && app.get_option("--problem")->count() == 0;
        if (referenceExperiment || reference->count() > 0 || bbobReference->count() > 0)
            keepReference({&app, bbobCommand}, c.settings);
        if (merge->parsed() && givenOutsideMerge(app))
            complaint = "merge: takes only files and --format";
        else
            complaint = checkTogether(c);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::CallForVersion&) {
        out << "deopt " << kDeoptVersion << "\n";
        return 0;
    } catch (const CLI::ParseError& error) {
        complaint = error.what();
    }
    if (complaint.empty())
        return std::nullopt;
    // The complaint may quote a value as given, control bytes and all.
    err << "deopt: " << shown(complaint, complaint.size()) << " (see deopt --help)\n";
    return 2;
}

}  // namespace deopt::tool
