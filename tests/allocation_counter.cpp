#include "allocation_counter.h"

#include <cstdlib>
#include <new>

// The replacements live in a translation unit of their own, so that no caller
// can inline them: a delete inlined as a bare free() would meet a block that a
// tool such as valgrind allocated through its own operator new, and be
// reported as a mismatched free. Every form allocates with malloc and releases
// with free, so any new pairs with any delete.

namespace {
long allocations = 0;

void* allocate(std::size_t size)
{
    ++allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
}  // namespace

long allocationsSoFar() { return allocations; }

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// The non-throwing forms too (std::stable_sort's buffer takes one): left to
// the runtime, they would hand a sanitizer's block to the free() below.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
