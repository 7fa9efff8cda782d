#pragma once

#include <cstddef>

/** Counts heap allocations made by the current thread while a counting scope is open on it.

    The test binary replaces the global operator new (and, outside sanitizer builds, malloc,
    calloc and realloc, which JUCE's buffers use), so tests can prove that audio-thread paths
    allocate nothing. Outside a scope nothing is counted and every allocation behaves as usual.
*/
namespace AllocationCounter
{
/** Opens a counting window for its lifetime; count() gives what happened inside it. Keep the
    window around the code under test only: a failing gtest assertion allocates too. */
class Scope
{
public:
    Scope() noexcept;
    ~Scope() noexcept;

    /** Allocations counted since this scope opened. */
    std::size_t count() const noexcept;

    /** Stops counting early, so that assertions can follow inside the same block. */
    void stop() noexcept;

private:
    std::size_t startCount;
    bool active = true;
};

/** True when malloc-family calls are counted as well as operator new. */
bool countsMalloc() noexcept;
} // namespace AllocationCounter
