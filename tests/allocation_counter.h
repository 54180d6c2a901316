#pragma once

// Heap allocations made through operator new since the program started. The
// test program that links allocation_counter.cpp replaces operator new and
// delete to count them; under valgrind, which puts its own operators in their
// place, the count stays where it is.
long allocationsSoFar();
