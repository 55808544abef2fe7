#include "FuzzChecks.h"

#include "Products.h"
#include "SettingsStore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace qivrel
{
namespace
{
// One processor per product for the whole run: a chunk must be taken by a processor that has
// already seen others, as in a host loading project after project.
std::vector<std::unique_ptr<juce::AudioProcessor>>& processors()
{
    static std::vector<std::unique_ptr<juce::AudioProcessor>> all = []
    {
        std::vector<std::unique_ptr<juce::AudioProcessor>> made;
        for (auto& product : products())
            made.push_back (product.create());
        return made;
    }();
    return all;
}

juce::String parameterProblems (juce::AudioProcessor& p)
{
    juce::StringArray problems;
    for (auto* param : p.getParameters())
    {
        const float v = param->getValue();
        if (! (v >= 0.0f && v <= 1.0f))
            problems.add (param->getName (64) + " = " + juce::String (v));
        if (param->getText (v, 64).isEmpty())
            problems.add (param->getName (64) + " has no text");
    }
    return problems.joinIntoString ("; ");
}

std::vector<float> parameterValues (juce::AudioProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (param->getValue());
    return values;
}
} // namespace

juce::String checkStateChunk (const void* data, size_t size)
{
    const auto& table = products();
    auto& all = processors();
    for (size_t i = 0; i < table.size(); ++i)
    {
        auto& p = *all[i];
        p.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));
        if (const auto problems = parameterProblems (p); problems.isNotEmpty())
            return table[i].name + " after the chunk: " + problems;

        // Whatever was taken must survive the product's own save and restore unchanged.
        const auto taken = parameterValues (p);
        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        for (auto* param : p.getParameters())
            param->setValue (0.5f);
        p.setStateInformation (saved.getData(), (int) saved.getSize());
        if (parameterValues (p) != taken)
            return table[i].name + ": the state it wrote does not restore what it had taken";
    }
    return {};
}

juce::String checkStoreParse (const void* data, size_t size)
{
    const auto values = SettingsStore::parse (data, size);
    for (auto& name : values.getAllKeys())
        if (name.isEmpty() || name.containsAnyOf ("=\n") || name.startsWithChar ('#')
            || name.trimCharactersAtStart (" \t") != name || name.trimCharactersAtEnd (" \t") != name)
            return "parsed a name no line can hold: '" + name + "'";

    // A byte-order mark before the text reads the same (unless the text starts with one).
    const char bom[] = "\xef\xbb\xbf";
    if (size < 3 || std::memcmp (data, bom, 3) != 0)
    {
        juce::MemoryBlock marked (bom, 3);
        marked.append (data, size);
        if (SettingsStore::parse (marked.getData(), marked.getSize()) != values)
            return "a byte-order mark changed the values";
    }

    // A garbled line (not UTF-8) appended after the text must change nothing before it.
    juce::MemoryBlock withJunk (data, size);
    withJunk.append ("\n", 1);
    const auto terminated = SettingsStore::parse (withJunk.getData(), withJunk.getSize());
    const char junk[] = "\xff\xfe=\xc0\x80\n";
    withJunk.append (junk, sizeof (junk) - 1);
    if (SettingsStore::parse (withJunk.getData(), withJunk.getSize()) != terminated)
        return "a garbled line changed the values before it";
    return {};
}

