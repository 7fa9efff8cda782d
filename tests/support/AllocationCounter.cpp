/*
 * Counts heap allocations per thread for tests. The replaced operator new forms (and, under glibc,
 * malloc, calloc and realloc) call noteAllocation first, which advances a thread-local total only
 * while this thread has a Scope open. A Scope keeps the total it saw when made and reports the
 * difference. Making a Scope raises the open-scope count, and stop or destruction lowers it once.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

// The sanitizers bring their own malloc and set themselves up inside its first call; a malloc of
// ours would run before that (and would hide the allocations from them), so it steps aside.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define VORN_COUNT_MALLOC 0
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define VORN_COUNT_MALLOC 0
 #endif
#endif

#if ! defined(VORN_COUNT_MALLOC) && defined(__GLIBC__)
 // Under glibc without a sanitizer, malloc is replaced and forwards to glibc's own __libc_ entry
 // points; elsewhere only operator new is counted.
 #define VORN_COUNT_MALLOC 1
#elif ! defined(VORN_COUNT_MALLOC)
 #define VORN_COUNT_MALLOC 0
#endif

namespace
{
// Only the thread that opened a scope is counted, so unrelated threads (JUCE's, gtest's) cannot
// make a test fail. A plain thread_local int needs no construction, so malloc may read it early.
thread_local int openScopes = 0;
// Running total that advances only while a scope is open; each scope reads it as a baseline, so
// nested scopes both see allocations made inside the inner one.
thread_local std::size_t allocations = 0;

inline void noteAllocation() noexcept
{
    if (openScopes > 0)
        ++allocations;
}
} // namespace

#if VORN_COUNT_MALLOC
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);

void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}
}
#endif

namespace
{
// A zero-byte request becomes one byte so new still returns a distinct non-null pointer; a failed
// malloc becomes std::bad_alloc, which the nothrow forms turn into nullptr.
void* allocateOrThrow (std::size_t size)
{
    noteAllocation();

   #if VORN_COUNT_MALLOC
    // Already counted: bypass the counting malloc.
    if (auto* pointer = __libc_malloc (size == 0 ? 1 : size))
   #else
    if (auto* pointer = std::malloc (size == 0 ? 1 : size))
   #endif
        return pointer;

    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    const auto align = static_cast<std::size_t> (alignment);
    void* pointer = nullptr;

    // posix_memalign needs an alignment that is a multiple of sizeof (void*), so smaller ones are
    // raised, e.g. 4 becomes 8 on a 64-bit target; a nonzero result means failure.
    if (posix_memalign (&pointer, align < sizeof (void*) ? sizeof (void*) : align, size == 0 ? 1 : size) == 0)
        return pointer;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size)                                            { return allocateOrThrow (size); }
void* operator new[] (std::size_t size)                                          { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept            { try { return allocateOrThrow (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept          { try { return allocateOrThrow (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t alignment)                { return allocateAlignedOrThrow (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment)              { return allocateAlignedOrThrow (size, alignment); }

// Blocks from malloc and posix_memalign are both released with free, so every delete form shares
// it; frees are not counted.
void operator delete (void* pointer) noexcept                                    { std::free (pointer); }
void operator delete[] (void* pointer) noexcept                                  { std::free (pointer); }
void operator delete (void* pointer, std::size_t) noexcept                       { std::free (pointer); }
void operator delete[] (void* pointer, std::size_t) noexcept                     { std::free (pointer); }
void operator delete (void* pointer, const std::nothrow_t&) noexcept             { std::free (pointer); }
void operator delete[] (void* pointer, const std::nothrow_t&) noexcept           { std::free (pointer); }
void operator delete (void* pointer, std::align_val_t) noexcept                  { std::free (pointer); }
void operator delete[] (void* pointer, std::align_val_t) noexcept                { std::free (pointer); }
void operator delete (void* pointer, std::size_t, std::align_val_t) noexcept     { std::free (pointer); }
void operator delete[] (void* pointer, std::size_t, std::align_val_t) noexcept   { std::free (pointer); }

namespace AllocationCounter
{
// Takes the running total as the baseline: made at a total of 7, then three counted allocations
// later, count() gives 10 - 7 = 3.
Scope::Scope() noexcept
    : startCount (allocations)
{
    ++openScopes;
}

Scope::~Scope() noexcept
{
    stop();
}

// Lowers the open-scope count at most once, so stop followed by the destructor stays balanced.
void Scope::stop() noexcept
{
    if (active)
    {
        active = false;
        --openScopes;
    }
}

std::size_t Scope::count() const noexcept
{
    return allocations - startCount;
}

bool countsMalloc() noexcept
{
    return VORN_COUNT_MALLOC != 0;
}
} // namespace AllocationCounter
