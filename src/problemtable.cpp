#include "deopt/problemtable.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <utility>

#include "deopt/detail/testproblems.h"

namespace deopt {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;

// ---- Branin (RCOS) --------------------------------------------------------

// f(x) = a (x2 - b x1^2 + c x1 - r)^2 + s (1 - t) cos x1 + s,
// a = 1, b = 5.1 / (4 pi^2), c = 5 / pi, r = 6, s = 10, t = 1 / (8 pi).
// With a = 1 it drops out of the code.
constexpr double kBraninB = 5.1 / (4 * kPi * kPi);
constexpr double kBraninC = 5 / kPi;
constexpr double kBraninR = 6.0;
constexpr double kBraninS = 10.0;
constexpr double kBraninT = 1 / (8 * kPi);

// q = x2 - b x1^2 + c x1 - r: the square's base, zero along the valley.
double braninValley(const Vector& x)
{
    return ((x[1] - kBraninB * (x[0] * x[0])) + kBraninC * x[0]) - kBraninR;
}

double branin(const Vector& x)
{
    const double q = braninValley(x);
    return (q * q + kBraninS * (1 - kBraninT) * std::cos(x[0])) + kBraninS;
}

// grad f = (2 q (c - 2 b x1) - s (1 - t) sin x1, 2 q)
Vector braninGradient(const Vector& x)
{
    const double q = braninValley(x);
    return Vector{2 * q * (kBraninC - 2 * kBraninB * x[0]) - kBraninS * (1 - kBraninT) * std::sin(x[0]),
                  2 * q};
}

// ---- Six-hump camel back ---------------------------------------------------

// f(a, b) = (4 - 2.1 a^2 + a^4 / 3) a^2 + a b + (-4 + 4 b^2) b^2
double camel6(const Vector& x)
{
    const double a = x[0], b = x[1];
    const double a2 = a * a, b2 = b * b;
    return ((4 - 2.1 * a2 + a2 * a2 / 3) * a2 + a * b) + (-4 + 4 * b2) * b2;
}

// grad f = (8 a - 8.4 a^3 + 2 a^5 + b, a - 8 b + 16 b^3)
Vector camel6Gradient(const Vector& x)
{
    const double a = x[0], b = x[1];
    const double a2 = a * a, b2 = b * b;
    return Vector{((8 - 8.4 * a2 + 2 * a2 * a2) * a) + b, a + (-8 + 16 * b2) * b};
}

// ---- Goldstein-Price --------------------------------------------------------

// f(x) = A(x) B(x),
// A = 1 + u^2 P,  u = x1 + x2 + 1,   P = 19 - 14 x1 + 3 x1^2 - 14 x2 + 6 x1 x2 + 3 x2^2,
// B = 30 + v^2 Q, v = 2 x1 - 3 x2,   Q = 18 - 32 x1 + 12 x1^2 + 48 x2 - 36 x1 x2 + 27 x2^2.
struct GoldsteinPriceParts {
    double u, p, v, q;
};

GoldsteinPriceParts goldsteinPriceParts(const Vector& x)
{
    const double x1 = x[0], x2 = x[1];
    return GoldsteinPriceParts{
        x1 + x2 + 1,
        19 - 14 * x1 + 3 * x1 * x1 - 14 * x2 + 6 * x1 * x2 + 3 * x2 * x2,
        2 * x1 - 3 * x2,
        18 - 32 * x1 + 12 * x1 * x1 + 48 * x2 - 36 * x1 * x2 + 27 * x2 * x2};
}

double goldsteinPrice(const Vector& x)
{
    const GoldsteinPriceParts parts = goldsteinPriceParts(x);
    return (1 + parts.u * parts.u * parts.p) * (30 + parts.v * parts.v * parts.q);
}

// grad f = B grad A + A grad B, with
// dA/dx1 = dA/dx2 = 2 u P + u^2 (-14 + 6 x1 + 6 x2)   (u and P change alike with x1 and x2),
// dB/dx1 = 4 v Q + v^2 (-32 + 24 x1 - 36 x2),
// dB/dx2 = -6 v Q + v^2 (48 - 36 x1 + 54 x2).
Vector goldsteinPriceGradient(const Vector& x)
{
    const double x1 = x[0], x2 = x[1];
    const GoldsteinPriceParts parts = goldsteinPriceParts(x);
    const double a = 1 + parts.u * parts.u * parts.p;
    const double b = 30 + parts.v * parts.v * parts.q;
    const double da = 2 * parts.u * parts.p + parts.u * parts.u * (-14 + 6 * x1 + 6 * x2);
    const double db1 = 4 * parts.v * parts.q + parts.v * parts.v * (-32 + 24 * x1 - 36 * x2);
    const double db2 = -6 * parts.v * parts.q + parts.v * parts.v * (48 - 36 * x1 + 54 * x2);
    return Vector{b * da + a * db1, b * da + a * db2};
}

// ---- Hartman ----------------------------------------------------------------

// f(x) = -sum_{i<4} c_i exp(-sum_{j<n} a_ij (x_j - p_ij)^2) on [0, 1]^n,
// df/dx_k = sum_i c_i exp(-sum_j a_ij (x_j - p_ij)^2) 2 a_ik (x_k - p_ik).
constexpr int kHartmanBumps = 4;
constexpr double kHartmanWeights[kHartmanBumps] = {1.0, 1.2, 3.0, 3.2};  // c_i

constexpr double kHartman3Steepness[kHartmanBumps][3] = {  // a_ij
    {3.0, 10.0, 30.0},
    {0.1, 10.0, 35.0},
    {3.0, 10.0, 30.0},
    {0.1, 10.0, 35.0}};
constexpr double kHartman3Centres[kHartmanBumps][3] = {  // p_ij
    {0.3689, 0.1170, 0.2673},
    {0.4699, 0.4387, 0.7470},
    {0.1091, 0.8732, 0.5547},
    {0.03815, 0.5743, 0.8828}};

constexpr double kHartman6Steepness[kHartmanBumps][6] = {  // a_ij
    {10.0, 3.0, 17.0, 3.5, 1.7, 8.0},
    {0.05, 10.0, 17.0, 0.1, 8.0, 14.0},
    {3.0, 3.5, 1.7, 10.0, 17.0, 8.0},
    {17.0, 8.0, 0.05, 10.0, 0.1, 14.0}};
constexpr double kHartman6Centres[kHartmanBumps][6] = {  // p_ij
    {0.1312, 0.1696, 0.5569, 0.0124, 0.8283, 0.5886},
    {0.2329, 0.4135, 0.8307, 0.3736, 0.1004, 0.9991},
    {0.2348, 0.1451, 0.3522, 0.2883, 0.3047, 0.6650},
    {0.4047, 0.8828, 0.8732, 0.5743, 0.1091, 0.0381}};

template <int N>
using HartmanMatrix = double[kHartmanBumps][N];

// c_i exp(-sum_j a_ij (x_j - p_ij)^2): the height of bump i at x.
template <int N>
double hartmanBump(const Vector& x, const HartmanMatrix<N>& a, const HartmanMatrix<N>& p, int i)
{
    double exponent = 0.0;
    for (int j = 0; j < N; ++j) {
        const double d = x[j] - p[i][j];
        exponent += a[i][j] * (d * d);
    }
    return kHartmanWeights[i] * std::exp(-exponent);
}

template <int N>
double hartman(const Vector& x, const HartmanMatrix<N>& a, const HartmanMatrix<N>& p)
{
    double sum = 0.0;
    for (int i = 0; i < kHartmanBumps; ++i)
        sum += hartmanBump(x, a, p, i);
    return -sum;
}

template <int N>
Vector hartmanGradient(const Vector& x, const HartmanMatrix<N>& a, const HartmanMatrix<N>& p)
{
    Vector g(N, 0.0);
    for (int i = 0; i < kHartmanBumps; ++i) {
        const double bump = hartmanBump(x, a, p, i);
        for (int k = 0; k < N; ++k)
            g[k] += bump * (2 * a[i][k] * (x[k] - p[i][k]));
    }
    return g;
}

double hartman3(const Vector& x) { return hartman(x, kHartman3Steepness, kHartman3Centres); }
Vector hartman3Gradient(const Vector& x) { return hartmanGradient(x, kHartman3Steepness, kHartman3Centres); }
double hartman6(const Vector& x) { return hartman(x, kHartman6Steepness, kHartman6Centres); }
Vector hartman6Gradient(const Vector& x) { return hartmanGradient(x, kHartman6Steepness, kHartman6Centres); }

// ---- Shekel -----------------------------------------------------------------

// f(x) = -sum_{i<m} 1 / (|x - a_i|^2 + c_i) on [0, 10]^4, for m = 5, 7 or 10,
// df/dx_k = sum_i 2 (x_k - a_ik) / (|x - a_i|^2 + c_i)^2.
constexpr int kShekelVariables = 4;
constexpr int kShekelMostHoles = 10;
constexpr double kShekelHoles[kShekelMostHoles][kShekelVariables] = {  // a_i
    {4.0, 4.0, 4.0, 4.0},
    {1.0, 1.0, 1.0, 1.0},
    {8.0, 8.0, 8.0, 8.0},
    {6.0, 6.0, 6.0, 6.0},
    {3.0, 7.0, 3.0, 7.0},
    {2.0, 9.0, 2.0, 9.0},
    {5.0, 5.0, 3.0, 3.0},
    {8.0, 1.0, 8.0, 1.0},
    {6.0, 2.0, 6.0, 2.0},
    {7.0, 3.6, 7.0, 3.6}};
constexpr double kShekelWidths[kShekelMostHoles] = {  // c_i
    0.1, 0.2, 0.2, 0.4, 0.4, 0.6, 0.3, 0.7, 0.5, 0.5};

// |x - a_i|^2 + c_i: the denominator of hole i.
double shekelDenominator(const Vector& x, int i)
{
    double sum = 0.0;
    for (int j = 0; j < kShekelVariables; ++j) {
        const double d = x[j] - kShekelHoles[i][j];
        sum += d * d;
    }
    return sum + kShekelWidths[i];
}

double shekel(const Vector& x, int holes)
{
    double sum = 0.0;
    for (int i = 0; i < holes; ++i)
        sum += 1 / shekelDenominator(x, i);
    return -sum;
}

Vector shekelGradient(const Vector& x, int holes)
{
    Vector g(kShekelVariables, 0.0);
    for (int i = 0; i < holes; ++i) {
        const double denominator = shekelDenominator(x, i);
        for (int k = 0; k < kShekelVariables; ++k)
            g[k] += 2 * (x[k] - kShekelHoles[i][k]) / (denominator * denominator);
    }
    return g;
}

template <int Holes>
double shekelOf(const Vector& x) { return shekel(x, Holes); }
template <int Holes>
Vector shekelGradientOf(const Vector& x) { return shekelGradient(x, Holes); }

// ---- Griewank ---------------------------------------------------------------

// f(x) = 1 + sum_i x_i^2 / 4000 - prod_i cos(x_i / sqrt(i)),  i = 1 .. n,
// summed as (sum - prod) + 1 so that the origin gives exactly 0.
constexpr double kGriewankDivisor = 4000.0;

double griewank(const Vector& x)
{
    double sum = 0.0, product = 1.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sum += x[i] * x[i] / kGriewankDivisor;
        product *= std::cos(x[i] / std::sqrt(i + 1.0));
    }
    return (sum - product) + 1;
}

