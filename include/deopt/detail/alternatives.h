#pragma once

#include <iterator>
#include <string>

namespace deopt::detail {

/// The names of `values` as the alternatives a message accepts, each within
/// `quote`: "a, b, c or d".
template <typename Values, typename Name>
std::string alternatives(const Values& values, Name name, const std::string& quote = "")
{
    std::string text;
    const size_t count = std::size(values);
    size_t k = 0;
    for (const auto& value : values) {
        if (k > 0)
            text += k + 1 == count ? " or " : ", ";
        text += quote + std::string(name(value)) + quote;
        ++k;
    }
    return text;
}

}  // namespace deopt::detail
