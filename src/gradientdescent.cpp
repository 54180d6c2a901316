#include "deopt/detail/gradientdescent.h"

#include "deopt/defaults.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace deopt {

namespace {

bool isFinite(const Vector& x)
{
    return std::all_of(x.begin(), x.end(), [](double xi) { return std::isfinite(xi); });
}
}  // namespace

GradientDescent::GradientDescent(Problem* p)
    : rate(kInitialRate), bestx(p->getSample()), problem(*p), tolerance(defaults::polishTolerance)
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
    // The objective may be undefined outside the box: Solve takes such a move back unevaluated.
    if (leftTheBox())
        return;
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
            end = PolishEnd::LeftBox;
            return;
        }
        end = endAfterMove(problem.grms(bestx), tolerance, bestx, besty, problem.getFunctionCalls(), moves, maxMoves);
        if (end != PolishEnd::NotRun)
            return;
    }
}

PolishEnd GradientDescent::endAfterMove(double rmsGradient, double tolerance, const Vector& x, double y,
                                        int functionCalls, int moves, int maxMoves)
{
    if (rmsGradient < tolerance)
        return PolishEnd::Converged;
    if (!canGoOn(rmsGradient, x, y, functionCalls))
        return PolishEnd::Stalled;
    if (moves == maxMoves)
        return PolishEnd::MoveLimit;
    return PolishEnd::NotRun;
}

PolishEnd GradientDescent::getEnd() const { return end; }

bool GradientDescent::leftTheBox()
{
    // A NaN coordinate is outside too: the objective is never called there.
    return problem.hasBox() && !problem.contains(bestx);
}

bool GradientDescent::canGoOn(double rmsGradient, const Vector& bestx, double besty, int functionCalls)
{
    // A point that has left the finite doubles never comes back, and a value
    // that is not finite says the objective has none here. A NaN RMS gradient
    // gives no direction. An infinite one alone is no reason to stop: the sum
    // of squares can overflow while the point is finite and still converging.
    if (!isFinite(bestx) || !std::isfinite(besty) || std::isnan(rmsGradient))
        return false;
    // Any other descent goes on for as long as the problem can count its evaluations.
    return counterHoldsAnotherMove(functionCalls);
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
