// A process that saves to, or reads from, one settings store file while others do the same.
// Started by StoreContentionTest; XDG_CONFIG_HOME comes from the parent.
//
//   helper write <key path> <writer id> <saves>
//       saves "contention<id>a" and "contention<id>b" = 0, 1, 2, ... in one setValues each
//   helper read <key path> <stop file> <writer count>
//       reads the file over and over until the stop file exists, checking every read; creates
//       "<stop file>.ready" once it knows the values that were there before the writers
//   helper meter <type> <value> <go file>
//       a peak programme meter's settings: loads the whole set, creates "<go file>.loaded",
//       waits for the go file, changes one setting and saves the set as a meter does; prints
//       the texts it loaded (" name=text;")
//   helper window <brolt|tessil> <go file> <untouched|change>
//       a stereo meter's processor with its window open, as a host shows it (headless); creates
//       "<go file>.loaded" once the window has settled, waits for the go file, then turns to the
//       settings page and back: "untouched" changes nothing there, "change" sets Brolt's over
//       count to 8 steps, or Tessil's meter type to A and its over reference to 1 step; then
//       closes the window and the processor
//   helper hold <lock file> <held file> <ms> [<release file>]
//       takes the lock as a save of another process does, creates the held file, keeps the
//       lock for the given milliseconds (or, with a release file, until that exists), lets go
//
// Prints one summary line; exits 0 when every check held.

