#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "deopt/problemtable.h"
#include "deopt/detail/testproblems.h"

using namespace deopt;

namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// f(x*) against the recorded minimum, in units of eps max(1, |f*|). The record
// is the exact minimum rounded to double, and rounding the minimiser's
// coordinates moves f by only about curvature x ulp(x*)^2, some 1e-30; what is
// left is the evaluation's own rounding, a few dozen operations on terms no
// larger than a few |f*|, which mostly cancel (under one ulp is observed).
// Eight ulps admit that, while a minimum of a printed table (4 to 6 digits) or
// a constant of a formula misprinted misses by many orders of magnitude.
constexpr double kValueUlps = 8.0;

// |grad f(x*)|_inf at the recorded minimiser. Rounding x* to double displaces
// it by up to half an ulp, 4.4e-16 for coordinates below 8 (integer and zero
// minimisers are not displaced at all), which the curvature turns into a
// gradient: the steepest rounded minima are Shekel's holes, curvature 200, so
// about 9e-14 (8.8e-14 is seen). The evaluation adds eps times its largest
// term (Styblinski-Tang's 4x^3 = 98: 2e-14). 1e-12 is ten times that; the
// flattest of these minima still curves by 1.2 (Hartman 3), so a minimiser off
// in its tenth digit leaves a gradient of 1e-10 or more.
constexpr double kGradientAtMinimiser = 1e-12;

// Analytic gradient against the central differences of FunctionProblem, as a
// fraction of max(1, |grad f|_inf). Their error is h^2 |f'''| / 6 plus
// eps |f| / h, with h = cbrt(eps) max(1, |x_i|): on Griewank's [-600, 600] h
// reaches 3.6e-3, and with |f'''| up to 1 the truncation is about 2e-6 of a
// gradient of order 1 (over a thousand random points 1.9e-6 at most; every
// other row stays below 6e-7). 1e-5 admits that; a wrong coefficient, sign or missing term moves the
// gradient by a sizeable part of its scale.
constexpr double kDifferenceFraction = 1e-5;
constexpr int kRandomPoints = 25;  // per row, drawn from the project's generator

// A row at one size: every row at its default dimension, and each row of any
// dimension also at n = 2 and 5 (sizes the default does not exercise).
struct Case {
    const ProblemEntry* entry;
    int n;
};

// How GoogleTest shows a case; by default it would print the struct's bytes,
// padding included, which valgrind rightly calls uninitialised.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.entry->name << " at n = " << c.n;
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (const ProblemEntry& entry : problemTable()) {
        cases.push_back({&entry, entry.defaultDimension});
        if (entry.anyDimension) {
            for (int n : {2, 5})
                cases.push_back({&entry, n});
        }
    }
    return cases;
}

