// Running out of memory on purpose: while a FailingAllocations lives, every
// allocation through operator new of at least `bytes` fails as it does when
// memory is exhausted (std::bad_alloc, or nullptr for the nothrow forms).
// Smaller allocations go on, as they mostly do when a large one fails.
#pragma once

#include <cstddef>

class FailingAllocations {
public:
    explicit FailingAllocations(size_t bytes);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};
