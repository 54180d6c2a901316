// libFuzzer target: arbitrary bytes as a records file for `deopt merge`. The
// reader must read them or refuse them with std::invalid_argument; anything
// else (a crash, another exception, undefined behaviour, a leak) is a fault.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        deopt::tool::readCsvRecords(in, "fuzz");
    } catch (const std::invalid_argument&) {
        // Refused, as malformed input should be.
    }
    return 0;
}
