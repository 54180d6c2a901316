#pragma once

#include <cstddef>
#include <string>

namespace deopt::tool {

// Numbers as text, both ways, for every file the program writes and reads.

// A double in the fewest significant digits (15 to 17) that read back as the
// same double: 0.8 rather than 0.80000000000000004.
std::string roundTrip(double value);

// A double in 17 significant digits, which always read back as the same double
// (the library's detail::exactText, as its messages give values).
std::string exact(double value);

// printf's formatting into a string; the format is checked against the arguments.
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reads the whole of `text` as a decimal integer: "010" is ten, never octal
// eight; a sign, digits, nothing before or after them (not even a NUL).
// False, and `value` untouched, for anything else or a value beyond long long.
bool readDecimal(const std::string& text, long long& value);

// Reads the whole of `text` as a double: "0.8", "-1e-06", "inf", "nan"; a
// NUL inside the text is not its end. False, and `value` untouched, for
// anything else or a value beyond the largest double; values below the
// smallest normal double read as themselves, since 17 digits of a subnormal
// must read back too.
bool readReal(const std::string& text, double& value);

// The whole of `text` as an integer within low .. high, in the very text deopt
// writes of it: no sign but '-', no leading zero, nothing cut short. Throws
// std::invalid_argument "the WHAT is not a decimal integer in LOW .. HIGH as
// deopt writes it: 'TEXT'" for any other text.
long long writtenInteger(const std::string& text, const char* what, long long low, long long high);

// The whole of `text` as a double, in the very text that `write` gives it:
// this refuses a field cut short, a sign or a zero deopt does not write,
// trailing bytes. Throws std::invalid_argument "the WHAT is not a number as
// deopt writes it: 'TEXT'" for any other text.
double writtenReal(const std::string& text, const char* what, std::string (*write)(double));

// Whether `c` is printable ASCII: all that deopt writes in its files.
bool printable(char c);

// A message's longest field: one longer is cut there.
constexpr size_t kLongestShown = 40;

// `text` fit for a one-line message: bytes other than printable ASCII (and the
// backslash) as \xHH, and no more than `longest` characters of it, then "...".
std::string shown(const std::string& text, size_t longest = kLongestShown);

}  // namespace deopt::tool
