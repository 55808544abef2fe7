// Several meter processes share one settings file: two save different values to it in a loop
// while a third reads it. Every read must find a whole file whose lines all parse, with the
// values saved before still there and no writer's value ever going back (a lost save).

#include "BroltSettings.h"
#include "SettingsStore.h"
#include "../TestSupport.h"

#include <gtest/gtest.h>

#ifndef QIV_STORE_CONTENTION_HELPER
 #error "the build passes the helper's path"
#endif

namespace
{
constexpr int savesPerWriter = 150;

juce::StringPairArray parseFile (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return SettingsStore::parse (data.getData(), data.getSize());
}

std::unique_ptr<juce::ChildProcess> start (const juce::StringArray& args)
{
    auto child = std::make_unique<juce::ChildProcess>();
    if (! child->start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return nullptr;
    return child;
}

TEST (StoreContention, TwoWritersAndAReaderOnOneFile)
{
    qivtest::clearSettings();
    const juce::String helper (QIV_STORE_CONTENTION_HELPER);
    const juce::String keyPath (peak::keyPath);

    // The real settings, as a closing meter saves them; the writers must leave them alone.
    brolt::saveMeterDefaults();
    const auto file = SettingsStore::fileForKey (keyPath);
    ASSERT_TRUE (file.existsAsFile());
    const auto seeded = parseFile (file);
    ASSERT_EQ (seeded.size(), peak::lastType - peak::firstType + 1);

    const auto stopFile = qivtest::privateConfigHome().getChildFile ("stop-reading");
    auto reader = start ({ helper, "read", keyPath, stopFile.getFullPathName(), "2" });
    ASSERT_NE (reader, nullptr);
    const auto ready = stopFile.getSiblingFile (stopFile.getFileName() + ".ready");
    for (int waited = 0; ! ready.exists() && waited < 30000; waited += 5)
        juce::Thread::sleep (5);
    ASSERT_TRUE (ready.exists()) << reader->readAllProcessOutput();
    auto writer1 = start ({ helper, "write", keyPath, "1", juce::String (savesPerWriter) });
    auto writer2 = start ({ helper, "write", keyPath, "2", juce::String (savesPerWriter) });
    ASSERT_NE (writer1, nullptr);
    ASSERT_NE (writer2, nullptr);

    for (auto* w : { writer1.get(), writer2.get() })
    {
        const auto output = w->readAllProcessOutput();
        EXPECT_TRUE (w->waitForProcessToFinish (60000));
        EXPECT_EQ (w->getExitCode(), 0u) << output;
    }
    stopFile.create();
    const auto readerOutput = reader->readAllProcessOutput();
    EXPECT_TRUE (reader->waitForProcessToFinish (60000));
    EXPECT_EQ (reader->getExitCode(), 0u) << readerOutput;
    std::cout << readerOutput;

    // The last save of each writer is what the file holds now, beside the untouched settings.
    const auto finalValues = parseFile (file);
    for (auto& name : seeded.getAllKeys())
        EXPECT_EQ (finalValues[name], seeded[name]) << name;
    for (auto name : { "contention1a", "contention1b", "contention2a", "contention2b" })
        EXPECT_EQ (finalValues[name], juce::String (savesPerWriter - 1)) << name;
    EXPECT_EQ (finalValues.size(), seeded.size() + 4);

    // No temporary file of an interrupted save is left behind.
    for (auto& f : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
        EXPECT_TRUE (f == file || f.getFileName() == file.getFileName() + ".lock") << f.getFileName();
}
} // namespace
