#include "deopt/gradientdescent.h"

#include <cmath>

namespace {
constexpr double kInitialRate = 0.001;
constexpr double kGradientTolerance = 0.001;  // stop once the RMS gradient is below this
}

GradientDescent::GradientDescent(Problem* p)
    : rate(kInitialRate), bestx(p->getSample()), problem(*p)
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
    for (int moves = 1;; ++moves) {
        updateRate();
        updatePoint();
        const double g = problem.grms(bestx);
        if (g < kGradientTolerance)
            return;
        // An infinite or NaN gradient means the iteration has diverged and no move
        // can bring it back; the move limit ends a step that cycles forever.
        if (!std::isfinite(g) || moves == kMaxMoves)
            return;
    }
}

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
