#include "names.h"

#include <pybind11/pybind11.h>

#include <cctype>
#include <optional>
#include <stdexcept>

#include "deopt/detail/alternatives.h"

namespace py = pybind11;

namespace deopt::python {

namespace {

// A setting under its three names: the member of Options, its row in the
// program's setting table, and the keyword argument of deopt.minimize or
// deopt.run that gives it. nullptr where a setting has no such name.
struct Rename {
    const char* field;    // the member of Options
    const char* setting;  // the row of settingTable()
    const char* python;   // the keyword argument
};

constexpr Rename kRenames[] = {
    {nullptr, "problem", "problem"},
    {nullptr, "dimension", "dim"},
    {nullptr, "runs", "runs"},
    {nullptr, "first_seed", "seed"},
    {"seed", nullptr, "seed"},
    {"np", "np", "np"},
    {"f", "f", "mutation"},
    {"cr", "cr", "recombination"},
    {"maxGenerations", "max_generations", "maxiter"},
    {"maxEvaluations", "max_evaluations", "maxfev"},
    {"target", nullptr, "target"},
    {nullptr, "target_gap", "target_gap"},
    {"spread", "spread", "spread"},
    {"polish", "polish", "polish"},
    {"polishTolerance", "polish_tolerance", "polish_tol"},
    {"polishMoves", "polish_moves", "polish_moves"},
    {nullptr, "tolerance", "tolerance"},
    {"restarts", "restarts", "restarts"},
    {"ipop", "ipop", "ipop"},
    {"updating", "updating", "updating"},
};

bool isWordCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// `text` with every whole-word `word` replaced by `replacement`.
std::string replaceWord(std::string text, const std::string& word, const std::string& replacement)
{
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at)) {
        const size_t end = at + word.size();
        const bool whole = (at == 0 || !isWordCharacter(text[at - 1])) &&
                           (end == text.size() || !isWordCharacter(text[end]));
        if (whole) {
            text.replace(at, word.size(), replacement);
            at += replacement.size();
        } else {
            at = end;
        }
    }
    return text;
}

// "Options::cr = 2: accepted: 0 < cr < 1" -> "recombination = 2: accepted: 0 < recombination < 1".
std::string inPythonNames(std::string message)
{
    const std::string prefix = "Options::";
    if (message.compare(0, prefix.size(), prefix) == 0)
        message.erase(0, prefix.size());
    for (const Rename& rename : kRenames) {
        if (rename.field != nullptr &&
            message.compare(0, std::string(rename.field).size() + 1, std::string(rename.field) + " ") == 0)
            return replaceWord(message, rename.field, rename.python);
    }
    return message;
}

}  // namespace

void validate(const Options& options)
{
    try {
        options.validate();
    } catch (const std::invalid_argument& error) {
        throw py::value_error(inPythonNames(error.what()));
    }
}

const char* keywordOf(const tool::Setting& setting)
{
    for (const Rename& rename : kRenames) {
        if (rename.setting != nullptr && std::string(rename.setting) == setting.name)
            return rename.python;
    }
    throw std::logic_error(std::string("no keyword argument gives the setting ") + setting.name);
}

Polish polishNamed(const std::string& name)
{
    if (const std::optional<Polish> polish = findPolish(name))
        return *polish;
    throw py::value_error("polish = '" + name + "': accepted: " + detail::alternatives(kPolishes, polishName, "'"));
}

Updating updatingNamed(const std::string& name)
{
    if (const std::optional<Updating> updating = findUpdating(name))
        return *updating;
    throw py::value_error("updating = '" + name + "': accepted: " +
                          detail::alternatives(kUpdatings, updatingName, "'"));
}

}  // namespace deopt::python
