// The global allocation functions of the real-time test executable: every operator new and
// delete of the process comes through here and is counted on a measuring thread.

#include "RealtimeHooks.h"

#include <cstddef>
#include <new>

namespace
{
// Each allocation is counted before the raw allocator is asked, so one that fails and throws still
// counts. A size of 0 is raised to 1 so that the raw allocator gets a real request and each new
// returns a distinct non-null pointer instead of throwing.
void* allocate (std::size_t size)
{
    qivCountAllocation();
    if (void* p = qivRawMalloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Counted in the same way as allocate; the alignment passes to qivRawAlignedAlloc, which uses
// posix_memalign or glibc's memalign depending on the build.
void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    qivCountAllocation();
    auto a = static_cast<std::size_t> (alignment);
    // posix_memalign needs an alignment that is a multiple of sizeof (void*), so smaller ones are
    // raised: on a 64-bit build, alignment 4 becomes 8.
    if (a < sizeof (void*))
        a = sizeof (void*);
    if (void* p = qivRawAlignedAlloc (a, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    // Deleting a null pointer is neither counted nor freed, so it never shows up as a deallocation
    // in a measurement.
    if (p != nullptr)
    {
        qivCountDeallocation();
        qivRawFree (p);
    }
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms share the counting path and turn its bad_alloc into nullptr.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}

// Every delete form ends here; size and alignment are not needed, since qivRawFree releases blocks
// from either raw allocator.
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
