/*
 * Implements the texts, the detent lookup and the settings table. Every read goes through
 * SettingsStore and then NumberText::parse, and in-range reads also pass inRangeOrFallback. load,
 * save and write keep lastTexts equal to the text last read or written for each name, which
 * SettingsStore::setValues uses to leave alone the values this process did not change.
 */
#include "SettingsKey.h"

#include "NumberText.h"
#include "SettingsStore.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qiv
{
juce::String formatFixed (double value, int decimals)
{
    if (! std::isfinite (value))
        value = 0.0;

    double scale = 1.0;
    for (int i = 0; i < decimals; ++i)
        scale *= 10.0;

    // For example, with -1.25 and 1 decimal, the scale is 10, scaled is (long long)(12.5 + 0.5) =
    // 13 and whole is 1, giving "-1" and then ".3", so "-1.3". The magnitude is capped at 1e15,
    // which keeps the product within long long for up to three decimals.
    const auto scaled = (long long) (std::min (std::abs (value), 1.0e15) * scale + 0.5);
    const auto whole = (long long) (scaled / (long long) scale);
    auto text = juce::String (value < 0.0 ? "-" : "") + juce::String (whole);

    if (decimals > 0)
        text << "." << juce::String (scaled % (long long) scale).paddedLeft ('0', decimals);
    return text;
}

juce::String settingToText (float value)
{
    char buffer[64];
    // Widening the float to a double is exact, and nine significant digits are enough to give the
    // same float back when the text is read again.
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), (double) value, std::chars_format::general, 9);
    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

const Detent timeDetentTable[14] = {
    { 1.75f, 1.6f },   { 2.0f, 1.7f },     { 5.75f, 5.6f },  { 6.0f, 5.7f },    { 8.0f, 8.155f },
    { 11.75f, 11.6f }, { 12.0f, 11.76f },  { 14.0f, 14.47f }, { 14.25f, 14.52f }, { 14.5f, 14.6f },
    { 16.0f, 16.025f }, { 18.0f, 18.451f }, { 18.25f, 18.5f }, { 18.5f, 18.6f },
};

float applyDetent (float position, const Detent* table, size_t rows)
{
    // This is a linear scan for an exact float match, and the first matching row wins.
    for (size_t i = 0; i < rows; ++i)
        if (position == table[i].position)
            return table[i].replacement;
    return position;
}

//==============================================================================
SettingsKey::SettingsKey (juce::String path, std::vector<SettingEntry> entries)
    : keyPath (std::move (path)), table (std::move (entries))
{
}

const SettingEntry* SettingsKey::find (int type) const
{
    const auto it = std::find_if (table.begin(), table.end(), [type] (const SettingEntry& e) { return e.type == type; });
    return it != table.end() ? &*it : nullptr;
}

juce::String SettingsKey::valuePath (int type) const
{
    if (auto* e = find (type))
        return keyPath + "\\" + e->valueName;
    return {};
}

float SettingsKey::read (int type) const
{
    if (auto* e = find (type))
        return NumberText::parse (SettingsStore::getValue (valuePath (type), e->defaultText));
    return 0.0f;
}

namespace
{
// Written this way round so that a text reading as not-a-number also falls back.
float inRangeOrFallback (float value, const SettingEntry& e) { return value >= 0.0f && value <= 1.0f ? value : e.fallback; }
} // namespace

float SettingsKey::readInRange (int type) const
{
    const auto value = read (type);
    // The fallback applies only to types in the table; any other type already read as 0.
    if (auto* e = find (type))
        return inRangeOrFallback (value, *e);
    return value;
}

std::vector<std::pair<int, float>> SettingsKey::readAllInRange() const
{
    juce::StringArray names;
    for (auto& e : table)
        names.add (e.valueName);
    const auto stored = SettingsStore::getValues (keyPath, names);

    std::vector<std::pair<int, float>> values;
    values.reserve (table.size());
    for (auto& e : table)
    {
        // A name absent from the file takes its default text, so each table entry yields exactly
        // one value, in table order.
        const auto text = stored.containsKey (e.valueName) ? stored[e.valueName] : juce::String (e.defaultText);
        values.emplace_back (e.type, inRangeOrFallback (NumberText::parse (text), e));
    }
    return values;
}

void SettingsKey::load (const std::function<void (int, float)>& apply, const std::function<float (int)>& storedValue)
{
    // One read of the key for the whole table: reading it per setting would read and parse the
    // file once for each of them, and a large file by hand would make that slow.
    const auto values = readAllInRange();
    for (size_t i = 0; i < table.size(); ++i)
    {
        // readAllInRange returns one pair for each entry in table order, so values[i] belongs to
        // table[i].
        const auto& [type, value] = values[i];
        apply (type, value);
        // storedValue is asked only after apply, so the remembered text is what a save would now
        // write, whatever apply made of the value.
        lastTexts.set (table[i].valueName, settingToText (storedValue (type)));
    }
}

bool SettingsKey::save (const std::function<float (int)>& storedValue)
{
    juce::StringPairArray values;
    for (auto& e : table)
        values.set (e.valueName, settingToText (storedValue (e.type)));

    // Values this process has not changed since it last read or wrote them keep whatever another
    // process has saved meanwhile.
    if (! SettingsStore::setValues (keyPath, values, lastTexts))
        return false;

    // The texts are remembered only after a successful save: after a failure they still differ
    // from the values, so the next save writes them.
    lastTexts.addArray (values);
    return true;
}

bool SettingsKey::write (int type, float value)
{
    auto* e = find (type);
    if (e == nullptr)
        return false;

    const auto text = settingToText (value);
    if (! SettingsStore::setValue (valuePath (type), text))
        return false;

    // The text is remembered only once the store has taken it, just as in save.
    lastTexts.set (e->valueName, text);
    return true;
}
} // namespace qiv
