#pragma once

#include "problem.h"

// Steepest descent: x <- x - rate * grad f(x), until the RMS gradient falls
// below 0.001. The step-length rule is the updateRate hook; here it keeps the
// rate fixed, and GradientWithLS overrides it with line searches.
class GradientDescent {
public:
    // Starts from a random point of the box, evaluated once.
    explicit GradientDescent(Problem* p);

    // Choose the step length of the next move.
    virtual void updateRate();
    // One move against the gradient; the new point becomes the current one.
    virtual void updatePoint();

    // Moves until the RMS gradient is below 0.001; always at least one move.
    void Solve();

    void setRate(double r);  // takes r > 0; other values are ignored
    double getRate() const;

    // The caller vouches that y is the value at x; nothing is evaluated.
    void setPoint(Vector& x, double& y);
    Vector getBestx();
    double getBesty();

    // A descent that never reaches the tolerance (a cycling step) stops after this many moves.
    static constexpr int kMaxMoves = 1000000;

    // Destroyed as its concrete type only; see the derived class, which is final.
    ~GradientDescent() = default;
    GradientDescent(const GradientDescent&) = delete;
    GradientDescent& operator=(const GradientDescent&) = delete;

protected:
    double rate;       // step length of the next move
    Vector bestx;      // the current point: the latest, not the best met
    double besty;      // objective value at the current point
    Problem& problem;  // the objective; not owned
};
