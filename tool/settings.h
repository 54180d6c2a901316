#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "deopt/minimise.h"

namespace deopt::tool {


// What an experiment runs: a problem of the suite at a dimension, a range of
// seeds, and the method's settings. The defaults are the reference
// experiment's problem and the library's settings (referenceSettings() has
// the reference's); they stand here, and the setting table below shows and
// checks them.
//
// The method's settings are the library's Options itself, with its defaults,
// its rules (optionRules) and its names (optionTable): method, np, f, cr,
// maxGenerations, maxEvaluations, spread, polish, polishTolerance,
// polishMoves, restarts, ipop, updating. Each
// run sets the seed and the target (from targetGap) of its own; the program
// evaluates one point at a time, so workers, batch and the observer stay as
// they are.
struct ExperimentSettings : Options {
    std::string problem = "styblinski-tang";  // a name of the problem table
    int dimension = 7;                        // number of variables
    int runs = 30;                            // seeds firstSeed .. firstSeed + runs - 1
    unsigned firstSeed = defaults::seed;
    double tolerance = 1e-6;                  // success: |best - f*| <= tolerance (1 + |f*|)
    std::optional<double> targetGap;          // the evolution stops at f* + targetGap; none: no target

    // Throws std::invalid_argument naming the first setting that its row of
    // the table refuses, its value and what is accepted. It stands for
    // Options::validate, whose target and seed are each run's own.
    void validate() const;
};

// The reference experiment's settings: ExperimentSettings' defaults with the
// method as it is defined (referenceOptions()). The program runs them without
// --problem or --suite, or with --reference. Its files and reports name a
// method setting only where it differs from these, so a file that does not
// name one was run with this value, whichever version wrote it.
const ExperimentSettings& referenceSettings();

// Where a setting stands in what the program writes.
enum class SettingGroup {
    problem,   // what is minimised: the first columns of a record or trace row
    runRange,  // which seeds: no column, since a row is one seed's
    method,    // how: the columns after a record's figures
    // The method's settings that files gained later: written only where not
    // the reference's, after the method's, so that a file of runs at those
    // values is what it was, and a file without them reads as those values.
    methodWhenSet,
};

// How the program names a method setting in its summaries.
struct SettingShown {
    const char* phrase = nullptr;        // in the suite's settings line, e.g. "generation limit"; nullptr: not there
    bool always = false;                 // there even at its default; else only when set otherwise
    const char* label = nullptr;         // before its value in IOHprofiler's default label, e.g. "np"
    const char* labelDefault = nullptr;  // the label's text of the default, where that is no value ("10n")
};

// One setting of ExperimentSettings with everything the program does with it:
// its command-line option, its csv column and json key, how it is written and
// read back, and which values it accepts. The command line, the writers, the
// records reader, sameMethod and validate() all work from the table, so adding
// a setting is adding a row (and a member above, or of Options).
struct Setting {
    using Member = std::variant<std::string ExperimentSettings::*, int ExperimentSettings::*,
                                unsigned ExperimentSettings::*, long long ExperimentSettings::*,
                                double ExperimentSettings::*, Polish ExperimentSettings::*,
                                Updating ExperimentSettings::*, bool ExperimentSettings::*,
                                std::optional<double> ExperimentSettings::*, Method ExperimentSettings::*,
                                Vector ExperimentSettings::*>;

    const char* name;          // in messages, e.g. "max_generations"
    const char* option;        // on the command line, e.g. "--max-generations"; a flag for a bool
    const char* column;        // in a csv record or trace row; nullptr for the run range
    const char* key;           // in json's "settings" object
    SettingGroup group;
    Member member;             // where ExperimentSettings holds it, with its default
    const char* valueName;     // the option's value in --help, e.g. "G"
    const char* help;          // what --help says of it
    const char* defaultShown;  // the default as --help shows it; nullptr: the default's text
    SettingShown shown;        // its names in the summaries
    // The library's rules that check it (OptionRule::field), or nullptr where
    // the row checks it itself: a setting the library does not have, or one
    // the program reads by name or takes in a narrower range.
    const char* rule;
    // The row's own check, without a rule: whether the value in `s` is
    // accepted (some depend on other settings: the dimension on the problem,
    // the first seed on the runs), and what is, in words.
    bool (*ownAccepts)(const ExperimentSettings& s);
    std::string (*ownAccepted)(const ExperimentSettings& s);

    // Whether the setting's value in `s` is accepted.
    bool accepts(const ExperimentSettings& s) const;
    // What is accepted, in words, given the other settings in `s`.
    std::string accepted(const ExperimentSettings& s) const;
    // The value as the program writes it: integers in decimal, doubles in the
    // fewest digits that read back the same, "none" for no target gap,
    // "true" or "false", a point as its coordinates separated by spaces (a
    // record's fields are separated by commas; the command line takes either).
    std::string text(const ExperimentSettings& s) const;
    // Sets the value from text as text() writes it. Throws
    // std::invalid_argument with refusal()'s words when the text is not one.
    void read(ExperimentSettings& s, const std::string& text) const;
    bool same(const ExperimentSettings& a, const ExperimentSettings& b) const;
    // Whether `s` holds the reference experiment's value, which files take
    // where they do not name the setting.
    bool atReference(const ExperimentSettings& s) const;
    // "VALUE is refused; accepted: WORDS", for the value as given.
    std::string refusal(const ExperimentSettings& s, const std::string& value) const;
};

// Settings of the table, in its order: a file's columns.
using Columns = std::vector<const Setting*>;

// Every setting, in the order of json's "settings" object; the csv columns of
// each group follow the same order.
const std::vector<Setting>& settingTable();

// The names of the problem table, comma-separated, in its order.
std::string problemNames();

// The problem's position in the table, from 1; 0 for a name that is none.
int problemNumber(const std::string& name);

// The first setting of `s` that its row refuses, or nullptr when all are accepted.
const Setting* firstRefused(const ExperimentSettings& s);

// The settings of a group.
Columns settingsOf(SettingGroup group);
// The method's settings that the files of runs of `problems` name: every one
// of the method group, then each of methodWhenSet that one of them sets
// otherwise than its default. Of no problems, the method group's.
Columns methodColumns(const std::vector<ExperimentSettings>& problems);

// Their columns, comma-separated: "np,f,cr,...".
std::string settingColumns(const Columns& columns);
// Their values in `s`, likewise.
std::string settingValues(const ExperimentSettings& s, const Columns& columns);

// Whether two experiments run the same method on the same problem: every
// setting but the run range agrees.
bool sameMethod(const ExperimentSettings& a, const ExperimentSettings& b);

}  // namespace deopt::tool
