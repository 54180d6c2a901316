#pragma once

#include "successhistory.h"

namespace deopt::detail {

/// L-SRTDE (Stanovov and Semenkin, CEC 2024): F follows the success rate SR,
/// the share of the last generation's trials that replaced their parents,
///   F ~ Normal(0.4 + 0.25 tanh(5 SR), 0.02), redrawn until 0 <= F <= 1,
/// CR ~ Normal(M_CR[r], 0.05) clipped to [0, 1] from a memory of 5 slots
/// starting at 1, each learning the average of itself and the weighted Lehmer
/// mean of the successes' crossed shares; the trial
///   v = x_i + F (x_pbest - x_i) + F (x_r1 - x_r2)
/// draws pbest among the best max(2, trunc(0.7 NP e^(-7 SR))), r1 by rank
/// with weights e^(-3 k / NP) for rank k, r2 uniformly; a crossed coordinate
/// out of the box is drawn afresh inside it; NP from 20 n down to 4 over the
/// budget, the worst members leaving. SR starts at 0.5.
///
/// The authors' code lets a success take the place of a member at once,
/// within the generation, and aims each trial at a random member; here every
/// member makes one trial from the population as the generation began, and
/// the successes take their parents' places as it ends, so that a
/// generation's trials can be evaluated together.
///
/// The draws of member i's trial, in order:
///   1. the memory slot r: drawInteger() % 5;
///   2. CR and F: one standardNormalPair (two draws), z1 and z2;
///      CR = M_CR[r] + 0.05 z1 clipped to [0, 1], F = mean + 0.02 z2, and
///      while F < 0 or F > 1, F = normalDraw(mean, 0.02) (two draws);
///   3. pbest: the member of rank drawInteger() % count, again while it is i;
///   4. r1: the member of the rank a uniformDraw() picks by the weights, again
///      while it is pbest;
///   5. r2: drawInteger() % NP, again while it is pbest or r1;
///   6. the forced coordinate: drawInteger() % n;
///   7. per coordinate, in order, one uniformDraw() u_j: j crosses when
///      u_j < CR or j is the forced one; a crossed coordinate out of the box
///      then takes one more uniformDraw() for its new place.
class Lsrtde : public AdaptiveDe {
public:
    static constexpr int kPopulationPerVariable = 20;
    static constexpr int kHistorySize = 5;

    Lsrtde(Problem* problem, const Options& options);

    /// NP_init when Options::np is 0: 20 n, cut for a small budget.
    static int firstPopulation(int dimension, long long budget);

    int beginGeneration();
    void makeTrial(int i, Vector& trial);
    void endGeneration(long long evaluations, long long budget);

    /// The mean of F's draws at success rate sr: 0.4 + 0.25 tanh(5 sr).
    static double meanF(double sr);
    /// The pbest pool at success rate sr: max(2, trunc(0.7 np e^(-7 sr))).
    static int pBestPool(int np, double sr);

    /// A coordinate v of a trial out of [lower, upper], or NaN, is drawn
    /// afresh inside it, pointBetween(lower, upper, u) for one uniformDraw()
    /// u; inside, it stays and nothing is drawn.
    static double redrawRepair(double v, double lower, double upper);

    /// The success rate and the memory, for tests.
    double getSuccessRate() const { return successRate; }
    const SuccessMemory& getMemory() const { return memory; }

private:
    /// The member whose rank one uniform draw picks by the rank weights.
    int drawByRank() const;

    SuccessMemory memory;       ///< M_CR
    double successRate = 0.5;   ///< SR of the last generation
    int pCount = 2;             ///< the pbest pool this generation
    double fMean = 0.0;         ///< the mean of F's draws this generation
    Vector rankWeights;         ///< cumulative rank weights, by rank
};

}  // namespace deopt::detail
