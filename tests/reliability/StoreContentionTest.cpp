// Several meter processes share one settings file: two save different values to it in a loop
// while a third reads it. Every read must find a whole file whose lines all parse, with the
// values saved before still there and no writer's value ever going back (a lost save).
// And two meters that loaded the same settings and each changed a different one both keep
// their change, whichever saves last.

#include "BroltSettings.h"
#include "ControlSteps.h"
#include "PeakMeterSettings.h"
#include "Products.h"
#include "SettingsStore.h"
#include "VuMeterSettings.h"
#include "../TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <vector>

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

namespace
{
// Two meter processes have the settings open. A changes the reference and saves; then B, which
// loaded before A's save and so still holds the old reference, changes the hold time and saves
// its whole set, as a meter does when the user leaves its settings page. The file must end with A's reference and B's hold time: B's unchanged,
// stale reference must not undo A's change.
TEST (StoreContention, AStaleProcessDoesNotUndoAnotherProcesssChange)
{
    qivtest::clearSettings();
    const juce::String helper (QIV_STORE_CONTENTION_HELPER);
    const juce::String keyPath (peak::keyPath);
    const juce::String reference ("broltReference"), hold ("broltHold");

    brolt::saveMeterDefaults();
    const auto file = SettingsStore::fileForKey (keyPath);
    const auto seeded = parseFile (file);
    ASSERT_NE (seeded[reference], "0.625");
    ASSERT_NE (seeded[hold], "0.75");

    const auto goA = qivtest::privateConfigHome().getChildFile ("go-a");
    const auto goB = qivtest::privateConfigHome().getChildFile ("go-b");
    auto a = start ({ helper, "meter", juce::String (peak::referenceType), "0.625", goA.getFullPathName() });
    auto b = start ({ helper, "meter", juce::String (peak::holdTimeType), "0.75", goB.getFullPathName() });
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);

    for (auto& go : { goA, goB })
    {
        const auto loaded = go.getSiblingFile (go.getFileName() + ".loaded");
        for (int waited = 0; ! loaded.exists() && waited < 30000; waited += 5)
            juce::Thread::sleep (5);
        ASSERT_TRUE (loaded.exists()) << go.getFileName();
    }

    goA.create();
    const auto outputA = a->readAllProcessOutput();
    EXPECT_TRUE (a->waitForProcessToFinish (30000));
    EXPECT_EQ (a->getExitCode(), 0u) << outputA;
    ASSERT_EQ (parseFile (file)[reference], "0.625") << outputA;

    goB.create();
    const auto outputB = b->readAllProcessOutput();
    EXPECT_TRUE (b->waitForProcessToFinish (30000));
    EXPECT_EQ (b->getExitCode(), 0u) << outputB;
    // B really worked from the reference as it was before A's save.
    EXPECT_TRUE (outputB.contains (" " + reference + "=" + seeded[reference] + ";")) << outputB;

    const auto finalValues = parseFile (file);
    EXPECT_EQ (finalValues[reference], "0.625") << "B's stale reference undid A's change";
    EXPECT_EQ (finalValues[hold], "0.75");
    for (auto& name : seeded.getAllKeys())
    {
        if (name != reference && name != hold)
        {
            EXPECT_EQ (finalValues[name], seeded[name]) << name;
        }
    }
    EXPECT_EQ (finalValues.size(), seeded.size());
}
} // namespace

