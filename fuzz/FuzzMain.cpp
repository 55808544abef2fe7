// One libFuzzer target per check of FuzzChecks.h, chosen by QIV_FUZZ_TARGET at build time.

#include "FuzzChecks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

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
    if (target == nullptr)
    {
        std::fprintf (stderr, "no check named %s\n", QIV_FUZZ_TARGET);
        std::abort();
    }

    // The settings files this process writes and reads are its own, never the user's.
    configHome = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("qiv-fuzz-", "", false);
    configHome.createDirectory();
    ::setenv ("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8(), 1);
    std::atexit (removeConfigHome);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto problem = target->check (data, size);
    if (problem.isNotEmpty())
    {
        std::fprintf (stderr, "%s check failed: %s\n", target->name, problem.toRawUTF8());
        std::abort();
    }
    return 0;
}
