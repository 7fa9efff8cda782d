/*
 * Replaces the global operator new and delete so that every allocation passes through allocate or
 * allocateAligned. Both of these bump a thread-local count while the thread's counting flag is
 * set. A ScopedAllocationCounter sets the flag and remembers the count at its start, and it
 * restores the earlier flag when it ends. This way counters can nest on one thread, and getCount
 * reports the allocations made since that counter began.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
    // Because these are thread_local, allocations on other threads never reach a counter, and no
    // locking is needed.
    thread_local bool countingAllocations = false;
    thread_local std::size_t allocationCount = 0;

    void noteAllocation() noexcept
    {
        if (countingAllocations)
            ++allocationCount;
    }

    void* allocate (std::size_t size)
    {
        noteAllocation();

        // A zero-byte request asks malloc for one byte, because malloc(0) may return null, which
        // would be taken for failure.
        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        noteAllocation();
        const auto align = static_cast<std::size_t> (alignment);
        // aligned_alloc wants a size that is a multiple of the alignment. For example, 100 bytes
        // at alignment 64 becomes (100 + 63) / 64 * 64 = 128.
        const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;

        if (auto* p = std::aligned_alloc (align, rounded))
            return p;

        throw std::bad_alloc();
    }
}

// Saving the earlier flag lets an inner counter end without stopping an outer one.
ScopedAllocationCounter::ScopedAllocationCounter()
    : wasCounting (countingAllocations), countAtStart (allocationCount)
{
    countingAllocations = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    countingAllocations = wasCounting;
}

std::size_t ScopedAllocationCounter::getCount() const
{
    // The count is never reset, so the difference from the start is this counter's share. For an
    // outer counter it also includes whatever inner counters saw.
    return allocationCount - countAtStart;
}

//==============================================================================
// Replacements of the global allocation functions: every form ends in malloc / free.
void* operator new (std::size_t size)                                   { return allocate (size); }
void* operator new[] (std::size_t size)                                 { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a)               { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a)             { return allocateAligned (size, a); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn allocate's bad_alloc into a null return.
    try { return allocate (size); } catch (...) { return nullptr; }
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}

void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}

void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}

void operator delete (void* p) noexcept                                         { std::free (p); }
void operator delete[] (void* p) noexcept                                       { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                            { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                          { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept                       { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept                     { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept          { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept        { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept                  { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept                { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept   { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
