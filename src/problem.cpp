#include "deopt/problem.h"

#include <climits>
#include <cmath>

#include "boxpoint.h"

namespace deopt {

Problem::Problem(int n)
    : dimension(n), leftMargin(n, 0.0), rightMargin(n, 0.0),
      besty(kNoValue), functionCalls(0), evaluationLimit(INT_MAX)
{
}

double Problem::statFunmin(Vector& x)
{
    checkLimit();
    return keepEvaluation(x, funmin(x));
}

void Problem::reserveEvaluations(int n)
{
    if (objectiveCalls + n > evaluationLimit)
        throw EvaluationLimitReached();
}

void Problem::keepAsBest(const Vector& x, double y)
{
    hasBest = true;
    besty = y;
    bestx = x;
    if (recording)
        improvements.push_back({objectiveCalls, y});
}

bool Problem::inBox(const Vector& x) const
{
    // Written so that a NaN coordinate is outside.
    for (size_t i = 0; i < x.size(); ++i) {
        if (!(leftMargin[i] <= x[i] && x[i] <= rightMargin[i]))
            return false;
    }
    return true;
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
        x[i] = detail::pointBetween(leftMargin[i], rightMargin[i], r);
    }
    return x;
}

Vector Problem::getBestx() const { return bestx; }
double Problem::getBesty() const { return besty; }

Vector Problem::getLeftMargin() const { return leftMargin; }
Vector Problem::getRightMargin() const { return rightMargin; }
void Problem::setLeftMargin(Vector& v)
{
    leftMargin = v;
    boxSet = true;
}

void Problem::setRightMargin(Vector& v)
{
    rightMargin = v;
    boxSet = true;
}

void Problem::setRecordingImprovements(bool on) { recording = on; }
const std::vector<Improvement>& Problem::getImprovements() const { return improvements; }
void Problem::setEvaluationLimit(long long limit) { evaluationLimit = limit; }
long long Problem::getEvaluationLimit() const { return evaluationLimit; }
bool Problem::hasBox() const { return boxSet; }
bool Problem::hasBestValue() const { return hasBest; }

void Problem::restartBookkeeping()
{
    bestx.clear();
    besty = kNoValue;
    hasBest = false;
    functionCalls = 0;
    objectiveCalls = 0;
    improvements.clear();
}

}  // namespace deopt
