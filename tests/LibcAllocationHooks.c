// See LibcAllocationHooks.h. The definitions here take precedence over the C library's for every
// call in the process: the executable's own symbols come first in the dynamic lookup.

#define _GNU_SOURCE
#include "LibcAllocationHooks.h"

#include <stddef.h>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define QIV_SANITIZED 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define QIV_SANITIZED 1
#endif

#if QIV_SANITIZED

int qivLibcAllocationsObserved (void) { return 0; }

#else

// glibc's own entry points behind the public allocation names.
extern void* __libc_malloc (size_t);
extern void* __libc_calloc (size_t, size_t);
extern void* __libc_realloc (void*, size_t);
extern void* __libc_memalign (size_t, size_t);
extern void __libc_free (void*);

int qivLibcAllocationsObserved (void) { return 1; }

void* malloc (size_t size)
{
    qivLibcAllocationObserved (size);
    return __libc_malloc (size);
}

void* calloc (size_t n, size_t size)
{
    // What is asked for, also when the product overflows (the C library then refuses it).
    size_t total = 0;
    qivLibcAllocationObserved (__builtin_mul_overflow (n, size, &total) ? (size_t) -1 : total);
    return __libc_calloc (n, size);
}

void* realloc (void* p, size_t size)
{
    qivLibcAllocationObserved (size);
    return __libc_realloc (p, size);
}

void free (void* p)
{
    if (p != NULL)
        qivLibcReleaseObserved();
    __libc_free (p);
}

void* memalign (size_t alignment, size_t size)
{
    qivLibcAllocationObserved (size);
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    qivLibcAllocationObserved (size);
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, size_t alignment, size_t size)
{
    qivLibcAllocationObserved (size);
    void* p = __libc_memalign (alignment, size);
    if (p == NULL)
        return 12; // ENOMEM
    *out = p;
    return 0;
}

#endif
