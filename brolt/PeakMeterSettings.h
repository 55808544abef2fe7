#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// The peak programme meter family's seven settings, one set per loaded deliverable, shared by
// every meter instance in the process and kept per user in the settings store under QIVBROLT
// (the single-needle meter reads the same values).
//
// Every value is written on the message thread and read by the audio thread without a lock:
// each is a relaxed atomic, handed over whole; no ordering between two values is relied on.
namespace PeakMeter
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

struct Settings
{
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

    // Reads all seven settings from the store (missing ones take their defaults, values
    // outside 0..1 their fallbacks) and applies them with the given rate.
    void load (double sampleRate);

    // Writes all seven settings to the store, in type order.
    void save() const;

    // Brings every value back to its state before the first load (tests).
    void clear();
};

// The one set of this deliverable.
Settings& settings();

// Rounding rules shared by the meters of this family.
struct Step
{
    int index;        // 0..80
    double setting;   // index / 80, the stored setting
    float position;   // knob position 0..20 after the detent correction
    float exponent;   // position / 20, the exponent of the time laws
};
Step quantiseTime (float value, int type);

// Formats a number with a fixed count of decimals, rounding its magnitude half up and keeping
// a leading "-" for any negative number (so a level just below 0 dB reads "-0.0").
juce::String formatFixed (double value, int decimals);

// The store's path of a type's value, its default text and its fallback for out-of-range text.
juce::String storePath (int type);
juce::String defaultText (int type);
float fallbackValue (int type);

// Reads the text of one value (its default text when missing) as a number, unchecked.
float readMeterSetting (int type);

// Writes one value as "%.9g" text of its single-precision value, in the C locale.
void writeMeterSetting (int type, float value);

// The text form that the store keeps for a value.
juce::String settingToText (float value);

// Saves the process-wide set (leaving the back page, closing a meter).
void saveMeterDefaults();
} // namespace PeakMeter
