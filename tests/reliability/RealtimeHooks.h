#pragma once

// Counts what the audio thread must never do (allocate, wait on a lock, touch a file) while a
// measurement is running on the calling thread. Other threads are never counted.
//
// Only one executable may link this: it replaces the global allocation functions and, in a
// build without sanitizers (which have their own versions of these functions), also malloc
// and friends (LibcAllocationHooks.c, which it needs beside it), pthread_mutex_lock and the
// basic file calls.

#ifdef __cplusplus
extern "C" {
#endif

struct QivRealtimeCounts
{
    long allocations;   // operator new, malloc, calloc, realloc, aligned allocations
    long deallocations; // operator delete, free
    long lockWaits;     // pthread_mutex_lock (a try-lock never waits and is not counted)
    long fileCalls;     // open, openat, read, write, fopen, fsync, rename
};

void qivBeginRealtimeMeasure (void);
struct QivRealtimeCounts qivEndRealtimeMeasure (void);

// Whether malloc, locks and file calls are counted in this build, or only operator new/delete.
int qivRealtimeHooksCoverLibc (void);

// For the allocation functions of the C++ side (RealtimeNew.cpp).
int qivIsMeasuring (void);
void qivCountAllocation (void);
void qivCountDeallocation (void);
void* qivRawMalloc (unsigned long size);
void* qivRawAlignedAlloc (unsigned long alignment, unsigned long size);
void qivRawFree (void* p);

#ifdef __cplusplus
}
#endif
