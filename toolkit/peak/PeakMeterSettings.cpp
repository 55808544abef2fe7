/*
 * Turns the normalised setting values into what the meters use and show. set keeps each raw
 * position and derives times in milliseconds, the reference gain and its inverse, and per-sample
 * coefficients at a given sample rate, all as relaxed atomic stores. updateForSampleRate rebuilds
 * only the rate-dependent values from the stored milliseconds. getText formats the derived values
 * for display. getStoredValue hands back the raw positions, which is what load and save exchange
 * with the key built from keyPath and the entry list.
 */
#include "PeakMeterSettings.h"

#include "MeterRules.h"

#include <cmath>

namespace peak
{
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

double attackFor (double integrationMs, double fs)
{
    // One-pole step chosen so that after integrationMs the gap to the input has shrunk to 1%: (1 -
    // a)^N = 0.01 with N = fs * ms / 1000 samples. For example, 48 kHz and 10 ms give N = 480 and
    // a of about 0.0096. At 0.05 ms or less the coefficient is 1, so the level jumps straight to
    // the sample.
    return integrationMs > 0.05 ? 1.0 - std::pow (0.01, 1.0 / (fs * integrationMs * 0.001)) : 1.0;
}

double releaseFor (double returnTimeMs, double fs)
{
    // Same form as attackFor, but over returnTimeMs the gap falls to 1/16 (0.0625) rather than to
    // 1%.
    return 1.0 - std::pow (0.0625, 1.0 / (fs * returnTimeMs * 0.001));
}

// Trailing blanks and unit letters are trimmed the way the dB formatter's suffix is removed.
juce::String withUnit (const juce::String& number, const char* unit)
{
    // trimCharactersAtEnd removes any trailing space, 'd' or 'B', not just the exact " dB" text.
    // Digits are never trimmed, so "+10.4" becomes "10.4" before the unit is appended.
    return number.trimCharactersAtStart ("+").trimCharactersAtEnd (" dB") + unit;
}
} // namespace

// The registry path handed to key, together with the entries, by the Settings constructor.
const char* const keyPath = "HKEY_CURRENT_USER\\Software\\Qiv-zindrel\\QIVBROLT";

std::vector<qiv::SettingEntry> settingEntries()
{
    // Each entry pairs a setting type with its stored name and its default, written both as text
    // and as a float.
    return {
        { referenceType, "broltReference", "0.5", 0.5f },
        { integrationType, "broltIntegration", "0.52", 0.52f },
        { holdTimeType, "broltHold", "0.5", 0.5f },
        { returnTimeType, "broltReturn", "0.5", 0.5f },
        { overCountType, "broltOver", "0.222", 0.222f },
        { overReferenceType, "broltOverReference", "0.0", 0.0f },
        { midAttenType, "broltMS", "0.5", 0.5f },
    };
}

// Positions whose quarter steps would give awkward times are moved onto the round values that
// an engineer expects to find on the dial (10.0ms, 1.50s, ...).
const qiv::Detent integrationDetentTable[15] = {
    { 1.75f, 1.6f },   { 2.0f, 1.7f },    { 6.0f, 6.25f },   { 6.25f, 6.4f },  { 8.0f, 8.095f },
    { 10.0f, 10.4f },  { 10.25f, 10.45f }, { 10.5f, 10.6f },  { 11.75f, 11.6f }, { 12.0f, 11.73f },
    { 14.0f, 14.12f }, { 16.0f, 16.09f }, { 18.0f, 18.47f }, { 18.25f, 18.5f }, { 18.5f, 18.65f },
};

Step quantiseTime (float value, int type)
{
    Step s {};
    // Multiplying 0.52f by 80 gives about 41.6. Rounded to single precision and truncated, that
    // makes index 41 and setting 0.5125. Index 0..80 gives raw positions 0..20 in quarter steps
    // (index * 0.25), so 41 gives 10.25.
    s.index = (int) (float) ((double) value * 80.0); // product rounded to single, then truncated
    s.setting = s.index * 0.0125;
    const auto raw = (float) (s.setting * 20.0);
    s.position = type == integrationType ? qiv::applyDetent (raw, integrationDetentTable) : qiv::applyDetent (raw, qiv::timeDetentTable);
    // A position of 0..20 maps to an exponent of 0..1. Integration then spans 101^0 - 1 = 0 ms to
    // 100 ms, and hold and return span 100 ms to 100 * 100 = 10000 ms.
    s.exponent = (float) ((double) s.position * 0.05);
    return s;
}

Settings::Settings (std::vector<qiv::SettingEntry> entries) : key (keyPath, std::move (entries)) {}

