// Interposes the C library calls that an audio thread must not make, counting them on the
// measuring thread. The definitions here (and the allocation functions of
// LibcAllocationHooks.c) take precedence over the C library's for every call made from this
// executable (the framework is linked in statically), and forward to it.

#define _GNU_SOURCE
#include "RealtimeHooks.h"
#include "../LibcAllocationHooks.h"

#include <dlfcn.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define QIV_SANITIZED 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define QIV_SANITIZED 1
#endif

// Initial-exec TLS in the executable itself: reading it never allocates, so the hooks may use
// it from inside malloc.
static _Thread_local int measuring;
static _Thread_local struct QivRealtimeCounts counts;

void qivBeginRealtimeMeasure (void)
{
    struct QivRealtimeCounts none = { 0, 0, 0, 0 };
    counts = none;
    measuring = 1;
}

struct QivRealtimeCounts qivEndRealtimeMeasure (void)
{
    measuring = 0;
    return counts;
}

int qivIsMeasuring (void) { return measuring; }
void qivCountAllocation (void) { if (measuring) ++counts.allocations; }
void qivCountDeallocation (void) { if (measuring) ++counts.deallocations; }

#if QIV_SANITIZED

// The sanitizers bring their own malloc, locks and file calls; replacing them would take the
// memory out of their sight. Only operator new and delete are counted in such a build.
int qivRealtimeHooksCoverLibc (void) { return 0; }
void* qivRawMalloc (unsigned long size) { return malloc (size); }
void* qivRawAlignedAlloc (unsigned long alignment, unsigned long size)
{
    void* p = NULL;
    return posix_memalign (&p, alignment, size) == 0 ? p : NULL;
}
void qivRawFree (void* p) { free (p); }

#else

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

// glibc's own entry points behind the public allocation names.
extern void* __libc_malloc (size_t);
extern void* __libc_calloc (size_t, size_t);
extern void* __libc_realloc (void*, size_t);
extern void* __libc_memalign (size_t, size_t);
extern void __libc_free (void*);

int qivRealtimeHooksCoverLibc (void) { return qivLibcAllocationsObserved(); }
void* qivRawMalloc (unsigned long size) { return __libc_malloc (size); }
void* qivRawAlignedAlloc (unsigned long alignment, unsigned long size) { return __libc_memalign (alignment, size); }
void qivRawFree (void* p) { __libc_free (p); }

// The C library's allocation functions are replaced by LibcAllocationHooks.c, which reports
// each call here.
void qivLibcAllocationObserved (unsigned long size)
{
    (void) size;
    qivCountAllocation();
}

void qivLibcReleaseObserved (void) { qivCountDeallocation(); }

// The next definition of a symbol (the C library's), looked up once.
#define QIV_REAL(fn) \
    static __typeof__ (&fn) real = NULL; \
    if (real == NULL) \
        real = (__typeof__ (&fn)) dlsym (RTLD_NEXT, #fn);

int pthread_mutex_lock (pthread_mutex_t* m)
{
    QIV_REAL (pthread_mutex_lock)
    if (measuring)
        ++counts.lockWaits;
    return real (m);
}

static void countFileCall (void)
{
    if (measuring)
        ++counts.fileCalls;
}

int open (const char* path, int flags, ...)
{
    QIV_REAL (open)
    countFileCall();
    va_list args;
    va_start (args, flags);
    const int mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg (args, int) : 0;
    va_end (args);
    return real (path, flags, mode);
}

int openat (int dir, const char* path, int flags, ...)
{
    QIV_REAL (openat)
    countFileCall();
    va_list args;
    va_start (args, flags);
    const int mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg (args, int) : 0;
    va_end (args);
    return real (dir, path, flags, mode);
}

ssize_t read (int fd, void* buffer, size_t size)
{
    QIV_REAL (read)
    countFileCall();
    return real (fd, buffer, size);
}

ssize_t write (int fd, const void* buffer, size_t size)
{
    QIV_REAL (write)
    countFileCall();
    return real (fd, buffer, size);
}

FILE* fopen (const char* path, const char* mode)
{
    QIV_REAL (fopen)
    countFileCall();
    return real (path, mode);
}

int fsync (int fd)
{
    QIV_REAL (fsync)
    countFileCall();
    return real (fd);
}

int rename (const char* from, const char* to)
{
    QIV_REAL (rename)
    countFileCall();
    return real (from, to);
}

#endif
