#pragma once

#include "deopt/polish.h"
#include "deopt/problem.h"

namespace deopt {

/// Steepest descent: x <- x - rate * grad f(x), until the RMS gradient falls
/// below a tolerance, 0.001 unless set. The step-length rule is the updateRate
/// hook; here it keeps the rate fixed, and GradientWithLS overrides it with line
/// searches.
class GradientDescent {
public:
    /// Starts from a random point of the box, evaluated once.
    explicit GradientDescent(Problem* p);

    static constexpr double kInitialRate = 0.001;  ///< the step length before any move

    /// Choose the step length of the next move.
    virtual void updateRate();
    /// One move against the gradient; the new point becomes the current one.
    virtual void updatePoint();

    /// Moves until the RMS gradient is below the tolerance; always at least one
    /// move. A descent that cannot get there ends sooner: see canGoOn. On a
    /// problem with a box, a move that would leave it is taken back unevaluated
    /// and ends the descent, which so always ends inside.
    void Solve();

    void setTolerance(double t);  ///< takes t > 0; other values are ignored
    double getTolerance() const;  ///< see setTolerance
    /// Moves made by the last Solve, a move taken back included.
    int getMoves() const;
    /// How the last Solve ended; NotRun before one.
    PolishEnd getEnd() const;
    /// Where a descent stands after move number `moves`, which stayed in the
    /// box at x with value y and RMS gradient `rmsGradient`, on a problem that
    /// has counted `functionCalls`: NotRun while it goes on, otherwise why it ends.
    static PolishEnd endAfterMove(double rmsGradient, double tolerance, const Vector& x, double y,
                                  int functionCalls, int moves, int maxMoves);

    void setRate(double r);  ///< takes r > 0; other values are ignored
    double getRate() const;  ///< the step length of the next move

    /// An explicit limit on the moves of Solve, for descents that may never reach
    /// the tolerance (a minimum at a kink, where the gradient never vanishes).
    /// Without one, only the evaluation counter bounds them. Takes m > 0; other
    /// values are ignored.
    void setMaxMoves(int m);
    int getMaxMoves() const;  ///< 0: no limit was set

    /// The caller vouches that y is the value at x; nothing is evaluated.
    void setPoint(Vector& x, double& y);
    Vector getBestx();  ///< the current point: the latest, not the best met
    double getBesty();  ///< the value at the current point

    /// No move of these descents makes more evaluations than this: a fixed step
    /// makes 1, an Armijo move at most 21, and a golden or Fibonacci move fewer
    /// than 150, since its bracket narrows to the 1e-6 tolerance or to the spacing
    /// of doubles near the rate within about 70 iterations of two evaluations.
    static constexpr int kLongestMove = 1024;
    /// Whether a problem that has counted `functionCalls` evaluations can count
    /// those of another move without overflowing its int counter.
    static bool counterHoldsAnotherMove(int functionCalls);

    /// Destroyed as its concrete type only; see the derived class, which is final.
    ~GradientDescent() = default;
    GradientDescent(const GradientDescent&) = delete;
    GradientDescent& operator=(const GradientDescent&) = delete;

protected:
    double rate;       ///< step length of the next move
    Vector bestx;      ///< the current point: the latest, not the best met
    double besty;      ///< objective value at the current point
    Problem& problem;  ///< the objective; not owned

private:
    /// Whether a descent that has not reached the tolerance can still move: its
    /// point and value are finite, the RMS gradient is not NaN, and the problem's
    /// counter can record another move.
    static bool canGoOn(double rmsGradient, const Vector& bestx, double besty, int functionCalls);

    /// Whether the current point lies outside the problem's box, when it has one.
    bool leftTheBox();

    int maxMoves = 0;  ///< the caller's limit on the moves of Solve; 0 for none
    double tolerance;  ///< the RMS gradient below which Solve stops
    Vector lastInside; ///< the point before the latest move, kept in one buffer across moves
    int moves = 0;     ///< moves made by the last Solve
    PolishEnd end = PolishEnd::NotRun;  ///< how the last Solve ended
};

}  // namespace deopt
