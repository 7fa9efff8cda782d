#pragma once

#include <cstddef>

/** Counts heap allocations made through operator new on the calling thread while an instance is
    alive. Allocations elsewhere, or outside any instance's life, are not counted, so the replaced
    global operator new is harmless to every other test in the binary. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t getCount() const;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    bool wasCounting;
    std::size_t countAtStart;
};
