#pragma once

/** Counts the heap allocations the calling thread makes while an instance lives: every form of
    operator new and, with glibc, malloc, calloc and realloc too (JUCE's containers allocate
    through those). Allocations on other threads are not counted. Instances may nest. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter() noexcept;

    /** Allocations on this thread since this instance was made. */
    long getCount() const noexcept;

    /** Whether malloc, calloc and realloc are counted too (not under a sanitizer's allocator). */
    static bool countsCAllocations() noexcept;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    long countAtStart;
};
