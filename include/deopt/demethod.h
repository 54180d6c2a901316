#pragma once

#include "collection.h"
#include "problem.h"

// Differential evolution with tournament-chosen donors:
//   trial_j = a_j + F (b_j - c_j)   for coordinates that cross over, else x_j,
// where a, b, c are the winners of three size-4 tournaments over the population
// and x is the target. A trial strictly better than its target replaces it at
// once, within the generation. When the population's values span less than 1e-4,
// or after `maxiters` generations, the best point is polished by steepest descent
// with an Armijo line search.
class DeMethod {
public:
    // NP = 10 x dimension, F = 0.8, CR = 0.9, at most 1000 generations.
    explicit DeMethod(Problem* p);

    // The whole run: population, generations (one progress line each), polish.
    void Solve();
    // One generation: a trial for every member, in order.
    void Step();
    // Prints the progress line; true once the run should stop.
    bool Terminated();

    void setNP(int n);         // takes n > 0; other values are ignored
    int getNP() const;
    void setF(double f);       // takes f > 0; other values are ignored
    double getF() const;
    void setCR(double c);      // takes 0 < c < 1; other values are ignored
    double getCR() const;
    void setMaxiters(int m);   // takes m > 0; other values are ignored
    int getMaxiters() const;

    Vector getBestx();
    double getBesty();

private:
    void samplePopulation();
    void evolveMember(int i);
    void selectDonors(int& r1, int& r2, int& r3);
    void polish();

    Problem& problem;       // the objective; not owned
    Collection collection;  // the population
    int NP;                 // population size
    double F;               // differential weight
    double CR;              // crossover rate
    int maxiters;           // generation limit
    int iter;               // generations made so far
    Vector bestx;           // best point found
    double besty;           // its value
    Vector trial;           // the trial point, reused by every member
    bool canEvolve;         // whether the last generation could make trials
};