// df/dx_k = x_k / 2000 + sin(x_k / sqrt(k)) / sqrt(k) prod_{i != k} cos(x_i / sqrt(i)).
// The product leaving out k is the product before k times the product after
// it, never the whole product divided by a cosine that may be zero.
Vector griewankGradient(const Vector& x)
{
    const std::size_t n = x.size();
    Vector roots(n), cosines(n), g(n);
    double before = 1.0;
    for (std::size_t i = 0; i < n; ++i) {
        roots[i] = std::sqrt(i + 1.0);
        cosines[i] = std::cos(x[i] / roots[i]);
        g[i] = before;  // prod_{i' < i} cos
        before *= cosines[i];
    }
    double after = 1.0;
    for (std::size_t k = n; k-- > 0;) {
        g[k] = 2 * x[k] / kGriewankDivisor + std::sin(x[k] / roots[k]) / roots[k] * (g[k] * after);
        after *= cosines[k];
    }
    return g;
}

// ---- Rosenbrock -------------------------------------------------------------

// f(x) = sum_{i<n-1} 100 (x_{i+1} - x_i^2)^2 + (x_i - 1)^2
constexpr double kRosenbrockValley = 100.0;

double rosenbrock(const Vector& x)
{
    double sum = 0.0;
    for (std::size_t i = 0; i + 1 < x.size(); ++i) {
        const double d = x[i + 1] - x[i] * x[i];
        const double e = x[i] - 1;
        sum += kRosenbrockValley * (d * d) + e * e;
    }
    return sum;
}

