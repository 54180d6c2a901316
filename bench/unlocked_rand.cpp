// rand() and srand() without the C library's lock, for LD_PRELOAD into the
// program as it was before its own generator (bench/compare-baseline): the
// same numbers, since RandomGenerator reproduces glibc's rand() exactly, so
// the old program prints the same bytes and the time it saves is the time its
// draws spent on the lock. One process-wide generator: the old program drew
// on one thread only.
#include "deopt/random.h"

namespace {
RandomGenerator generator;
}

extern "C" int rand()
{
    return generator.next();
}

extern "C" void srand(unsigned seed)
{
    generator.seed(seed);
}
