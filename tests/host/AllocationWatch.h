#pragma once

// What the calling thread asks the allocator for between a begin and an end: the largest single
// request and the sum of all requests (which bounds the peak). A request the allocator refuses
// is seen too where the C library's functions are observed (LibcAllocationHooks.c); in a
// sanitizer build the sanitizer's own allocation hooks report the requests it grants, and one it
// cannot grant ends the process with its report.
//
// Replaces the C library's allocation functions in a build without sanitizers, so nothing that
// replaces them too (RealtimeHooks.c) may share an executable with it.

#ifdef __cplusplus
extern "C" {
#endif

struct QivAllocationWatch
{
    unsigned long largest; // bytes of the largest single request
    unsigned long total;   // bytes of all requests together
};

void qivBeginAllocationWatch (void);
struct QivAllocationWatch qivEndAllocationWatch (void);

#ifdef __cplusplus
}
#endif
