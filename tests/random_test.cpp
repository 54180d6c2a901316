#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "deopt/random.h"

using namespace deopt;

namespace {

// The generator must reproduce the C library's rand() sequence, which fixed the
// recorded experiment; glibc is the library that recorded it.
TEST(RandomGenerator, DrawsWhatGlibcRandDrawsAfterSrand)
{
#ifndef __GLIBC__
    GTEST_SKIP() << "the C library here is not glibc: its rand() is another generator";
#else
    constexpr int kDraws = 1000000;
    // Seed 0 is taken as 1; seeds above INT_MAX enter the seeding as negative words.
    for (unsigned seed : {0u, 1u, 2u, 30u, 12345u, 2147483648u, 4294967295u}) {
        SCOPED_TRACE(seed);
        srand(seed);
        RandomGenerator generator(seed);
        int mismatches = 0;
        for (int i = 0; i < kDraws && mismatches < 5; ++i) {
            const int expected = rand();
            const int drawn = generator.next();
            if (drawn != expected) {
                ADD_FAILURE() << "draw " << i << ": " << drawn << " instead of " << expected;
                ++mismatches;
            }
        }
    }
#endif
}

TEST(RandomGenerator, UnseededGeneratorAndReseedingStartTheSameSequence)
{
    RandomGenerator fresh;  // as after seed 1, like rand() before any srand()
    RandomGenerator reseeded(99);
    for (int i = 0; i < 50; ++i)
        reseeded.next();
    reseeded.seed(1);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(fresh.next(), reseeded.next()) << "draw " << i;
}

TEST(RandomGenerator, EachThreadDrawsItsOwnStream)
{
    // A thread that seeds its generator draws the same numbers whatever another
    // thread draws at the same time.
    constexpr int kDraws = 200000;
    auto drawAll = [](unsigned seed, std::vector<int>& out) {
        seedDraws(seed);
        for (int& value : out)
            value = drawInteger();
    };
    std::vector<int> alone(kDraws), together(kDraws), other(kDraws);
    drawAll(7, alone);
    std::thread busy(drawAll, 8u, std::ref(other));
    drawAll(7, together);
    busy.join();
    EXPECT_EQ(together, alone);
    EXPECT_NE(other, alone);
}

TEST(Remainder, EqualsTheRemainderOperatorForEveryDivisorSize)
{
    // Divisors from 1 to the largest draw; dividends at the edges and a
    // million draws of the generator.
    std::vector<uint32_t> dividends = {0, 1, 2, 69, 70, 71, 2147483646, 2147483647, 2147483648u,
                                       4294967294u, 4294967295u};
    RandomGenerator generator(5);
    for (int i = 0; i < 1000000; ++i)
        dividends.push_back(static_cast<uint32_t>(generator.next()));
    for (uint32_t divisor : {1u, 2u, 3u, 7u, 70u, 641u, 1000u, 65537u, 2147483647u, 2147483648u, 4294967295u}) {
        SCOPED_TRACE(divisor);
        const detail::Remainder remainder(divisor);
        int mismatches = 0;
        for (uint32_t x : dividends) {
            if (remainder.of(x) != x % divisor && ++mismatches <= 5)
                ADD_FAILURE() << x << " mod " << divisor << ": " << remainder.of(x) << " instead of "
                              << x % divisor;
        }
    }
}

}  // namespace