namespace
{
// A text's lines as the store reads them, written out independently of it: after a byte-order
// mark, split at "\n", less one "\r" before it.
std::vector<std::string> linesOf (const std::string& text, bool& byteOrderMark)
{
    size_t start = 0;
    byteOrderMark = text.compare (0, 3, "\xef\xbb\xbf") == 0;
    if (byteOrderMark)
        start = 3;
    std::vector<std::string> lines;
    for (size_t i = start; i < text.size(); ++i)
    {
        if (text[i] != '\n')
            continue;
        lines.push_back (text.substr (start, i - start));
        if (! lines.back().empty() && lines.back().back() == '\r')
            lines.back().pop_back();
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back (text.substr (start));
    return lines;
}

// What the framework takes for UTF-8 (more than the store does: overlong forms, for one).
bool isValidUtf8 (const std::string& s) { return juce::CharPointer_UTF8::isValidString (s.data(), (int) s.size()); }
} // namespace

juce::String checkStoreMerge (const void* data, size_t size)
{
    const std::string input (static_cast<const char*> (data), size);
    const auto split = input.rfind ('\0');
    const auto fileText = split == std::string::npos ? input : input.substr (0, split);
    const auto changes = split == std::string::npos ? std::string() : input.substr (split + 1);

    juce::StringPairArray values, previous;
    bool withPrevious = false;
    for (size_t start = 0; start < changes.size();)
    {
        auto end = changes.find ('\n', start);
        if (end == std::string::npos)
            end = changes.size();
        auto line = changes.substr (start, end - start);
        start = end + 1;
        for (auto& c : line)
            if (c == '\x01')
                c = '\n';
        const bool isPrevious = ! line.empty() && line[0] == '~';
        const auto eq = line.find ('=', isPrevious ? 1 : 0);
        if (eq == std::string::npos)
            continue;
        const auto name = line.substr (isPrevious ? 1 : 0, eq - (isPrevious ? 1 : 0)), value = line.substr (eq + 1);
        if (! isValidUtf8 (name) || ! isValidUtf8 (value))
            continue;
        const auto jName = juce::String::fromUTF8 (name.data(), (int) name.size());
        const auto jValue = juce::String::fromUTF8 (value.data(), (int) value.size());
        if (! SettingsStore::isValidName (jName) || ! SettingsStore::isValidValue (jValue))
            continue; // saves refuse these
        (isPrevious ? previous : values).set (jName, jValue);
        withPrevious = withPrevious || isPrevious;
    }
    const auto* previousTexts = withPrevious ? &previous : nullptr;

    const auto before = SettingsStore::parse (fileText.data(), fileText.size());
    const auto merged = SettingsStore::merge (fileText, values, previousTexts);

    // A value is kept when the file holds it, or holds a text for it that was not changed here.
    juce::StringArray written;
    size_t growth = 2; // an unterminated last line gains its ending
    for (auto& name : values.getAllKeys())
    {
        const auto& value = values[name];
        const bool kept = before.containsKey (name)
                          && (before[name] == value || (previousTexts != nullptr && previous.containsKey (name) && previous[name] == value));
        if (! kept)
            written.add (name);
        growth += name.getNumBytesAsUTF8() + 3 + 2 * value.getNumBytesAsUTF8();
    }
    if (! merged)
        return written.isEmpty() ? juce::String() : "nothing to write, though " + written[0] + " changed";
    if (written.isEmpty())
        return "a text to write, though no value changed";
    if (merged->size() > fileText.size() + growth)
        return "the text grew by " + juce::String ((int) (merged->size() - fileText.size())) + " bytes";
    if (merged->back() != '\n')
        return "the last line has no ending";

    // The new text reads as the old one with the written values, and nothing else.
    const auto after = SettingsStore::parse (merged->data(), merged->size());
    for (auto& name : values.getAllKeys())
    {
        const auto expected = written.contains (name) ? values[name] : before[name];
        if (! after.containsKey (name) || after[name] != expected)
            return name + " reads as '" + after[name] + "' instead of '" + expected + "'";
    }
    for (auto& name : before.getAllKeys())
        if (! values.containsKey (name) && (! after.containsKey (name) || after[name] != before[name]))
            return name + ", not saved, changed from '" + before[name] + "' to '" + after[name] + "'";
    for (auto& name : after.getAllKeys())
        if (! before.containsKey (name) && ! values.containsKey (name))
            return name + " appeared from nowhere";

    // Every line but those of written values is kept byte for byte, in order, with the
    // byte-order mark; a written value stands in one line.
    const auto isWrittenEntry = [&] (const std::string& line)
    {
        const auto one = SettingsStore::parse (("\n" + line).data(), line.size() + 1); // no mark before it
        return one.size() == 1 && written.contains (one.getAllKeys()[0], true);
    };
    bool markBefore = false, markAfter = false;
    const auto linesBefore = linesOf (fileText, markBefore), linesAfter = linesOf (*merged, markAfter);
    if (markBefore != markAfter)
        return "the byte-order mark was not kept";
    std::vector<std::string> keptBefore, keptAfter;
    std::copy_if (linesBefore.begin(), linesBefore.end(), std::back_inserter (keptBefore), [&] (auto& l) { return ! isWrittenEntry (l); });
    std::copy_if (linesAfter.begin(), linesAfter.end(), std::back_inserter (keptAfter), [&] (auto& l) { return ! isWrittenEntry (l); });
    if (keptBefore != keptAfter)
        return "a line other than a written value's changed";
    for (auto& name : written)
    {
        const auto lines = std::count_if (linesAfter.begin(), linesAfter.end(), [&] (auto& l)
        {
            const auto one = SettingsStore::parse (("\n" + l).data(), l.size() + 1);
            return one.size() == 1 && one.getAllKeys()[0].equalsIgnoreCase (name);
        });
        if (lines != 1)
            return name + " stands in " + juce::String ((int) lines) + " lines";
    }

    // Saving the same again writes nothing, also with the saved texts as the previous ones (as a
    // meter's next save has them).
    if (SettingsStore::merge (*merged, values, previousTexts) || SettingsStore::merge (*merged, values, &values))
        return "a second save of the same values changed the text again";
    return {};
}

juce::String checkSettingsLoad (const void* data, size_t size)
{
    for (auto& product : products())
    {
        if (! product.settingsFile)
            continue;
        const auto file = product.settingsFile();
        if (! file.getParentDirectory().createDirectory() || ! file.replaceWithData (data, size))
            return "could not write " + file.getFullPathName();

        for (double rate : { 44100.0, 8000.0, 384000.0 })
            if (const auto problems = product.loadSettingsAndCheck (rate); problems.isNotEmpty())
                return product.name + " at " + juce::String (rate) + " Hz: " + problems;
    }
    return {};
}

juce::String productFolder (const Product& product)
{
    return product.name.fromLastOccurrenceOf (" ", false, false).toLowerCase();
}

const std::vector<FuzzTarget>& fuzzTargets()
{
    static const std::vector<FuzzTarget> targets = {
        { "state", checkStateChunk, true },
        { "store_parse", checkStoreParse, false },
        { "store_merge", checkStoreMerge, false },
        { "settings_load", checkSettingsLoad, false },
    };
    return targets;
}
} // namespace qivrel
