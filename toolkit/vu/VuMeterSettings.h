#pragma once

#include "SettingsKey.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <utility>
#include <vector>

// The VU meter family's settings: eight values kept per user in the settings store under
// QIVTESSIL, and what the audio path derives from them. Each product that meters with them holds
// one set per loaded deliverable (Qiv Tessil its own, the single-needle VU meter another one read
// from the same stored values), shared by every meter instance of that product.
//
// Every value is written on the message thread and read by the audio thread without a lock:
// each is a relaxed atomic, handed over whole; no ordering between two values is relied on.
// The processors derive their rate-dependent values (needle tuning, hold length and decay) from
// these at the start of a block, on the audio thread.
namespace vu
{
enum SettingType
{
    meterTypeType = 3,
    midAttenType = 4,
    referenceType = 5,
    integrationType = 6,
    backlightType = 7,
    holdTimeType = 8,
    overCountType = 9,
    overReferenceType = 10,
    firstType = meterTypeType,
    lastType = overReferenceType
};

// The key of the stored values, and the eight settings in the order of loading and saving
// (integration first, so that the needle tuning is known before anything else), with their
// value names, default texts and fallbacks.
extern const char* const keyPath;
std::vector<qiv::SettingEntry> settingEntries();

// Type A below 0.5, type B from there on.
inline bool isTypeB (double meterType) noexcept { return ! (meterType < 0.5); }

// Q and frequency of a channel's two needle filters: one while the needle rises, one while it falls.
struct NeedleTuning
{
    double riseQ, riseFrequency, fallQ, fallFrequency;

    bool operator== (const NeedleTuning& o) const noexcept
    {
        return riseQ == o.riseQ && riseFrequency == o.riseFrequency && fallQ == o.fallQ && fallFrequency == o.fallFrequency;
    }
    bool operator!= (const NeedleTuning& o) const noexcept { return ! (*this == o); }
};
NeedleTuning needleTuningFor (double meterType, double integrationMs) noexcept;

// The integration time in ms of a stored integration setting: 201 steps on a 32:1 law.
double integrationMsFor (double setting) noexcept;

// The hold time in ms of a stored (quantised) hold setting, through the time knob's detents.
double holdTimeMsFor (float holdTimeSetting) noexcept;

// A hold that has waited its hold time, in samples at rate fs (not rounded to whole samples).
float holdSamplesFor (double holdTimeMs, double fs) noexcept;

// Per-sample fall of an expired hold: down to 1/16 in one integration time. The rate is limited
// to 22050..192000 Hz here.
double holdDecayFor (double integrationMs, double fs) noexcept;

// Where the hold knob's step of a stored hold value is found: the product 80 v formed in double
// (Qiv Tessil) or in single precision (the single-needle meter). Values next to a half step
// (0.0437499993: step 3 in double, step 4 in single precision) land on neighbouring steps; each
// product keeps the step its users have always seen.
enum class HoldStepProduct
{
    doublePrecision,
    singlePrecision
};

// The hold knob's step (0..80, times 0.0125) of a stored hold value v.
float quantiseHoldTime (float v, HoldStepProduct product) noexcept;

struct Settings
{
    // A set that reads and writes the given entries of the family's table.
    explicit Settings (std::vector<qiv::SettingEntry> entries = settingEntries(),
                       HoldStepProduct holdStepProduct = HoldStepProduct::doublePrecision);

    // Stored settings, 0..1 (the hold time as one of 81 steps)
    std::atomic<float> meterType { 0.0f };
    std::atomic<float> midAttenSetting { 0.0f };
    std::atomic<double> referenceSetting { 0.0 };
    std::atomic<double> integrationSetting { 0.0 };
    std::atomic<double> backlightSetting { 0.0 };
    std::atomic<float> holdTimeSetting { 0.0f };
    std::atomic<float> overCountSetting { 0.0f };
    std::atomic<float> overReferenceSetting { 0.0f };

    // Derived values
    std::atomic<double> refGain { 0.0 };
    std::atomic<double> invRefGain { 0.0 };
    std::atomic<double> integrationMs { 0.0 };
    std::atomic<double> holdTimeMs { 0.0 };
    std::atomic<double> overCountLimit { 0.0 };
    std::atomic<double> overReference { 0.0 };

    std::atomic<bool> settingsLoaded { false };

    // Stores one setting and recomputes what derives from it. Types outside 3..10 change nothing.
    void set (int type, float value);

    // The present needle tuning (meter type and integration time).
    NeedleTuning needleTuning() const noexcept;

    // The value label of the reference (5), integration (6) and hold (8) settings.
    juce::String getText (int type) const;

    // The value that the store keeps for a type: the stored setting, as written on save.
    float getStoredValue (int type) const;

    // Reads every setting of the set's entries from the store, in order (missing ones take
    // their defaults, values outside 0..1 or not numbers their fallbacks), and applies them.
    void load();

    // The set's settings as stored, range-checked, from one read of the store (file I/O: call
    // it with no lock held); applyStored then applies them in order. The two halves keep the
    // file access away from anything the audio thread waits on.
    std::vector<std::pair<int, float>> readStored() const { return key.readAllInRange(); }
    void applyStored (const std::vector<std::pair<int, float>>& values);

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
    const HoldStepProduct holdStep;
};
} // namespace vu