namespace
{
// Two processes with a stereo meter's window open on one settings file. A opens first and is
// left alone; B turns to its settings page, changes a setting there and turns back, which saves
// it; then A turns to its settings page and back without touching anything and closes. B's
// change must be what the file holds: a control that cannot show a stored value exactly (the
// meter type 0.5, an over count between two knob steps) is no change of A's to be saved.
TEST (StoreContention, AnUntouchedWindowInAnotherProcessDoesNotUndoAChange)
{
    const juce::String helper (QIV_STORE_CONTENTION_HELPER);
    const auto text = [] (float value) { return qiv::settingToText (value); };
    const auto step = [] (double position, float factor) { return qiv::scaledPosition (position, factor); };

    struct Row
    {
        const char* product;
        const char* keyPath;
        const char* file; // nullptr: no settings file yet
        std::vector<std::pair<juce::String, juce::String>> changedByB;
    };
    const Row rows[] = {
        { "tessil", vu::keyPath, nullptr, { { "vuType", text (0.0f) }, { "vuOverRef", text (step (1.0, 0.333f)) } } },
        { "tessil", vu::keyPath, "vuType=0.5\nvuOverRef=1.0\nvuBacklit=0.6\n",
          { { "vuType", text (0.0f) }, { "vuOverRef", text (step (1.0, 0.333f)) } } },
        { "brolt", peak::keyPath, nullptr, { { "broltOver", text (step (8.0, 0.111f)) } } },
        { "brolt", peak::keyPath, "broltOver=0.5\nbroltMS=0.4\n", { { "broltOver", text (step (8.0, 0.111f)) } } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.product) + (row.file != nullptr ? " with off-step values" : " on the defaults"));
        qivtest::clearSettings();
        const auto file = SettingsStore::fileForKey (row.keyPath);
        if (row.file != nullptr)
        {
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithData (row.file, std::strlen (row.file)));
        }

        const auto goA = qivtest::privateConfigHome().getChildFile ("go-a");
        const auto goB = qivtest::privateConfigHome().getChildFile ("go-b");
        auto a = start ({ helper, "window", row.product, goA.getFullPathName(), "untouched" });
        ASSERT_NE (a, nullptr);
        const auto loaded = goA.getSiblingFile (goA.getFileName() + ".loaded");
        for (int waited = 0; ! loaded.exists() && waited < 30000; waited += 5)
            juce::Thread::sleep (5);
        ASSERT_TRUE (loaded.exists()) << a->readAllProcessOutput();

        ASSERT_TRUE (goB.create());
        auto b = start ({ helper, "window", row.product, goB.getFullPathName(), "change" });
        ASSERT_NE (b, nullptr);
        const auto outputB = b->readAllProcessOutput();
        EXPECT_TRUE (b->waitForProcessToFinish (30000));
        EXPECT_EQ (b->getExitCode(), 0u) << outputB;
        for (auto& [name, value] : row.changedByB)
            ASSERT_EQ (parseFile (file)[name], value) << name << ": B did not save its change";

        ASSERT_TRUE (goA.create());
        const auto outputA = a->readAllProcessOutput();
        EXPECT_TRUE (a->waitForProcessToFinish (30000));
        EXPECT_EQ (a->getExitCode(), 0u) << outputA;

        const auto finalValues = parseFile (file);
        for (auto& [name, value] : row.changedByB)
            EXPECT_EQ (finalValues[name], value) << name << ": the untouched window undid B's change";

        // What nobody changed stays as written by hand, also where no control can show it.
        if (row.file != nullptr)
        {
            const auto handWritten = SettingsStore::parse (row.file, std::strlen (row.file));
            for (auto& name : handWritten.getAllKeys())
            {
                if (std::none_of (row.changedByB.begin(), row.changedByB.end(), [&] (auto& c) { return c.first == name; }))
                {
                    EXPECT_EQ (finalValues[name], handWritten[name]) << name;
                }
            }
        }
    }
}
} // namespace

namespace
{
// A host's plug-in scan makes each product's processor and drops it again, and a look at the
// window does no more: with the settings files holding every value (hand-kept, with a comment,
// blanks around "=" and CR LF endings), nothing may be written, not even the same bytes again.
TEST (StoreContention, LoadingAndUnloadingEveryProductLeavesTheSettingsFilesAlone)
{
    qivtest::clearSettings();
    for (auto& product : qivrel::products())
        if (product.saveSettings)
        {
            product.forgetSettings();
            product.create().reset(); // the meter writes its file once, with every value
        }

    std::map<juce::String, std::pair<juce::MemoryBlock, juce::Time>> kept;
    for (auto& product : qivrel::products())
    {
        if (! product.settingsFile)
            continue;
        const auto file = product.settingsFile();
        if (kept.count (file.getFullPathName()) != 0)
            continue;
        ASSERT_TRUE (file.existsAsFile()) << product.name;
        const auto handKept = "# my calibration\r\n" + file.loadFileAsString().replace ("=", " = ").replace ("\n", "\r\n");
        ASSERT_TRUE (file.replaceWithData (handKept.toRawUTF8(), handKept.getNumBytesAsUTF8()));
        ASSERT_TRUE (file.setLastModificationTime (juce::Time (2020, 0, 1, 12, 0)));
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        kept[file.getFullPathName()] = { bytes, file.getLastModificationTime() };
    }

    for (auto& product : qivrel::products())
    {
        SCOPED_TRACE (product.name);
        if (product.forgetSettings)
            product.forgetSettings();
        auto processor = product.create();
        std::unique_ptr<juce::AudioProcessorEditor> window (processor->createEditor());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        window.reset();
        processor.reset();

        for (auto& [path, before] : kept)
        {
            const juce::File file (path);
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            EXPECT_EQ (bytes, before.first) << file.getFileName();
            EXPECT_EQ (file.getLastModificationTime(), before.second) << file.getFileName();
        }
    }
}
} // namespace

