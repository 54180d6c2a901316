#pragma once
// Counts the draws a generator has made since it was seeded, by its position
// in the sequence: the generator is inlined into the programs, so its calls
// cannot be counted from outside (a profiler sees no function to count).
#include <cstring>
#include <type_traits>

#include "deopt/random.h"

namespace deopt {

// Two generators in the same state have the same bytes: the state is the
// whole object, and it has no padding.
static_assert(std::has_unique_object_representations_v<RandomGenerator>);

// How many draws after seed(s) bring a generator to the state of `reached`, or
// -1 if more than `most`. The whole state is compared, so the count is exact.
inline long long drawsSinceSeed(unsigned s, const RandomGenerator& reached, long long most)
{
    RandomGenerator walker(s);
    for (long long n = 0; n <= most; ++n) {
        if (std::memcmp(&walker, &reached, sizeof walker) == 0)
            return n;
        walker.next();
    }
    return -1;
}

}  // namespace deopt
