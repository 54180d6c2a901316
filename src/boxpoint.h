#pragma once

#include <cmath>

namespace deopt::detail {

/// The point a share u in [0, 1] of the way from lower to upper:
/// lower + u (upper - lower). A box wider than the largest double has an
/// infinite width; the point is then formed from the bounds themselves,
/// which stays inside.
inline double pointBetween(double lower, double upper, double u)
{
    const double width = upper - lower;
    return std::isfinite(width) ? lower + u * width : upper * u + (1 - u) * lower;
}

}  // namespace deopt::detail
