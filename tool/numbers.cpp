#include "numbers.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace deopt {

namespace {
constexpr int kFewestDigits = 15;  // every double of 15 digits reads back as itself
constexpr int kMostDigits = 17;    // and 17 always identify a double
constexpr int kLongestNumber = 32; // "-1.2345678901234567e-308" and its end, with room
}  // namespace

std::string exact(double value)
{
    return formatted("%.*g", kMostDigits, value);
}

std::string roundTrip(double value)
{
    for (int digits = kFewestDigits; digits < kMostDigits; ++digits) {
        char text[kLongestNumber];
        snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value)
            return text;
    }
    return exact(value);
}

std::string formatted(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    const int length = vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

bool readDecimal(const std::string& text, long long& value)
{
    // strtoll would also skip leading blanks and take a '+'; a setting written
    // by this program has neither.
    const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == digits || text[digits] < '0' || text[digits] > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    const long long read = std::strtoll(text.c_str(), &end, 10);
    // The end of the digits must be the end of the text, not a NUL inside it.
    if (end != text.c_str() + text.size() || errno == ERANGE)
        return false;
    value = read;
    return true;
}

bool readReal(const std::string& text, double& value)
{
    // strtod would also skip leading blanks, as readDecimal does not.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
        return false;
    char* end = nullptr;
    errno = 0;
    const double read = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || (errno == ERANGE && std::isinf(read)))
        return false;
    value = read;
    return true;
}

}  // namespace deopt
