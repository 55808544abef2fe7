#include "AllocationWatch.h"
#include "../LibcAllocationHooks.h"

#include <stddef.h>

// Initial-exec TLS in the executable itself: reading it never allocates, so the hooks may use
// it from inside the allocator.
static _Thread_local int watching;
static _Thread_local struct QivAllocationWatch seen;

static void note (unsigned long size)
{
    if (! watching)
        return;
    if (size > seen.largest)
        seen.largest = size;
    seen.total = __builtin_add_overflow (seen.total, size, &seen.total) ? (unsigned long) -1 : seen.total;
}

void qivLibcAllocationObserved (unsigned long size) { note (size); }
void qivLibcReleaseObserved (void) {}

// The sanitizers' allocators call these after every allocation and before every release, when
// installed (their runtime is there in a sanitizer build only, and then provides the installer).
extern int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                      void (*) (const volatile void*)) __attribute__ ((weak));

static void sanitizerAllocation (const volatile void* p, size_t size)
{
    (void) p;
    note (size);
}

static void sanitizerRelease (const volatile void* p) { (void) p; }

void qivBeginAllocationWatch (void)
{
    static int hooksInstalled = 0;
    if (! qivLibcAllocationsObserved() && ! hooksInstalled && __sanitizer_install_malloc_and_free_hooks != NULL)
        hooksInstalled = __sanitizer_install_malloc_and_free_hooks (sanitizerAllocation, sanitizerRelease) != 0;

    struct QivAllocationWatch none = { 0, 0 };
    seen = none;
    watching = 1;
}

struct QivAllocationWatch qivEndAllocationWatch (void)
{
    watching = 0;
    return seen;
}
