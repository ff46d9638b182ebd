/*
 * Replaces the program's global operator new and delete with malloc and free, so that one shared
 * size threshold can make large requests fail.
 */
#include "failing_alloc.h"

#include <cstdlib>
#include <new>

namespace {

size_t failFrom = 0; // 0: nothing fails

void* allocate(size_t n)
{
    if (failFrom && n >= failFrom)
        return nullptr;
    // malloc(0) may return null, which the operators below would report as exhausted memory.
    return std::malloc(n ? n : 1);
}

} // namespace

FailingAllocations::FailingAllocations(size_t bytes) { failFrom = bytes; }
// Goes back to zero, not to an earlier threshold: of two overlapping objects, the first destroyed
// ends the failures for both.
FailingAllocations::~FailingAllocations() { failFrom = 0; }

void* operator new(size_t n)
{
    if (void* p = allocate(n))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
