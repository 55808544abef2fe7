#include "FuzzChecks.h"

#include "Products.h"
#include "SettingsStore.h"

#include <cmath>
#include <cstring>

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
        { "settings_load", checkSettingsLoad, false },
    };
    return targets;
}
} // namespace qivrel