// Term i adds -400 x_i (x_{i+1} - x_i^2) + 2 (x_i - 1) to df/dx_i
// and 200 (x_{i+1} - x_i^2) to df/dx_{i+1}.
Vector rosenbrockGradient(const Vector& x)
{
    Vector g(x.size(), 0.0);
    for (std::size_t i = 0; i + 1 < x.size(); ++i) {
        const double d = x[i + 1] - x[i] * x[i];
        g[i] += -4 * kRosenbrockValley * x[i] * d + 2 * (x[i] - 1);
        g[i + 1] += 2 * kRosenbrockValley * d;
    }
    return g;
}

// ---- Rastrigin --------------------------------------------------------------

// f(x) = 10 n + sum_i (x_i^2 - 10 cos(2 pi x_i)); starting the sum at 10 n
// makes the origin exactly 0, each cosine there being exactly 1.
constexpr double kRastriginAmplitude = 10.0;

double rastrigin(const Vector& x)
{
    double sum = kRastriginAmplitude * x.size();
    for (double xi : x)
        sum += xi * xi - kRastriginAmplitude * std::cos(kTwoPi * xi);
    return sum;
}

// df/dx_i = 2 x_i + 20 pi sin(2 pi x_i)
Vector rastriginGradient(const Vector& x)
{
    Vector g(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        g[i] = 2 * x[i] + kRastriginAmplitude * kTwoPi * std::sin(kTwoPi * x[i]);
    return g;
}

// ---- Ackley -----------------------------------------------------------------

// f(x) = -20 exp(-0.2 r) - exp(s / n) + 20 + e,
// r = sqrt(sum_i x_i^2 / n), s = sum_i cos(2 pi x_i),
// summed as (20 - 20 exp(-0.2 r)) + (e - exp(s / n)): at the origin both
// brackets are exactly 0, taking e as exp(1) itself.
constexpr double kAckleyDepth = 20.0;
constexpr double kAckleyDecay = 0.2;
const double kE = std::exp(1.0);

// The two means f is made of: r = sqrt(sum_i x_i^2 / n) and s / n.
struct AckleyMeans {
    double radius;
    double cosine;
};

AckleyMeans ackleyMeans(const Vector& x)
{
    const double n = static_cast<double>(x.size());
    double squares = 0.0, cosines = 0.0;
    for (double xi : x) {
        squares += xi * xi;
        cosines += std::cos(kTwoPi * xi);
    }
    return AckleyMeans{std::sqrt(squares / n), cosines / n};
}

double ackley(const Vector& x)
{
    const AckleyMeans m = ackleyMeans(x);
    return (kAckleyDepth - kAckleyDepth * std::exp(-kAckleyDecay * m.radius)) + (kE - std::exp(m.cosine));
}

// df/dx_k = 4 exp(-0.2 r) x_k / (n r) + 2 pi exp(s / n) sin(2 pi x_k) / n.
// The origin, the minimiser, is a cone point where r has no derivative: there
// the first term is taken as 0, the centre of the values it tends to from
// every side, so that the gradient vanishes at the minimum.
Vector ackleyGradient(const Vector& x)
{
    const double n = static_cast<double>(x.size());
    const AckleyMeans m = ackleyMeans(x);
    const double radial =
        m.radius > 0 ? kAckleyDepth * kAckleyDecay * std::exp(-kAckleyDecay * m.radius) / (n * m.radius) : 0.0;
    const double wave = kTwoPi * std::exp(m.cosine) / n;
    Vector g(x.size());
    for (std::size_t k = 0; k < x.size(); ++k)
        g[k] = radial * x[k] + wave * std::sin(kTwoPi * x[k]);
    return g;
}

// ---- The two problems the program already had -------------------------------

// Styblinski-Tang reads every coordinate it is given; the class reads its own
// dimension, the same number when the problem comes from the table.
double styblinskiTangOf(const Vector& x) { return styblinskiTang(x, static_cast<int>(x.size())); }
Vector styblinskiTangGradientOf(const Vector& x) { return styblinskiTangGradient(x, static_cast<int>(x.size())); }

// ---- The table --------------------------------------------------------------

ProblemEntry fixedSize(const char* name, const char* title, ProblemEntry::Objective f,
                       ProblemEntry::Gradient g, Vector lower, Vector upper, double minimum, Vector minimiser)
{
    const int n = static_cast<int>(lower.size());
    return ProblemEntry{name, title, false, n, n, std::move(lower), std::move(upper),
                        f, g, minimum, std::move(minimiser)};
}

ProblemEntry anySize(const char* name, const char* title, int smallest, int usual, ProblemEntry::Objective f,
                     ProblemEntry::Gradient g, double lower, double upper, double minimumPerCoordinate,
                     double minimiserCoordinate)
{
    return ProblemEntry{name, title, true, smallest, usual, Vector{lower}, Vector{upper},
                        f, g, minimumPerCoordinate, Vector{minimiserCoordinate}};
}

// The figures are those of tools/polish-minima, the exact values rounded to
// double. Where a problem has several global minimisers, one is listed:
// Branin's (pi, 2.275) of (-pi, 12.275), (pi, 2.275), (3 pi, 2.475); the
// six-hump camel's with a > 0 of its symmetric pair.
std::vector<ProblemEntry> buildTable()
{
    return {
        // minimiser: each coordinate the root of 4x^3 - 32x + 5 near -2.9035
        anySize("styblinski-tang", "Styblinski-Tang", 1, 7, styblinskiTangOf, styblinskiTangGradientOf,
                -5.0, 5.0, -39.166165703771412, -2.903534027771177),
        fixedSize("cosine2", "Two-variable cosine (Rastrigin of Ali et al.)", cosine2, cosine2Gradient,
                  {-1.0, -1.0}, {1.0, 1.0}, -2.0, {0.0, 0.0}),
        // minimum 5 / (4 pi), where q = 0 and cos x1 = -1
        fixedSize("branin", "Branin RCOS", branin, braninGradient,
                  {-5.0, 0.0}, {10.0, 15.0}, 0.39788735772973832, {3.1415926535897931, 2.2749999999999999}),
        // on the [-5, 5]^2 of Ali et al. and Jamil and Yang, not the tighter [-3, 3] x [-2, 2]
        fixedSize("camel6", "Six-hump camel back", camel6, camel6Gradient,
                  {-5.0, -5.0}, {5.0, 5.0}, -1.0316284534898774, {0.089842013100318058, -0.71265640302073963}),
        fixedSize("goldstein-price", "Goldstein-Price", goldsteinPrice, goldsteinPriceGradient,
                  {-2.0, -2.0}, {2.0, 2.0}, 3.0, {0.0, -1.0}),
        fixedSize("hartman3", "Hartman 3", hartman3, hartman3Gradient,
                  Vector(3, 0.0), Vector(3, 1.0), -3.8627821478207554,
                  {0.11461433858967197, 0.55564884997185693, 0.85254695352086574}),
        fixedSize("hartman6", "Hartman 6", hartman6, hartman6Gradient,
                  Vector(6, 0.0), Vector(6, 1.0), -3.3223680114155147,
                  {0.20168951100670543, 0.15001069182345797, 0.47687397422189698, 0.27533243049405609,
                   0.31165161660011326, 0.65730053406562028}),
        fixedSize("shekel5", "Shekel 5", shekelOf<5>, shekelGradientOf<5>,
                  Vector(4, 0.0), Vector(4, 10.0), -10.153199679058227,
                  {4.0000371528196759, 4.0001332765915603, 4.0000371528196759, 4.0001332765915603}),
        fixedSize("shekel7", "Shekel 7", shekelOf<7>, shekelGradientOf<7>,
                  Vector(4, 0.0), Vector(4, 10.0), -10.402940566818661,
                  {4.0005729161858232, 4.0006893661853047, 3.9994897088591506, 3.9996061588586316}),
        fixedSize("shekel10", "Shekel 10", shekelOf<10>, shekelGradientOf<10>,
                  Vector(4, 0.0), Vector(4, 10.0), -10.536409816692043,
                  {4.0007465315920463, 4.0005929341385320, 3.9996633980403224, 3.9995098005868077}),
        anySize("griewank", "Griewank", 1, 10, griewank, griewankGradient, -600.0, 600.0, 0.0, 0.0),
        anySize("rosenbrock", "Rosenbrock", 2, 10, rosenbrock, rosenbrockGradient, -30.0, 30.0, 0.0, 1.0),
        anySize("rastrigin", "Rastrigin", 1, 10, rastrigin, rastriginGradient, -5.12, 5.12, 0.0, 0.0),
        anySize("ackley", "Ackley", 1, 10, ackley, ackleyGradient, -32.768, 32.768, 0.0, 0.0),
    };
}

}  // namespace