#include "BroltEditor.h"
#include "PeakMeterSettings.h"
#include "SettingsStore.h"
#include "TessilEditor.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace
{
int writeLoop (const juce::String& keyPath, const juce::String& id, int saves)
{
    int failures = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 30000; // never outlive a hung test
    for (int i = 0; i < saves && juce::Time::getMillisecondCounter() < deadline; ++i)
    {
        juce::StringPairArray values;
        values.set ("contention" + id + "a", juce::String (i));
        values.set ("contention" + id + "b", juce::String (i));
        if (! SettingsStore::setValues (keyPath, values))
            ++failures;
    }
    std::printf ("writer %s: %d failed saves\n", id.toRawUTF8(), failures);
    return failures == 0 ? 0 : 1;
}

int readLoop (const juce::String& keyPath, const juce::File& stopFile, int writers)
{
    const auto file = SettingsStore::fileForKey (keyPath);
    juce::StringPairArray seeded;
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        seeded = SettingsStore::parse (data.getData(), data.getSize());
    }
    // Tells the test that the writers may start now.
    stopFile.getSiblingFile (stopFile.getFileName() + ".ready").create();

    std::map<juce::String, int> lastSeen; // the highest counter seen for each writer's value
    int reads = 0, problems = 0;
    juce::String firstProblem;
    auto problem = [&] (const juce::String& what)
    {
        if (problems++ == 0)
            firstProblem = what;
    };

    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    bool stopSeen = false;
    while (! stopSeen && juce::Time::getMillisecondCounter() < deadline)
    {
        stopSeen = stopFile.exists(); // one more full read after the writers are done
        // One open and read of whatever file the path names at that moment. (File::loadFileAsData
        // compares the size of the path, which a writer may just have replaced, with what it read
        // from the file it opened, and reports a failure when they differ.)
        juce::MemoryBlock data;
        juce::FileInputStream in (file);
        if (! in.openedOk())
        {
            problem ("the file vanished");
            continue;
        }
        in.readIntoMemoryBlock (data);
        ++reads;

        const auto text = data.toString();
        if (data.getSize() == 0 || ! text.endsWithChar ('\n'))
            problem ("torn file: " + juce::String ((int) data.getSize()) + " bytes, last line '"
                     + text.fromLastOccurrenceOf ("\n", false, false) + "'");

        const auto values = SettingsStore::parse (data.getData(), data.getSize());
        int lines = 0;
        for (auto& line : juce::StringArray::fromLines (text.trimEnd()))
            if (line.isNotEmpty())
                ++lines;
        if (lines != values.size())
            problem ("a line that does not parse as a value, or a duplicate (" + juce::String (lines) + " lines, "
                     + juce::String (values.size()) + " values)");

        for (auto& name : seeded.getAllKeys())
            if (values[name] != seeded[name] || ! values.containsKey (name))
                problem ("value " + name + " lost or changed");

        for (int w = 1; w <= writers; ++w)
            for (auto suffix : { "a", "b" })
            {
                const auto name = "contention" + juce::String (w) + suffix;
                const bool present = values.containsKey (name);
                const auto seen = lastSeen.find (name);
                if (! present)
                {
                    if (seen != lastSeen.end())
                        problem ("value " + name + " vanished after reaching " + juce::String (seen->second));
                    continue;
                }
                const int count = values[name].getIntValue();
                if (seen != lastSeen.end() && count < seen->second)
                    problem ("value " + name + " went back from " + juce::String (seen->second) + " to "
                             + juce::String (count) + ": a save was lost");
                lastSeen[name] = count;
            }

        // The public read path must find what the raw read found.
        for (auto& name : seeded.getAllKeys())
            if (! SettingsStore::getValue (keyPath + "\\" + name))
                problem ("getValue missed " + name);
    }

    juce::String last;
    for (auto& [name, count] : lastSeen)
        last << " " << name << "=" << count;
    std::printf ("reader: %d reads, %d problems%s%s;%s\n", reads, problems, problems > 0 ? ", first: " : "",
                 firstProblem.toRawUTF8(), last.toRawUTF8());
    return problems == 0 && reads > 0 ? 0 : 1;
}
int meterOnce (int type, float value, const juce::File& goFile)
{
    constexpr double rate = 48000.0;
    peak::Settings settings;
    settings.load (rate);

    juce::String seen;
    for (auto& e : peak::settingEntries())
        seen << " " << e.valueName << "=" << qiv::settingToText (settings.getStoredValue (e.type)) << ";";
    goFile.getSiblingFile (goFile.getFileName() + ".loaded").create();

    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while (! goFile.exists() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (2);

    settings.set (type, value, rate);
    const bool saved = goFile.exists() && settings.save();

    std::printf ("meter, type %d: %s; loaded%s\n", type, saved ? "saved" : "not saved", seen.toRawUTF8());
    return saved ? 0 : 1;
}

// Delivers what the window and its pages posted (change and command messages, timer ticks).
void pump (int ms = 20) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// A page turned by the user: the page raises its request and tells the window.
void turn (qiv::PanelPage& page)
{
    page.flipRequest = true;
    page.sendChangeMessage();
    pump();
}

template <typename Processor, typename Editor, typename Change>
int windowOnce (const juce::File& goFile, bool changeSettings, Change change)
{
    auto processor = std::make_unique<Processor>();
    processor->setPlayConfigDetails (2, 2, 48000.0, 480);
    processor->prepareToPlay (48000.0, 480);
    std::unique_ptr<Editor> editor (dynamic_cast<Editor*> (processor->createEditor()));
    if (editor == nullptr)
        return 1;
    pump (200); // a few ticks of the window's own timer
    goFile.getSiblingFile (goFile.getFileName() + ".loaded").create();

    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while (! goFile.exists() && juce::Time::getMillisecondCounter() < deadline)
        pump (5);

    turn (*editor->frontPanel);
    if (changeSettings)
        change (*editor->backPanel);
    pump();
    turn (*editor->backPanel); // leaving the settings page saves
    pump (100);

    editor.reset();
    processor.reset(); // a closing meter saves too
    std::printf ("window: %s\n", goFile.exists() ? "closed" : "no go");
    return goFile.exists() ? 0 : 1;
}

int window (const juce::String& product, const juce::File& goFile, const juce::String& action)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const bool changeSettings = action == "change";
    if (product == "brolt")
        return windowOnce<brolt::QivBroltAudioProcessor, brolt::QivBroltAudioProcessorEditor> (
            goFile, changeSettings, [] (auto& back) { back.overCountKnob->setValue (8.0, juce::sendNotificationSync); });
    if (product == "tessil")
        return windowOnce<tessil::QivTessilAudioProcessor, tessil::QivTessilAudioProcessorEditor> (
            goFile, changeSettings, [] (auto& back)
            {
                back.meterTypeButton->triggerClick(); // from type B to A
                pump();
                back.overReferenceKnob->setValue (1.0, juce::sendNotificationSync);
            });
    return 2;
}
int hold (const juce::File& lockFile, const juce::File& heldFile, int ms, const juce::File& releaseFile)
{
    const int fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::flock (fd, LOCK_EX) != 0)
    {
        std::printf ("hold: could not take %s\n", lockFile.getFullPathName().toRawUTF8());
        return 1;
    }
    const auto taken = std::chrono::steady_clock::now();
    heldFile.create();
    if (releaseFile == juce::File())
        std::this_thread::sleep_for (std::chrono::milliseconds (ms));
    else
        for (int waited = 0; ! releaseFile.exists() && waited < 30000; waited += 2)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    ::close (fd);
    std::printf ("hold: kept the lock %.3f s\n", std::chrono::duration<double> (std::chrono::steady_clock::now() - taken).count());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::String mode (argc > 1 ? argv[1] : "");
    if (mode == "write" && argc == 5)
        return writeLoop (argv[2], argv[3], juce::String (argv[4]).getIntValue());
    if (mode == "read" && argc == 5)
        return readLoop (argv[2], juce::File (argv[3]), juce::String (argv[4]).getIntValue());
    if (mode == "meter" && argc == 5)
        return meterOnce (juce::String (argv[2]).getIntValue(), juce::String (argv[3]).getFloatValue(), juce::File (argv[4]));

    if (mode == "window" && argc == 5)
        return window (argv[2], juce::File (argv[3]), argv[4]);
    if (mode == "hold" && (argc == 5 || argc == 6))
        return hold (juce::File (argv[2]), juce::File (argv[3]), juce::String (argv[4]).getIntValue(),
                     argc == 6 ? juce::File (argv[5]) : juce::File());

    std::fprintf (stderr,
                  "usage: %s write <key path> <id> <saves> | read <key path> <stop file> <writers>"
                  " | meter <type> <value> <go file> | window <brolt|tessil> <go file> <untouched|change>"
                  " | hold <lock file> <held file> <ms> [<release file>]\n",
                  argv[0]);
    return 2;
}
