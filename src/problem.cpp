#include "deopt/problem.h"

#include <cmath>

namespace deopt {

Problem::Problem(int n)
    : dimension(n), leftMargin(n, 0.0), rightMargin(n, 0.0),
      besty(kNoValue), functionCalls(0)
{
}

double Problem::statFunmin(Vector& x)
{
    const double y = funmin(x);
    // Strict: an equal value keeps the earlier point, and a NaN never becomes the best.
    if (y < besty) {
        besty = y;
        bestx = x;
    }
    ++functionCalls;
    return y;
}

double Problem::grms(Vector& x)
{
    const Vector g = gradient(x);
    const size_t n = x.size();
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += g[i] * g[i];
    return std::sqrt(sum / n);
}

bool Problem::isPointIn(Vector& x)
{
    // Every coordinate is tested, without an early exit: a trial leaves the box
    // too irregularly for a branch per coordinate to be predicted. A NaN
    // coordinate fails neither comparison and so counts as inside.
    bool outside = false;
    for (size_t i = 0; i < x.size(); ++i) {
        outside |= leftMargin[i] > x[i];
        outside |= x[i] > rightMargin[i];
    }
    return !outside;
}

Vector Problem::getSample()
{
    Vector x(dimension);
    for (int i = 0; i < dimension; ++i) {
        const double r = uniformDraw();
        x[i] = (rightMargin[i] - leftMargin[i]) * r + leftMargin[i];
    }
    return x;
}

Vector Problem::getBestx() const { return bestx; }
double Problem::getBesty() const { return besty; }
int Problem::getFunctionCalls() const { return functionCalls; }

Vector Problem::getLeftMargin() const { return leftMargin; }
Vector Problem::getRightMargin() const { return rightMargin; }
void Problem::setLeftMargin(Vector& v) { leftMargin = v; }
void Problem::setRightMargin(Vector& v) { rightMargin = v; }

}  // namespace deopt
