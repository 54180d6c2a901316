// TEMPORARY STUB
#include "deopt/problemtable.h"
#include "deopt/testproblems.h"
const std::vector<ProblemEntry>& problemTable() { static const std::vector<ProblemEntry> t{{"styblinski-tang", "Styblinski-Tang", 7}}; return t; }
const ProblemEntry* findProblem(const std::string& name) { for (auto& e : problemTable()) if (e.name == name) return &e; return nullptr; }
FunctionProblem makeProblem(const ProblemEntry& entry, int n) {
    return FunctionProblem(entry.lower(n), entry.upper(n),
        [n](const Vector& x) { Test2nProblem p(n); Vector y = x; return p.funmin(y); },
        [n](const Vector& x) { Test2nProblem p(n); Vector y = x; return p.gradient(y); });
}
