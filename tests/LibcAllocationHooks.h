#pragma once

// In a build without sanitizers, LibcAllocationHooks.c replaces the C library's allocation
// functions for the whole process (malloc, calloc, realloc, free and the aligned forms, also as
// called from libraries loaded later): each tells the executable of the call on the calling
// thread, then forwards to the C library's own. The executable that links it defines the two
// observers, which must neither allocate nor take locks.
//
// With a sanitizer the file replaces nothing (the sanitizer's functions must stay in place, or
// the memory would leave its sight) and the observers are never called.

#ifdef __cplusplus
extern "C" {
#endif

void qivLibcAllocationObserved (unsigned long size);
void qivLibcReleaseObserved (void);

// 1 when the functions are replaced in this build, 0 in a sanitizer build. A reference to it
// also brings the replacements into an executable that takes them from a static library.
int qivLibcAllocationsObserved (void);

#ifdef __cplusplus
}
#endif
