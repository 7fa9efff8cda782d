#include "AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace
{
constinit thread_local int countingDepth = 0;
constinit thread_local long allocationCount = 0;

inline void noteAllocation() noexcept
{
    if (countingDepth > 0)
        ++allocationCount;
}
} // namespace

ScopedAllocationCounter::ScopedAllocationCounter() noexcept
    : countAtStart (allocationCount)
{
    ++countingDepth;
}

ScopedAllocationCounter::~ScopedAllocationCounter() noexcept
{
    --countingDepth;
}

long ScopedAllocationCounter::getCount() const noexcept
{
    return allocationCount - countAtStart;
}

//==============================================================================
// With glibc the C allocator is replaced too, forwarding to glibc's own. Sanitizers bring their
// own allocator, so there only operator new is counted.
#if defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  #define VORN_SANITIZED_ALLOCATOR 1
 #endif
#endif
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define VORN_SANITIZED_ALLOCATOR 1
#endif

#if defined (__GLIBC__) && ! defined (VORN_SANITIZED_ALLOCATOR)
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size) noexcept                       { noteAllocation(); return __libc_malloc (size); }
void* calloc (std::size_t count, std::size_t size) noexcept    { noteAllocation(); return __libc_calloc (count, size); }
void* realloc (void* pointer, std::size_t size) noexcept       { noteAllocation(); return __libc_realloc (pointer, size); }
void free (void* pointer) noexcept                             { __libc_free (pointer); }
}

static void* allocate (std::size_t size) noexcept   { return std::malloc (size == 0 ? 1 : size); }
bool ScopedAllocationCounter::countsCAllocations() noexcept   { return true; }
#else
static void* allocate (std::size_t size) noexcept   { noteAllocation(); return std::malloc (size == 0 ? 1 : size); }
bool ScopedAllocationCounter::countsCAllocations() noexcept   { return false; }
#endif

static void* allocateAligned (std::size_t size, std::align_val_t alignment) noexcept
{
    noteAllocation();
    const auto align = static_cast<std::size_t> (alignment) < sizeof (void*) ? sizeof (void*)
                                                                             : static_cast<std::size_t> (alignment);
    void* pointer = nullptr;
    return posix_memalign (&pointer, align, size == 0 ? 1 : size) == 0 ? pointer : nullptr;
}

static void* allocateOrThrow (std::size_t size)
{
    if (auto* pointer = allocate (size))
        return pointer;

    throw std::bad_alloc();
}

static void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    if (auto* pointer = allocateAligned (size, alignment))
        return pointer;

    throw std::bad_alloc();
}

void* operator new (std::size_t size)                                               { return allocateOrThrow (size); }
void* operator new[] (std::size_t size)                                             { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept               { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept             { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a)                           { return allocateAlignedOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a)                         { return allocateAlignedOrThrow (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept   { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocateAligned (size, a); }

void operator delete (void* p) noexcept                                             { std::free (p); }
void operator delete[] (void* p) noexcept                                           { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                                { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                              { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept                      { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept                    { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept                           { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept                         { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept              { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept            { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept    { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept  { std::free (p); }