std::string caseName(const testing::TestParamInfo<Case>& info)
{
    std::string name = info.param.entry->name + "_n" + std::to_string(info.param.n);
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

double largestMagnitude(const Vector& v)
{
    double largest = 0.0;
    for (double vi : v)
        largest = std::max(largest, std::fabs(vi));
    return largest;
}

class EveryRow : public testing::TestWithParam<Case> {
protected:
    const ProblemEntry& entry = *GetParam().entry;
    const int n = GetParam().n;
    FunctionProblem problem = makeProblem(entry, n);
};

TEST_P(EveryRow, HasABoxOfSizeNHoldingTheMinimiserWhereTheMinimumIsReached)
{
    ASSERT_EQ(problem.getDimension(), n);
    ASSERT_EQ(problem.getLeftMargin().size(), static_cast<size_t>(n));
    ASSERT_EQ(problem.getRightMargin().size(), static_cast<size_t>(n));
    Vector minimiser = entry.minimiser(n);
    ASSERT_EQ(minimiser.size(), static_cast<size_t>(n));
    EXPECT_TRUE(problem.isPointIn(minimiser));

    const double minimum = entry.minimum(n);
    EXPECT_NEAR(problem.funmin(minimiser), minimum, kValueUlps * kEpsilon * std::max(1.0, std::fabs(minimum)));
    EXPECT_LE(largestMagnitude(problem.gradient(minimiser)), kGradientAtMinimiser);
}

TEST_P(EveryRow, GradientAgreesWithCentralDifferencesAcrossTheBox)
{
    FunctionProblem differenced(entry.lower(n), entry.upper(n), entry.objective);
    seedDraws(2024);
    for (int point = 0; point < kRandomPoints; ++point) {
        Vector x = problem.getSample();
        const Vector analytic = problem.gradient(x);
        const Vector estimate = differenced.gradient(x);
        ASSERT_EQ(analytic.size(), static_cast<size_t>(n));
        const double tolerance = kDifferenceFraction * std::max(1.0, largestMagnitude(analytic));
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(analytic[i], estimate[i], tolerance) << "coordinate " << i << " at point " << point;
    }
}

INSTANTIATE_TEST_SUITE_P(ProblemTable, EveryRow, testing::ValuesIn(allCases()), caseName);

// The program's experiment will run through the styblinski-tang row, so the
// rows of the two existing classes must reproduce them to the last bit.
TEST(ProblemTable, RowsOfTheExistingClassesEvaluateExactlyAsTheClasses)
{
    Test2nProblem test2n(7);
    RastriginProblem cosine;
    FunctionProblem styblinskiTangRow = makeProblem(*findProblem("styblinski-tang"), 7);
    FunctionProblem cosine2Row = makeProblem(*findProblem("cosine2"), 2);
    seedDraws(7);
    for (int point = 0; point < kRandomPoints; ++point) {
        Vector x = test2n.getSample();
        EXPECT_EQ(styblinskiTangRow.funmin(x), test2n.funmin(x));
        EXPECT_EQ(styblinskiTangRow.gradient(x), test2n.gradient(x));
        Vector y = cosine.getSample();
        EXPECT_EQ(cosine2Row.funmin(y), cosine.funmin(y));
        EXPECT_EQ(cosine2Row.gradient(y), cosine.gradient(y));
    }
    EXPECT_EQ(styblinskiTangRow.getLeftMargin(), test2n.getLeftMargin());
    EXPECT_EQ(styblinskiTangRow.getRightMargin(), test2n.getRightMargin());
    EXPECT_EQ(cosine2Row.getLeftMargin(), cosine.getLeftMargin());
    EXPECT_EQ(cosine2Row.getRightMargin(), cosine.getRightMargin());
}

TEST(ProblemTable, NamesAreUniqueAndFindProblemFindsEachAndNothingElse)
{
    std::set<std::string> names;
    for (const ProblemEntry& entry : problemTable()) {
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name << " is listed twice";
        EXPECT_EQ(findProblem(entry.name), &entry);
    }
    for (const char* unknown : {"", "Branin", "shekel", "shekel5 ", "rastrigin2"})
        EXPECT_EQ(findProblem(unknown), nullptr) << '"' << unknown << '"';
}

TEST(ProblemTable, DimensionRulesAcceptAndRefuseSizes)
{
    struct Row {
        const char* name;
        int n;
        bool accepted;
        const char* rule;
    };
    const Row rows[] = {
        {"styblinski-tang", 0, false, "any n >= 1"},
        {"styblinski-tang", 1, true, "any n >= 1"},
        {"styblinski-tang", 40, true, "any n >= 1"},
        {"cosine2", 2, true, "2"},
        {"cosine2", 0, false, "2"},
        {"branin", 3, false, "2"},
        {"hartman3", 6, false, "3"},
        {"hartman6", 6, true, "6"},
        {"shekel10", 4, true, "4"},
        {"shekel10", 10, false, "4"},
        {"griewank", -1, false, "any n >= 1"},
        {"rosenbrock", 1, false, "any n >= 2"},
        {"rosenbrock", 2, true, "any n >= 2"},
        {"rastrigin", 0, false, "any n >= 1"},
        {"ackley", 1, true, "any n >= 1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " n=" + std::to_string(row.n));
        const ProblemEntry* entry = findProblem(row.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->acceptsDimension(row.n), row.accepted);
        EXPECT_EQ(entry->dimensionRule(), row.rule);
        EXPECT_TRUE(entry->acceptsDimension(entry->defaultDimension));
        if (row.accepted)
            EXPECT_EQ(makeProblem(*entry, row.n).getDimension(), row.n);
        else
            EXPECT_THROW(makeProblem(*entry, row.n), std::invalid_argument);
    }
}

}  // namespace
