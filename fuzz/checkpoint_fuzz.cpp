// libFuzzer target: arbitrary bytes as a checkpoint for deopt::Solver::load.
// The reader must load them or refuse them with std::invalid_argument;
// anything else (a crash, another exception, undefined behaviour, a leak, a
// hang or an allocation out of all proportion to the document) is a fault.
// A loaded run, saved, must load again and save the very same document.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include <deopt/solver.h>

namespace {
// Longer documents only replay longer runs: the reader's paths are all
// reached by short ones, and each input stays quick to run.
constexpr size_t kMostBytes = 8192;

std::string saved(const deopt::Solver& solver)
{
    std::ostringstream out;
    solver.save(out);
    return out.str();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMostBytes)
        return 0;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::string document;
    try {
        document = saved(deopt::Solver::load(in));
    } catch (const std::invalid_argument&) {
        return 0;  // refused, as malformed input should be
    }
    std::istringstream again(document);
    if (saved(deopt::Solver::load(again)) != document)
        __builtin_trap();  // a loaded run that does not save as it loaded
    return 0;
}
