#pragma once
// TEMPORARY STUB (replaced by the problem-table branch)
#include <string>
#include <vector>
#include "functionproblem.h"
struct ProblemEntry {
    std::string name;
    std::string title;
    int defaultDimension;
    bool acceptsDimension(int n) const { return n >= 1; }
    std::string dimensionRule() const { return "any n >= 1"; }
    Vector lower(int n) const { return Vector(n, -5.0); }
    Vector upper(int n) const { return Vector(n, 5.0); }
    double minimum(int n) const { return n * -39.16616570377142; }
    Vector minimiser(int n) const { return Vector(n, -2.903534027771177); }
};
const std::vector<ProblemEntry>& problemTable();
const ProblemEntry* findProblem(const std::string& name);
FunctionProblem makeProblem(const ProblemEntry& entry, int n);
