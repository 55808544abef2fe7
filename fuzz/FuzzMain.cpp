// One libFuzzer target per check of FuzzChecks.h, and of EntryChecks.h in a tree that builds the
// plug-in bundles, chosen by QIV_FUZZ_TARGET at build time.

#include "FuzzChecks.h"
#if QIV_FUZZ_ENTRY_POINTS
 #include "EntryChecks.h"
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
const qivrel::FuzzTarget* target = nullptr;
juce::File configHome;

void removeConfigHome() { configHome.deleteRecursively(); }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    for (auto& t : qivrel::fuzzTargets())
        if (juce::String (t.name) == QIV_FUZZ_TARGET)
            target = &t;
#if QIV_FUZZ_ENTRY_POINTS
    for (auto& t : qiventry::entryFuzzTargets())
        if (juce::String (t.name) == QIV_FUZZ_TARGET)
            target = &t;
#endif
    if (target == nullptr)
    {
        std::fprintf (stderr, "no check named %s\n", QIV_FUZZ_TARGET);
        std::abort();
    }

    // The settings files this process writes and reads are its own, never the user's, nor
    // those of another fuzzing process: fork mode starts several jobs at once, and each
    // removes its folder when it ends. mkdtemp picks and creates the name in one step.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("qiv-fuzz-XXXXXX").getFullPathName().toStdString();
    if (::mkdtemp (pattern.data()) == nullptr)
    {
        std::perror ("ERROR: cannot create a settings folder for the fuzzer");
        std::abort();
    }
    configHome = juce::File (pattern);
    ::setenv ("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8(), 1);
    std::atexit (removeConfigHome);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto problem = target->check (data, size);
    if (problem.isNotEmpty())
    {
        // Of a failed job's output, fork mode with -ignore_crashes keeps only the lines that
        // hold "ERROR:" (or a sanitizer's "runtime error:"), so the reason goes on one such line.
        const auto reason = problem.replaceCharacters ("\r\n", "  ");
        std::fprintf (stderr, "ERROR: %s check failed: %s\n", target->name, reason.toRawUTF8());
        std::fflush (stderr);
        removeConfigHome(); // abort skips the atexit handlers
        std::abort();
    }
    return 0;
}