namespace
{
// Another process's save holds the lock for a moment, as meters in several processes do all the
// time. A save that meets such a hold waits for it and lands, also after an earlier save of
// this process gave up on a lock held for longer: the last save of a closing meter must not be
// lost to a hold of a few milliseconds.
TEST (StoreContention, ASaveWaitsForABriefHoldAlsoAfterAnEarlierSaveGaveUp)
{
    qivtest::clearSettings();
    SettingsStore::forgetStuckLocks();
    const juce::String helper (QIV_STORE_CONTENTION_HELPER);
    const juce::String keyPath ("HKEY_CURRENT_USER\\Software\\Qiv-zindrel\\QIVCONTEND");
    const auto file = SettingsStore::fileForKey (keyPath);
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("alpha=0\n"));
    const auto lockFile = file.getSiblingFile (file.getFileName() + ".lock");
    const auto home = qivtest::privateConfigHome();

    const auto waitFor = [] (const juce::File& f)
    {
        for (int waited = 0; ! f.exists() && waited < 30000; ++waited)
            juce::Thread::sleep (1);
        return f.exists();
    };
    const auto timedSave = [&] (int value)
    {
        juce::StringPairArray values;
        values.set ("alpha", juce::String (value));
        const auto started = std::chrono::steady_clock::now();
        const bool saved = SettingsStore::setValues (keyPath, values);
        return std::make_pair (saved, std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count());
    };
    const auto finish = [] (juce::ChildProcess& p)
    {
        const auto output = p.readAllProcessOutput();
        EXPECT_TRUE (p.waitForProcessToFinish (30000));
        EXPECT_EQ (p.getExitCode(), 0u) << output;
    };

    // Held until told: the save gives up after the bounded wait.
    const auto held = home.getChildFile ("held"), release = home.getChildFile ("release");
    auto keeper = start ({ helper, "hold", lockFile.getFullPathName(), held.getFullPathName(), "0", release.getFullPathName() });
    ASSERT_NE (keeper, nullptr);
    ASSERT_TRUE (waitFor (held));
    const auto [givenUp, gaveUpAfter] = timedSave (1);
    EXPECT_FALSE (givenUp);
    EXPECT_GE (gaveUpAfter, SettingsStore::lockWaitMs * 0.001 * 0.9);
    ASSERT_TRUE (release.create());
    finish (*keeper);
    ASSERT_EQ (parseFile (file)["alpha"], "0");

    // Then five saves, each made just after another process took the lock for 60 ms.
    int landed = 0;
    juce::String waits;
    for (int i = 2; i <= 6; ++i)
    {
        const auto briefly = home.getChildFile ("held-" + juce::String (i));
        auto brief = start ({ helper, "hold", lockFile.getFullPathName(), briefly.getFullPathName(), "60" });
        ASSERT_NE (brief, nullptr);
        ASSERT_TRUE (waitFor (briefly));
        const auto [saved, took] = timedSave (i);
        waits << " " << took;
        finish (*brief);
        EXPECT_TRUE (saved) << "save " << i;
        EXPECT_GE (took, 0.02) << "save " << i << " did not meet the other process's hold";
        if (saved && parseFile (file)["alpha"] == juce::String (i))
            ++landed;
    }
    std::cout << "after a save gave up after " << gaveUpAfter << " s: " << landed << " of 5 saves made during another process's"
              << " 60 ms hold landed, waiting" << waits << " s\n";
    EXPECT_EQ (landed, 5);
}
} // namespace
