#pragma once

#include "common.h"

namespace deopt {

// An objective of `dimension` variables over a box, with an analytic gradient.
// Besides the function it keeps the bookkeeping of a run: every evaluation made
// through statFunmin is counted, and the lowest value met is kept with its point,
// so these figures cover every method that worked on the problem.
class Problem {
public:
    // Bounds start as `dimension` zeros; a derived constructor installs its own.
    explicit Problem(int n);

    virtual double funmin(Vector& x) = 0;
    virtual Vector gradient(Vector& x) = 0;

    // The counted evaluation: funmin(x), remembered when strictly below the best so far.
    double statFunmin(Vector& x);

    // Root mean square of the gradient over the entries of x; not an evaluation.
    double grms(Vector& x);

    // True when every coordinate of x lies within its bounds (both inclusive).
    bool isPointIn(Vector& x);

    // A uniformly random point of the box: one draw per coordinate, no evaluation.
    Vector getSample();

    Vector getBestx() const;
    double getBesty() const;
    int getFunctionCalls() const;
    int getDimension() const { return dimension; }

    Vector getLeftMargin() const;
    Vector getRightMargin() const;
    void setLeftMargin(Vector& v);   // any length is taken
    void setRightMargin(Vector& v);  // any length is taken

protected:
    // Problems are always destroyed as their concrete type; a protected,
    // non-virtual destructor makes deleting through a Problem* a compile error.
    ~Problem() = default;
    Problem(const Problem&) = default;
    Problem& operator=(const Problem&) = default;

private:
    int dimension;       // number of variables
    Vector leftMargin;   // lower bound of each coordinate
    Vector rightMargin;  // upper bound of each coordinate
    Vector bestx;        // point of the lowest value seen; empty until the first improvement
    double besty;        // lowest value seen by statFunmin
    int functionCalls;   // statFunmin calls so far
};

}  // namespace deopt
