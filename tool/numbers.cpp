/*
 * Converts numbers to text and back without losing the value, and makes text fit for messages. The
 * readers come in two layers: writtenInteger and writtenReal parse with readDecimal and readReal,
 * then write the value again and compare, so another spelling of the same value is refused. The
 * lower layer reports failure by returning false, the upper by an exception that quotes the field
 * through shown.
 */
#include "numbers.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "deopt/detail/numbertext.h"

namespace deopt::tool {

namespace {
constexpr int kFewestDigits = 15;  // every double of 15 digits reads back as itself
constexpr char kFirstPrintable = ' ';
constexpr char kLastPrintable = '~';
}  // namespace

std::string exact(double value)
{
    return detail::exactText(value);
}

// Tries 15 and then 16 digits before falling back to exact. The sum 0.1 + 0.2 prints as 0.3 at
// both, which reads back as another double, so the result is 0.30000000000000004. A NaN equals
// nothing and so also ends in exact.
std::string roundTrip(double value)
{
    for (int digits = kFewestDigits; digits < detail::kExactDigits; ++digits) {
        char text[detail::kLongestNumberText];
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
    // The measuring call uses up `arguments`, so the writing call needs a copy taken before it.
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
    // strtoll does not clear errno on success, so an old ERANGE would refuse a good number.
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
    // Underflow may set ERANGE too, so the infinity is what marks overflow; the text "inf" sets no
    // ERANGE and is accepted.
    if (end != text.c_str() + text.size() || (errno == ERANGE && std::isinf(read)))
        return false;
    value = read;
    return true;
}

long long writtenInteger(const std::string& text, const char* what, long long low, long long high)
{
    long long value = 0;
    // "007" reads as 7 and "-0" as 0, whose texts differ from the field, so both are refused.
    if (!readDecimal(text, value) || std::to_string(value) != text || value < low || value > high)
        throw std::invalid_argument(std::string("the ") + what + " is not a decimal integer in " +
                                    std::to_string(low) + " .. " + std::to_string(high) +
                                    " as deopt writes it: '" + shown(text) + "'");
    return value;
}

double writtenReal(const std::string& text, const char* what, std::string (*write)(double))
{
    double value = 0.0;
    if (!readReal(text, value) || write(value) != text)
        throw std::invalid_argument(std::string("the ") + what + " is not a number as deopt writes it: '" +
                                    shown(text) + "'");
    return value;
}

bool printable(char c)
{
    return c >= kFirstPrintable && c <= kLastPrintable;
}

// `longest` counts bytes of the input, not of the result: a newline counts once but becomes the
// four characters \x0a.
std::string shown(const std::string& text, size_t longest)
{
    std::string out;
    for (size_t i = 0; i < text.size() && i < longest; ++i) {
        const char c = text[i];
        if (printable(c) && c != '\\')
            out += c;
        else
            out += formatted("\\x%02x", static_cast<unsigned char>(c));
    }
    return text.size() > longest ? out + "..." : out;
}

}  // namespace deopt::tool