void Settings::set (int type, float value, double fs)
{
    const double v = value;

    switch (type)
    {
        case referenceType:
        {
            // The raw position, the gain and its inverse are stored as three separate relaxed
            // stores. A reader between them can see a mix of old and new values until the next
            // read.
            referenceSetting.store (v, relaxed);
            const double gain = qiv::referenceGainFor (v);
            refGain.store (gain, relaxed);
            invRefGain.store (1.0 / gain, relaxed);
            break;
        }
        case integrationType:
        {
            const auto step = quantiseTime (value, type);
            const double ms = std::pow (101.0, (double) step.exponent) - 1.0;
            integrationSetting.store (step.setting, relaxed);
            integrationMs.store (ms, relaxed);
            attackCoef.store (attackFor (ms, fs), relaxed);
            break;
        }
        case holdTimeType:
        {
            const auto step = quantiseTime (value, type);
            // If the detent leaves the position at 10, the exponent is 0.5 and the time is 100 *
            // 100^0.5 = 1000 ms.
            const double ms = 100.0 * std::pow (100.0, (double) step.exponent);
            holdTimeSetting.store (step.setting, relaxed);
            holdTimeMs.store (ms, relaxed);
            // Kept as a fraction of a sample. In PeakBallistics.h the hold age is compared with it
            // as a double.
            holdSamples.store (ms * 0.001 * fs, relaxed);
            break;
        }
        case returnTimeType:
        {
            const auto step = quantiseTime (value, type);
            const double ms = 100.0 * std::pow (100.0, (double) step.exponent);
            returnTimeSetting.store (step.setting, relaxed);
            returnTimeMs.store (ms, relaxed);
            releaseCoef.store (releaseFor (ms, fs), relaxed);
            break;
        }
        case overCountType:
            // Stores the float value itself; the limit is derived from the double copy.
            overCountSetting.store (value, relaxed);
            overCountLimit.store (qiv::overCountLimitFor (v), relaxed);
            break;
        case overReferenceType:
            overReferenceSetting.store (value, relaxed);
            overReference.store (qiv::overReferenceStepFor (v), relaxed);
            break;
        case midAttenType:
            // Only the raw position is kept; no derived value is computed here.
            midAttenSetting.store (v, relaxed);
            break;
        default:
            break;
    }
}

void Settings::updateForSampleRate (double fs)
{
    // The raw positions and millisecond times stay as they are; only the three values that depend
    // on fs are recomputed.
    const double integration = integrationMs.load (relaxed);
    attackCoef.store (attackFor (integration, fs), relaxed);
    releaseCoef.store (releaseFor (returnTimeMs.load (relaxed), fs), relaxed);
    holdSamples.store (holdTimeMs.load (relaxed) * 0.001 * fs, relaxed);
}

juce::String Settings::getText (int type) const
{
    switch (type)
    {
        case referenceType:
        {
            // A gain of 0 gives log10 of minus infinity. The clamp turns that into -100, which is
            // shown as "-INF".
            const auto dB = (float) std::max (20.0 * std::log10 (refGain.load (relaxed)), -100.0);
            return withUnit (dB <= -100.0f ? juce::String ("-INF") : qiv::formatFixed (dB, 1), "dBFS");
        }
        case integrationType:
            return withUnit (qiv::formatFixed (integrationMs.load (relaxed), 1), "ms");
        case holdTimeType:
            // The factor is 0.001f widened to double, slightly above 0.001. So 1000 ms becomes
            // about 1.0000000475 before it is formatted to two decimals.
            return withUnit (qiv::formatFixed (holdTimeMs.load (relaxed) * (double) 0.001f, 2), "s");
        case returnTimeType:
            return withUnit (qiv::formatFixed (returnTimeMs.load (relaxed) * (double) 0.001f, 2), "s");
        default:
            return {};
    }
}

float Settings::getStoredValue (int type) const
{
    switch (type)
    {
        // Returns the stored positions rather than derived values. For the time types these are
        // already quantised by quantiseTime, so a save writes the stepped position.
        case referenceType: return (float) referenceSetting.load (relaxed);
        case integrationType: return (float) integrationSetting.load (relaxed);
        case holdTimeType: return (float) holdTimeSetting.load (relaxed);
        case returnTimeType: return (float) returnTimeSetting.load (relaxed);
        case overCountType: return overCountSetting.load (relaxed);
        case overReferenceType: return overReferenceSetting.load (relaxed);
        case midAttenType: return (float) midAttenSetting.load (relaxed);
        default: return 0.0f;
    }
}

void Settings::load (double fs)
{
    // The setter closes over fs, so every value loaded gets coefficients for that rate.
    key.load ([this, fs] (int type, float value) { set (type, value, fs); },
              [this] (int type) { return getStoredValue (type); });
}

void Settings::applyStored (const std::vector<std::pair<int, float>>& values, double fs)
{
    // Values are applied in the order given; a type that appears twice ends with its last value.
    for (auto& [type, value] : values)
        set (type, value, fs);
}

bool Settings::save()
{
    return key.save ([this] (int type) { return getStoredValue (type); });
}

void Settings::clear()
{
    for (auto* a : { &referenceSetting, &integrationSetting, &holdTimeSetting, &returnTimeSetting, &midAttenSetting,
                     &refGain, &invRefGain, &integrationMs, &attackCoef, &holdTimeMs, &holdSamples, &returnTimeMs,
                     &releaseCoef, &overCountLimit, &overReference })
        a->store (0.0, relaxed);
    overCountSetting.store (0.0f, relaxed);
    overReferenceSetting.store (0.0f, relaxed);
    // A default (sequentially consistent) store, unlike the relaxed stores above.
    settingsLoaded.store (false);
}

} // namespace peak
