#include "deopt/gradientdescent.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace deopt {

namespace {
constexpr double kInitialRate = 0.001;
constexpr double kGradientTolerance = 0.001;  // stop once the RMS gradient is below this

bool isFinite(const Vector& x)
{
    return std::all_of(x.begin(), x.end(), [](double xi) { return std::isfinite(xi); });
}
}  // namespace

GradientDescent::GradientDescent(Problem* p)
    : rate(kInitialRate), bestx(p->getSample()), problem(*p), tolerance(kGradientTolerance)
{
    besty = problem.statFunmin(bestx);
}

void GradientDescent::updateRate()
{
}

void GradientDescent::updatePoint()
{
    const Vector g = problem.gradient(bestx);
    // x <- x - rate * g
    for (size_t i = 0; i < g.size(); ++i)
        bestx[i] = bestx[i] - g[i] * rate;
    besty = problem.statFunmin(bestx);
}

void GradientDescent::Solve()
{
    for (moves = 1;; ++moves) {
        // Assigned, not constructed: the buffer's storage serves every move.
        lastInside = bestx;
        const double valueInside = besty;
        updateRate();
        updatePoint();
        if (leftTheBox()) {
            // The objective may be undefined or unbounded outside the box: the
            // last point inside is where the descent ends.
            bestx.swap(lastInside);
            besty = valueInside;
            return;
        }
        const double g = problem.grms(bestx);
        if (g < tolerance || !canGoOn(g) || moves == maxMoves)
            return;
    }
}

bool GradientDescent::leftTheBox()
{
    return problem.hasBox() && !problem.isPointIn(bestx);
}

bool GradientDescent::canGoOn(double rmsGradient)
{
    // A point that has left the finite doubles never comes back, and a value
    // that is not finite says the objective has none here. A NaN RMS gradient
    // gives no direction. An infinite one alone is no reason to stop: the sum
    // of squares can overflow while the point is finite and still converging.
    if (!isFinite(bestx) || !std::isfinite(besty) || std::isnan(rmsGradient))
        return false;
    // Any other descent goes on for as long as the problem can count its evaluations.
    return counterHoldsAnotherMove(problem.getFunctionCalls());
}

bool GradientDescent::counterHoldsAnotherMove(int functionCalls)
{
    return functionCalls <= INT_MAX - kLongestMove;
}

void GradientDescent::setMaxMoves(int m)
{
    if (m > 0)
        maxMoves = m;
}

int GradientDescent::getMaxMoves() const { return maxMoves; }

void GradientDescent::setTolerance(double t)
{
    if (t > 0)
        tolerance = t;
}

double GradientDescent::getTolerance() const { return tolerance; }
int GradientDescent::getMoves() const { return moves; }

void GradientDescent::setRate(double r)
{
    if (r > 0)
        rate = r;
}

double GradientDescent::getRate() const { return rate; }

void GradientDescent::setPoint(Vector& x, double& y)
{
    if (&x != &bestx)
        bestx = x;
    besty = y;
}

Vector GradientDescent::getBestx() { return bestx; }
double GradientDescent::getBesty() { return besty; }

}  // namespace deopt
