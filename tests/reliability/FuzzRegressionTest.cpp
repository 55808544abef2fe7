// Every seed of the fuzz corpora and every input a fuzzer has ever failed on goes through the
// fuzzers' checks in the ordinary test suite, so a fixed fault stays fixed in every build.

#include "FuzzChecks.h"
#include "Products.h"
#if QIV_FUZZ_ENTRY_POINTS
 #include "EntryChecks.h"
#endif
#include "../TestSupport.h"

#include <gtest/gtest.h>

#ifndef QIV_FUZZ_CORPUS_DIR
 #error "the build passes the folders of the corpora and regressions"
#endif

namespace
{
// Every fuzzer's check: the entry points' too where the tree builds the plug-in bundles.
std::vector<qivrel::FuzzTarget> allTargets()
{
    auto all = qivrel::fuzzTargets();
#if QIV_FUZZ_ENTRY_POINTS
    const auto& entry = qiventry::entryFuzzTargets();
    all.insert (all.end(), entry.begin(), entry.end());
#endif
    return all;
}

int runFolder (const qivrel::FuzzTarget& target, const juce::File& folder)
{
    int inputs = 0;
    // Subfolders too, as the fuzzers read a corpus (products keep their own seeds in one each).
    for (auto& file : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
    {
        if (file.getFileName().startsWithChar ('.'))
            continue;
        juce::MemoryBlock data;
        if (! file.loadFileAsData (data))
        {
            ADD_FAILURE() << "cannot read " << file.getFullPathName();
            continue;
        }
        ++inputs;
        const auto problem = target.check (data.getData(), data.getSize());
        EXPECT_TRUE (problem.isEmpty()) << target.name << " " << file.getFileName() << ": " << problem;
    }
    return inputs;
}

TEST (FuzzRegressions, SeedsAndPastFailuresPassTheFuzzersChecks)
{
    qivtest::clearSettings();
    const juce::File corpora (QIV_FUZZ_CORPUS_DIR), regressions (QIV_FUZZ_REGRESSION_DIR);
    for (auto& target : allTargets())
    {
        SCOPED_TRACE (target.name);
        // An empty corpus would make the fuzzer start blind and this test vacuous.
        EXPECT_GT (runFolder (target, corpora.getChildFile (target.name)), 0) << "no seeds for " << target.name;
        runFolder (target, regressions.getChildFile (target.name));
    }
    qivtest::clearSettings();
}

// Seeds written by each product itself, so that the fuzzer starts from every product's own chunk.
TEST (FuzzRegressions, EveryProductHasSeedsOfItsOwn)
{
    const juce::File corpora (QIV_FUZZ_CORPUS_DIR);
    for (auto& target : allTargets())
    {
        if (! target.seedsPerProduct)
            continue;
        for (auto& product : qivrel::products())
        {
            const auto folder = corpora.getChildFile (target.name).getChildFile (qivrel::productFolder (product));
            EXPECT_GT (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 0)
                << "no seeds of " << product.name << " in " << folder.getFullPathName();
        }
    }
}
} // namespace
