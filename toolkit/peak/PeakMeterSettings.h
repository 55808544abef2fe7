#pragma once

#include "SettingsKey.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

// The peak programme meter family's settings: seven values kept per user in the settings store
// under QIVBROLT, and what the audio path derives from them. Each product that meters with them
// holds one set per loaded deliverable (Qiv Brolt its own, the single-needle meter another one
// read from the same stored values), shared by every meter instance of that product.
//
// Every value is written on the message thread and read by the audio thread without a lock:
// each is a relaxed atomic, handed over whole; no ordering between two values is relied on.
namespace peak
{
enum SettingType
{
    referenceType = 3,
    integrationType = 4,
    holdTimeType = 5,
    returnTimeType = 6,
    overCountType = 7,
    overReferenceType = 8,
    midAttenType = 9,
    firstType = referenceType,
    lastType = midAttenType
};

// The key of the stored values, and the seven settings in type order (the order of loading and
// saving) with their value names, default texts and fallbacks.
extern const char* const keyPath;
std::vector<qiv::SettingEntry> settingEntries();

// The integration knob's detents (the hold and return knobs use qiv::timeDetentTable).
extern const qiv::Detent integrationDetentTable[15];

// Rounding rules of the three time settings.
struct Step
{
    int index;        // 0..80
    double setting;   // index / 80, the stored setting
    float position;   // knob position 0..20 after the detent correction
    float exponent;   // position / 20, the exponent of the time laws
};
Step quantiseTime (float value, int type);

struct Settings
{
    // A set that reads and writes the given entries of the family's table.
    explicit Settings (std::vector<qiv::SettingEntry> entries = settingEntries());

    // Stored settings, 0..1 (the time settings as one of 81 steps)
    std::atomic<double> referenceSetting { 0.0 };
    std::atomic<double> integrationSetting { 0.0 };
    std::atomic<double> holdTimeSetting { 0.0 };
    std::atomic<double> returnTimeSetting { 0.0 };
    std::atomic<float> overCountSetting { 0.0f };
    std::atomic<float> overReferenceSetting { 0.0f };
    std::atomic<double> midAttenSetting { 0.0 };

    // Derived values for the audio path
    std::atomic<double> refGain { 0.0 };
    std::atomic<double> invRefGain { 0.0 };
    std::atomic<double> integrationMs { 0.0 };
    std::atomic<double> attackCoef { 0.0 };
    std::atomic<double> holdTimeMs { 0.0 };
    std::atomic<double> holdSamples { 0.0 };
    std::atomic<double> returnTimeMs { 0.0 };
    std::atomic<double> releaseCoef { 0.0 };
    std::atomic<double> overCountLimit { 0.0 };
    std::atomic<double> overReference { 0.0 };

    std::atomic<bool> settingsLoaded { false };

    // Stores one setting and recomputes what derives from it; sampleRate enters the
    // coefficients and the hold length. Types outside 3..9 change nothing.
    void set (int type, float value, double sampleRate);

    // Recomputes the rate-dependent values (rise and fall coefficients, hold length).
    void updateForSampleRate (double sampleRate);

    // The value label of the reference (3), integration (4), hold (5) and return (6) settings.
    juce::String getText (int type) const;

    // The value that the store keeps for a type: the stored setting, as written on save.
    float getStoredValue (int type) const;

    // Reads every setting of the set's entries from the store, in order (missing ones take
    // their defaults, values outside 0..1 their fallbacks), and applies them with the given rate.
    void load (double sampleRate);

    // The set's settings as stored, range-checked, from one read of the store (file I/O: call
    // it with no lock held); applyStored then applies them with the given rate, in order. The
    // two halves let a reader keep the file access away from anything the audio thread waits on.
    std::vector<std::pair<int, float>> readStored() const { return key.readAllInRange(); }
    void applyStored (const std::vector<std::pair<int, float>>& values, double sampleRate);

    // Writes the set's settings to the store, in order, in one replacement of the file.
    bool save();

    // The store's path of a type's value; reading one value as a number (its default text when
    // missing, unchecked); writing one value as "%.9g" text.
    juce::String storePath (int type) const { return key.valuePath (type); }
    float readMeterSetting (int type) const { return key.read (type); }
    void writeMeterSetting (int type, float value) { key.write (type, value); }

    // Brings every value back to its state before the first load (tests).
    void clear();

private:
    qiv::SettingsKey key;
};
} // namespace peak
