#pragma once

#include <cstdio>
#include <string>

namespace deopt::detail {

// Significant digits that identify every double: its text in this many reads
// back as the same double.
constexpr int kExactDigits = 17;
// Room for any double in kExactDigits digits, "-1.2345678901234567e-308", and
// the terminating NUL.
constexpr int kLongestNumberText = 32;

// A double in 17 significant digits ("%.17g"), which always reads back as
// the same double: how deopt's messages and files give a value in full.
inline std::string exactText(double value)
{
    char text[kLongestNumberText];
    std::snprintf(text, sizeof text, "%.*g", kExactDigits, value);
    return text;
}

}  // namespace deopt::detail
