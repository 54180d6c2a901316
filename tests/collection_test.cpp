/*
 * Checks how a Collection stores points with their values, refuses near-duplicates, sorts,
 * resizes, draws tournaments and looks for lower neighbours. Tests mostly fill it through
 * withValues and read it back in stored order through valuesOf, so contents can be stated as plain
 * numbers. The tournament tests depend on the shared source of draws: seedDraws rewinds it and
 * drawInteger repeats what a tournament drew, so a replay has to start from the same seed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "deopt/collection.h"
#include "test_support.h"

using namespace deopt;

namespace {

// A collection holding one-coordinate points {10 v} with values v, so a point
// tells which value it was stored with.
Collection withValues(std::initializer_list<double> values)
{
    Collection c;
    for (double v : values) {
        // addPoint refuses near-duplicates, so a value listed twice would be stored once: both
        // give the same point. The factor 10 sets close values well apart, 4 and 4.5 becoming 40
        // and 45.
        Vector x{10 * v};
        c.addPoint(x, v);
    }
    return c;
}

Vector valuesOf(Collection& c)
{
    Vector values;
    for (int i = 0; i < c.getSize(); ++i) {
        Vector x;
        double y;
        c.getPoint(i, x, y);
        values.push_back(y);
    }
    return values;
}

// The four differences are 1 in size: their squares sum to 4, the mean is 1 and its root 1, where
// a Euclidean length would be 2. An empty point has no mean to take, and the distance to it is
// NaN.
TEST(CollectionDistance, IsTheRootMeanSquareOfTheDifferences)
{
    Collection c;
    Vector a{0.0, 0.0, 0.0, 0.0}, b{1.0, -1.0, 1.0, -1.0};
    EXPECT_EQ(c.getDistance(a, b), 1.0);
    Vector empty;
    EXPECT_TRUE(std::isnan(c.getDistance(empty, b)));
}

TEST(CollectionAdd, RefusesAPointCloserThanTheToleranceAndKeepsOneAtIt)
{
    // RMS distance over two coordinates: d = |delta| / sqrt 2 when one coordinate differs.
    const double atTolerance = 1e-4 * std::sqrt(2.0);
    Collection c;
    Vector base{1.0, 1.0};
    double value = 5.0;
    c.addPoint(base, value);

    Vector near{1.0 + atTolerance * 0.99, 1.0};
    double lower = -100.0;  // a better value does not make a duplicate welcome
    c.addPoint(near, lower);
    EXPECT_EQ(c.getSize(), 1);
    EXPECT_TRUE(c.isPointIn(near, lower));

    Vector x{0.0, 0.0}, y{1e-4, -1e-4};  // RMS distance exactly 1e-4
    // Asserted first, since a rounding error in the distance would put the pair on one side of the
    // tolerance and leave the boundary itself untested.
    ASSERT_EQ(c.getDistance(x, y), 1e-4);
    c.addPoint(x, value);
    c.addPoint(y, value);
    EXPECT_EQ(c.getSize(), 3);
}

TEST(CollectionAdd, StoresCopiesThatReplaceAndGetPreserve)
{
    Collection c;
    Vector x{1.0, 2.0};
    double y = 3.0;
    c.addPoint(x, y);
    x[0] = 99.0;
    Vector out;
    double value = 0;
    c.getPoint(0, out, value);
    EXPECT_EQ(out, (Vector{1.0, 2.0}));
    EXPECT_EQ(value, 3.0);

    Vector replacement{4.0, 5.0};
    double replacementValue = -1.0;
    c.replacePoint(0, replacement, replacementValue);
    EXPECT_EQ(c.pointAt(0), replacement);
    EXPECT_EQ(c.valueAt(0), -1.0);
    EXPECT_EQ(c.getSize(), 1);
}

TEST(CollectionTournament, MakesExactlyKDrawsAndReturnsTheLowestDrawn)
{
    Collection c = withValues({5, 3, 8, 1, 9, 2, 7});
    for (int k : {0, 1, 4, 10}) {
        SCOPED_TRACE(k);
        int winner = -2;
        EXPECT_EQ(drawsMadeBy([&] { winner = c.tournament(k); }), k);
        if (k == 0) {
            EXPECT_EQ(winner, -1);
            continue;
        }
        // Replay the same draws: the winner is the lowest value among them.
        seedDraws(12345);
        double lowest = 1e100;
        // An index is a draw modulo the size. The replay matches only if drawsMadeBy started its
        // callable from seed 12345 too.
        for (int t = 0; t < k; ++t)
            lowest = std::min(lowest, c.valueAt(drawInteger() % c.getSize()));
        EXPECT_EQ(c.valueAt(winner), lowest);
    }
}

TEST(CollectionTournament, KeepsTheEarlierOfTiedValues)
{
    Collection c = withValues({4, 4.5, 6, 7});
    // withValues cannot hold 4 twice, so the tie gets a point of its own, far enough from {40} to
    // be accepted.
    Vector tie{-1.0};
    double four = 4.0;
    c.addPoint(tie, four);  // index 4 ties with index 0
    for (unsigned seed = 1; seed < 200; ++seed) {
        seedDraws(seed);
        int first = -1;
        for (int t = 0; t < 4 && first < 0; ++t) {
            const int idx = drawInteger() % 5;
            if (idx == 0 || idx == 4)
                first = idx;
        }
        if (first < 0)
            continue;
        seedDraws(seed);
        EXPECT_EQ(c.tournament(4), first) << "seed " << seed;
    }
}

TEST(CollectionTournament, ReturnsMinusOneWhenNoValueIsBelowTheSentinel)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Collection c = withValues({1e100, 2e100, 1e300});
    Vector x{-5.0};
    double y = nan;
    c.addPoint(x, y);
    seedDraws(1);
    // The sentinel is 1e100 and the comparison strict: 1e100 itself does not win, and neither does
    // NaN, whichever members are drawn.
    for (int t = 0; t < 20; ++t)
        EXPECT_EQ(c.tournament(4), -1);
    EXPECT_FALSE(c.hasSelectable(1));
    EXPECT_TRUE(c.hasSelectable(0));

    std::vector<int> members{7};
    c.selectableMembers(members);
    EXPECT_TRUE(members.empty());

    Collection mixed = withValues({1e100, -1, 2e100, 3});
    EXPECT_TRUE(mixed.hasSelectable(2));
    EXPECT_FALSE(mixed.hasSelectable(3));
    mixed.selectableMembers(members);
    EXPECT_EQ(members, (std::vector<int>{1, 3}));
}

TEST(CollectionTournament, OfNoContestantMakesNoDrawWhateverTheSize)
{
    for (const int k : {0, -1, -1000}) {
        SCOPED_TRACE(k);
        // An index is a draw modulo the size, so a draw on an empty collection would divide by
        // zero; with no contestants none may be made.
        Collection empty;
        Collection three = withValues({1, 2, 3});
        EXPECT_EQ(drawsMadeBy([&] { EXPECT_EQ(empty.tournament(k), -1); }), 0);
        EXPECT_EQ(drawsMadeBy([&] { EXPECT_EQ(three.tournament(k), -1); }), 0);
    }
}

TEST(CollectionBestWorst, ScansEveryValue)
{
    Collection c = withValues({5, 3, 8, 1, 9, 2});
    double best = 0, worst = 0;
    c.getBestWorstValues(best, worst);
    EXPECT_EQ(best, 1.0);
    EXPECT_EQ(worst, 9.0);

    // best and worst still hold 1 and 9 here, so a scan that started from what the caller passed
    // in would not report -2 for both.
    Collection single = withValues({-2});
    single.getBestWorstValues(best, worst);
    EXPECT_EQ(best, -2.0);
    EXPECT_EQ(worst, -2.0);
}

TEST(CollectionSort, IsStableAndMovesPointsWithTheirValues)
{
    Collection c;
    const double values[] = {3, 1, 2, 1, 0};
    for (int i = 0; i < 5; ++i) {
        Vector x{static_cast<double>(i)};  // the point records its insertion index
        double y = values[i];
        c.addPoint(x, y);
    }
    c.sortCollection();
    EXPECT_EQ(valuesOf(c), (Vector{0, 1, 1, 2, 3}));
    // Value 1 was stored at indices 1 and 3 and has to come out in that order, between the 0 from
    // index 4 and the 2 from index 2.
    const double order[] = {4, 1, 3, 2, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c.pointAt(i)[0], order[i]) << "position " << i;
}

TEST(CollectionResize, KeepsTheLowestValuesOrPadsWithEmptyPoints)
{
    struct Case {
        std::initializer_list<double> values;
        double fraction;
        Vector expected;
    } cases[] = {
        {{5, 3, 8, 1, 9}, 0.5, {1, 3}},
        {{5, 3, 8, 1, 9}, 1.0, {1, 3, 5, 8, 9}},
        {{5, 3, 8, 1}, 1.5, {1, 3, 5, 8, 0, 0}},
        {{5, 3, 8, 1}, 0.0, {}},
        // -0.5 and -0.9 truncate to a size of 0, as any fraction below 1/n does.
        {{5, 3, 8, 1, 9}, -0.1, {}},
        {{5, 3, 8}, -0.3, {}},
    };
    for (Case& test : cases) {
        SCOPED_TRACE(test.fraction);
        Collection c = withValues(test.values);
        // The new size is the fraction of the old, truncated: 0.5 of 5 is 2.5 and keeps the two
        // lowest, 1.5 of 4 is 6 and adds two empty points of value 0. The result is sorted even at
        // fraction 1.0.
        c.resizeInFraction(test.fraction);
        EXPECT_EQ(valuesOf(c), test.expected);
        for (int i = 0; i < c.getSize(); ++i) {
            if (i < static_cast<int>(test.values.size()))
                EXPECT_EQ(c.pointAt(i)[0], 10 * c.valueAt(i));
            else
                EXPECT_TRUE(c.pointAt(i).empty());
        }
    }
}

TEST(CollectionResize, IgnoresFractionsThatGiveNoValidSize)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // -0.5 of 3 is -1.5, which truncates to the negative size -1; the others fit no int. The
    // collection keeps its unsorted order 5, 3, 8, so a refused fraction must not sort it either.
    for (double fraction : {-0.5, -1e300, nan, 1e300}) {
        SCOPED_TRACE(fraction);
        Collection c = withValues({5, 3, 8});
        c.resizeInFraction(fraction);
        EXPECT_EQ(valuesOf(c), (Vector{5, 3, 8}));
    }
}

TEST(CollectionNeighbourhood, FindsOnlyLowerValuesWithinTheRadius)
{
    Collection empty;
    Vector x{0.0};
    double y = 100.0;
    EXPECT_FALSE(empty.haveGraphMinima(x, y, 1.0));

    Collection c = withValues({1, 2});  // points {10} and {20}
    Vector near{10.5};
    double higher = 1.5, equal = 1.0;
    // {10} lies 0.5 away and holds 1, below 1.5, so it counts at radius 1. With value 1 nothing
    // stored is lower, however wide the radius.
    EXPECT_TRUE(c.haveGraphMinima(near, higher, 1.0));
    EXPECT_FALSE(c.haveGraphMinima(near, higher, 0.5));  // strictly within r
    EXPECT_FALSE(c.haveGraphMinima(near, equal, 100.0));
    Vector same{10.0};
    double lowest = 0.5;
    EXPECT_FALSE(c.haveGraphMinima(same, lowest, 100.0));
}

TEST(CollectionNeighbourhood, PointsOfAnotherLengthAreNeitherTheSameNorNeighbours)
{
    struct Case {
        const char* name;
        std::vector<std::pair<Vector, double>> stored;
        double fraction;  // resizeInFraction after storing; 1.0 keeps everything
        Vector x;
        bool same;       // isPointIn(x): so addPoint(x) refuses it
        bool neighbour;  // haveGraphMinima(x, y, r)
    } cases[] = {
        {"same length, close", {{{1.0}, -1.0}}, 1.0, {1.00001}, true, true},
        {"padded with an empty point of value 0", {{{1.0}, 2.0}}, 2.0, {5.0}, false, false},
        {"stored point longer", {{{1.0, 2.0}, -1.0}}, 1.0, {1.0}, false, false},
        {"stored point shorter", {{{1.0}, -1.0}}, 1.0, {1.0, 7.0}, false, false},
    };
    double y = 0.5;         // above every stored value but 2.0
    const double r = 10.0;  // wide enough to take any stored point of the right length
    for (Case& test : cases) {
        SCOPED_TRACE(test.name);
        Collection c;
        for (auto& [point, value] : test.stored)
            c.addPoint(point, value);
        // Doubling a one-point collection adds an empty point of value 0. That is below y = 0.5,
        // so a search that ignored lengths would take it for a lower neighbour.
        c.resizeInFraction(test.fraction);
        EXPECT_EQ(c.isPointIn(test.x, y), test.same);
        EXPECT_EQ(c.haveGraphMinima(test.x, y, r), test.neighbour);
        const int size = c.getSize();
        c.addPoint(test.x, y);
        EXPECT_EQ(c.getSize(), test.same ? size : size + 1);
    }
}

}  // namespace
