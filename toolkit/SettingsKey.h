#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

// What both meter families do alike with their process-wide settings: the texts they show and
// store, the detent rule of their time knobs, and reading and writing a table of settings under
// one key of the settings store.
namespace qiv
{
// Formats a number with a fixed count of decimals, rounding its magnitude half up and keeping
// a leading "-" for any negative number (so a level just below 0 dB reads "-0.0").
juce::String formatFixed (double value, int decimals);

// The text form that the store keeps for a value: its single-precision value printed with
// "%.9g" in the C locale, whatever locale the host process has set.
juce::String settingToText (float value);

// The reference level law of both families: a setting v of 0..1 spans -24 to 0 dBFS, the
// exponent scaled by the single-precision constant 0.05. Returns the linear reference gain.
inline double referenceGainFor (double v)
{
    return std::pow (10.0, (v * 24.0 - 24.0) * (double) 0.05f);
}

// A knob position that a detent moves onto a round value.
struct Detent
{
    float position, replacement;
};

// Hold and return times: positions whose quarter steps would give awkward times are moved onto
// the round values that an engineer expects to find on the dial (1.50s, 7.00s, ...).
extern const Detent timeDetentTable[14];

// The replacement of the first row whose position equals p exactly, else p; a replacement is
// not looked up again.
float applyDetent (float position, const Detent* table, size_t rows);

template <size_t N>
float applyDetent (float position, const Detent (&table)[N])
{
    return applyDetent (position, table, N);
}

// One stored setting: its type code, the name of its value under the key, the text read when
// the value is missing, and the value used when the stored one is outside 0..1.
struct SettingEntry
{
    int type;
    const char* valueName;
    const char* defaultText;
    float fallback;
};

// A table of settings under one key of the settings store, e.g.
//   "HKEY_CURRENT_USER\Software\Qiv-zindrel\QIVBROLT".
// The table's order is the order in which the settings are loaded and saved.
//
// It also remembers the text of each value as this process last read or wrote it, so that a
// save keeps what another process has changed since, for the values this process did not
// change. Message thread only: all of it does file I/O.
class SettingsKey
{
public:
    SettingsKey (juce::String keyPath, std::vector<SettingEntry> table);

    const juce::String& getKeyPath() const noexcept { return keyPath; }
    const std::vector<SettingEntry>& getTable() const noexcept { return table; }

    // The entry of a type, or nullptr when the table has none.
    const SettingEntry* find (int type) const;

    // The store's full path of a type's value (empty for a type outside the table).
    juce::String valuePath (int type) const;

    // The stored text of a type (its default text when missing) read as a number, unchecked.
    float read (int type) const;

    // As read, but a value outside 0..1 (or not a number) gives the type's fallback.
    float readInRange (int type) const;

    // Every setting of the table in order, range-checked as readInRange does, from one read of
    // the key: a save by another process at the same moment gives either all old or all new
    // values, never a mix. Reads only (nothing is remembered for saves).
    std::vector<std::pair<int, float>> readAllInRange() const;

    // Reads every setting of the table as readAllInRange does (one read of the key) and hands
    // each to apply, in order. Remembers, for later saves, the text that storedValue gives for
    // each type once it is applied (what a save would write if nothing changed).
    void load (const std::function<void (int type, float value)>& apply,
               const std::function<float (int type)>& storedValue);

    // Writes every setting of the table, in order, in one locked replacement of the key's file:
    // storedValue gives the value to write for a type. A value this process has not changed
    // since it last read or wrote it leaves the file's present text alone, and a save that
    // changes nothing leaves the file untouched. False when the save could not be made (the
    // lock kept elsewhere too long, a read-only file): the values are then still this
    // process's changes, written by its next save.
    bool save (const std::function<float (int type)>& storedValue);

    // Writes one value.
    bool write (int type, float value);

private:
    juce::String keyPath;
    std::vector<SettingEntry> table;
    juce::StringPairArray lastTexts; // value name -> text this process last read or wrote
};
} // namespace qiv
