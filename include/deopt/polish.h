#pragma once

#include <optional>
#include <string>

namespace deopt {

/// The polish that follows the evolution: steepest descent whose step is found
/// by an Armijo, golden-section or Fibonacci line search, or no polish.
enum class Polish { Armijo, Golden, Fibonacci, None };

/// "armijo", "golden", "fibonacci" or "none".
inline std::string polishName(Polish polish)
{
    switch (polish) {
    case Polish::Golden:
        return "golden";
    case Polish::Fibonacci:
        return "fibonacci";
    case Polish::None:
        return "none";
    case Polish::Armijo:
        break;
    }
    return "armijo";
}

/// The polish of that name, or nothing for any other name.
inline std::optional<Polish> findPolish(const std::string& name)
{
    for (Polish polish : {Polish::Armijo, Polish::Golden, Polish::Fibonacci, Polish::None}) {
        if (name == polishName(polish))
            return polish;
    }
    return std::nullopt;
}

}  // namespace deopt