bool ProblemEntry::acceptsDimension(int n) const
{
    return anyDimension ? n >= smallestDimension : n == defaultDimension;
}

std::string ProblemEntry::dimensionRule() const
{
    return anyDimension ? "any n >= " + std::to_string(smallestDimension) : std::to_string(defaultDimension);
}

namespace {

void refuseUnlessAccepted(const ProblemEntry& entry, int n)
{
    if (!entry.acceptsDimension(n))
        throw std::invalid_argument(entry.name + ": dimension " + std::to_string(n) + " refused (accepted: "
                                    + entry.dimensionRule() + ")");
}

// The listed per-coordinate figures at size n: as they are for a fixed size,
// the one listed repeated n times for any size.
Vector atDimension(const ProblemEntry& entry, const Vector& listed, int n)
{
    refuseUnlessAccepted(entry, n);
    return entry.anyDimension ? Vector(n, listed[0]) : listed;
}

}  // namespace

Vector ProblemEntry::lower(int n) const { return atDimension(*this, lowerBound, n); }
Vector ProblemEntry::upper(int n) const { return atDimension(*this, upperBound, n); }
Vector ProblemEntry::minimiser(int n) const { return atDimension(*this, minimiserPoint, n); }

double ProblemEntry::minimum(int n) const
{
    refuseUnlessAccepted(*this, n);
    return anyDimension ? minimumValue * n : minimumValue;
}

const std::vector<ProblemEntry>& problemTable()
{
    static const std::vector<ProblemEntry> table = buildTable();
    return table;
}

const ProblemEntry* findProblem(const std::string& name)
{
    for (const ProblemEntry& entry : problemTable()) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

FunctionProblem makeProblem(const ProblemEntry& entry, int n)
{
    return FunctionProblem(entry.lower(n), entry.upper(n), entry.objective, entry.gradient);
}

}  // namespace deopt
