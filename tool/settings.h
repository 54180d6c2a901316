#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "deopt/defaults.h"
#include "deopt/polish.h"

namespace deopt {


// What an experiment runs: a problem of the suite at a dimension, a range of
// seeds, and the method's settings. The defaults are the reference experiment;
// they stand here, and the setting table below shows and checks them.
struct ExperimentSettings {
    std::string problem = "styblinski-tang";  // a name of the problem table
    int dimension = 7;                        // number of variables
    int runs = 30;                            // seeds firstSeed .. firstSeed + runs - 1
    unsigned firstSeed = defaults::seed;
    int np = 0;                               // population size; 0 for the method's own (10 per variable)
    double f = defaults::f;                   // differential weight
    double cr = defaults::cr;                 // crossover rate
    int maxGenerations = defaults::maxGenerations;  // generation limit
    Polish polish = Polish::Armijo;           // the polish's line search, or none
    int polishMoves = defaults::polishMoves;  // the polish stops after this many moves
    double tolerance = 1e-6;                  // success: |best - f*| <= tolerance (1 + |f*|)
    long long maxEvaluations = 0;             // evaluations a whole run may make; 0: no budget
    std::optional<double> targetGap;          // the evolution stops at f* + targetGap; none: no target

    // Throws std::invalid_argument naming the first setting that its row of
    // the table refuses, its value and what is accepted.
    void validate() const;
};

// Where a setting stands in what the program writes.
enum class SettingGroup {
    problem,   // what is minimised: the first columns of a record or trace row
    runRange,  // which seeds: no column, since a row is one seed's
    method,    // how: the columns after a record's figures
};

// One setting of ExperimentSettings with everything the program does with it:
// its command-line option, its csv column and json key, how it is written and
// read back, and which values it accepts. The command line, the writers, the
// records reader, sameMethod and validate() all work from the table, so adding
// a setting is adding a row (and a member above).
struct Setting {
    using Member = std::variant<std::string ExperimentSettings::*, int ExperimentSettings::*,
                                unsigned ExperimentSettings::*, long long ExperimentSettings::*,
                                double ExperimentSettings::*, Polish ExperimentSettings::*,
                                std::optional<double> ExperimentSettings::*>;

    const char* name;          // in messages, e.g. "max_generations"
    const char* option;        // on the command line, e.g. "--max-generations"
    const char* column;        // in a csv record or trace row; nullptr for the run range
    const char* key;           // in json's "settings" object
    SettingGroup group;
    Member member;             // where ExperimentSettings holds it, with its default
    const char* valueName;     // the option's value in --help, e.g. "G"
    const char* help;          // what --help says of it
    const char* defaultShown;  // the default as --help shows it; nullptr: the default's text
    // Whether the setting's value in `s` is accepted; some depend on other
    // settings (the dimension on the problem, the first seed on the runs).
    bool (*accepts)(const ExperimentSettings& s);
    // What is accepted, in words, given the other settings in `s`.
    std::string (*accepted)(const ExperimentSettings& s);

    // The value as the program writes it: integers in decimal, doubles in the
    // fewest digits that read back the same, "none" for no target gap.
    std::string text(const ExperimentSettings& s) const;
    // Sets the value from text as text() writes it. Throws
    // std::invalid_argument with refusal()'s words when the text is not one.
    void read(ExperimentSettings& s, const std::string& text) const;
    bool same(const ExperimentSettings& a, const ExperimentSettings& b) const;
    // "VALUE is refused; accepted: WORDS", for the value as given.
    std::string refusal(const ExperimentSettings& s, const std::string& value) const;
};

// Every setting, in the order of json's "settings" object; the csv columns of
// each group follow the same order.
const std::vector<Setting>& settingTable();

// The names of the problem table, comma-separated, in its order.
std::string problemNames();

// The problem's position in the table, from 1; 0 for a name that is none.
int problemNumber(const std::string& name);

// The first setting of `s` that its row refuses, or nullptr when all are accepted.
const Setting* firstRefused(const ExperimentSettings& s);

// The columns of the problem's or the method's settings, comma-separated: "np,f,cr,...".
std::string settingColumns(SettingGroup group);
// Their values in `s`, likewise.
std::string settingValues(const ExperimentSettings& s, SettingGroup group);

// Whether two experiments run the same method on the same problem: every
// setting but the run range agrees.
bool sameMethod(const ExperimentSettings& a, const ExperimentSettings& b);

}  // namespace deopt
