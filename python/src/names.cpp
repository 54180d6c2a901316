#include "names.h"

#include <pybind11/pybind11.h>

#include <cctype>
#include <stdexcept>

namespace py = pybind11;

namespace deopt::python {

namespace {

struct Rename {
    const char* field;   // the member of Options
    const char* python;  // the keyword argument it comes from
};

// Every member of Options that a keyword argument sets.
constexpr Rename kRenames[] = {
    {"np", "np"},
    {"f", "mutation"},
    {"cr", "recombination"},
    {"maxGenerations", "maxiter"},
    {"maxEvaluations", "maxfev"},
    {"target", "target"},
    {"spread", "tol"},
    {"polishTolerance", "polish_tol"},
    {"polishMoves", "polish_moves"},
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
        if (message.compare(0, std::string(rename.field).size() + 1, std::string(rename.field) + " ") == 0)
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

Polish polishNamed(const std::string& name)
{
    if (const std::optional<Polish> polish = findPolish(name))
        return *polish;
    throw py::value_error("polish = '" + name + "': accepted: 'armijo', 'golden', 'fibonacci' or 'none'");
}

}  // namespace deopt::python
