/*
 * Holds the VU family's settings as relaxed atomics and turns them into what the meters use.
 * Settings::set stores one setting and recomputes its derived values at once, and load and
 * applyStored route every stored value through set in entry order. save and getText read back the
 * stored settings and derived values. The free functions map settings to needle tuning,
 * integration time, hold time, hold length and hold decay.
 */
#include "VuMeterSettings.h"

#include "MeterRules.h"

#include <algorithm>
#include <cmath>

namespace vu
{
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

// Rounding half up of a value that is never negative.
double roundHalfUp (double v) { return std::trunc (v + 0.5); }
} // namespace

const char* const keyPath = "HKEY_CURRENT_USER\\Software\\Qiv-zindrel\\QIVTESSIL";

std::vector<qiv::SettingEntry> settingEntries()
{
    // A missing meter type reads as type B, a damaged one as type A.
    return {
        { integrationType, "vuIntegration", "0.5", 0.5f },
        { referenceType, "vuReference", "0.5", 0.5f },
        { meterTypeType, "vuType", "0.5", 0.0f },
        { backlightType, "vuBacklit", "0.5", 0.5f },
        { midAttenType, "vuM", "0.5", 0.5f },
        { holdTimeType, "vuHold", "0.5", 0.5f },
        { overCountType, "vuOver", "0.222", 0.222f },
        { overReferenceType, "vuOverRef", "1.0", 1.0f },
    };
}

// Each frequency is a constant divided by the integration time in ms, so doubling the time halves
// all of them. AppliedSettings::apply only calls this with a finite time above 0.
NeedleTuning needleTuningFor (double meterType, double integrationMs) noexcept
{
    const double t = integrationMs;
    if (isTypeB (meterType))
        return { 0.5, 804.0 / t, 0.8972, 469.0 / t };
    return { 0.57, 857.6 / t, 0.68, 536.0 / t };
}

double integrationMsFor (double setting) noexcept
{
    const double n = roundHalfUp (200.0 * setting);
    return std::pow (32.0, n / 200.0) * 53.0330086 * 1.167;
}

// A detented position p gives 100 · 100^(p/20) ms, so p = 0 gives 100 ms and p = 20 gives 10000
// ms. The float casts keep the position and exponent in single precision.
double holdTimeMsFor (float holdTimeSetting) noexcept
{
    const auto position = (float) ((double) holdTimeSetting * 20.0);
    const auto detented = qiv::applyDetent (position, qiv::timeDetentTable);
    const auto exponent = (float) ((double) detented * 0.05);
    return 100.0 * std::pow (100.0, (double) exponent);
}

float holdSamplesFor (double holdTimeMs, double fs) noexcept
{
    // For example, 1000 ms at 48000 Hz gives 48000.0 samples.
    return (float) (holdTimeMs * 0.001 * fs);
}

double holdDecayFor (double integrationMs, double fs) noexcept
{
    // After that many samples the factor (1 − decay)^samples reaches 0.0625. With 350.1 ms at
    // 48000 Hz that is about 16805 samples. Below 22050 Hz the 22050 Hz value is used, so the hold
    // then takes longer than one integration time to reach 1/16.
    const double c = std::clamp (fs, 22050.0, 192000.0);
    return 1.0 - std::pow (0.0625, 1.0 / (integrationMs * c * 0.001));
}

float quantiseHoldTime (float v, HoldStepProduct product) noexcept
{
    // For example, v = 0.51 gives 40.8 steps, rounded to 41, stored as 0.5125.
    const double steps = product == HoldStepProduct::singlePrecision ? (double) (80.0f * v) : 80.0 * (double) v;
    return (float) (roundHalfUp (steps) * 0.0125);
}

Settings::Settings (std::vector<qiv::SettingEntry> entries, HoldStepProduct holdStepProduct)
    : key (keyPath, std::move (entries)), holdStep (holdStepProduct)
{
}

void Settings::set (int type, float value)
{
    const double v = value;

    switch (type)
    {
        case meterTypeType:
            meterType.store (value, relaxed);
            break;
        case midAttenType:
            midAttenSetting.store (value, relaxed);
            break;
        case referenceType:
        {
            referenceSetting.store (v, relaxed);
            // blockSettingsFor reads only invRefGain and getText only refGain, so both are kept
            // from the same setting.
            const double gain = qiv::referenceGainFor (v);
            refGain.store (gain, relaxed);
            invRefGain.store (1.0 / gain, relaxed);
            break;
        }
        case integrationType:
            integrationSetting.store (v, relaxed);
            integrationMs.store (integrationMsFor (v), relaxed);
            break;
        case backlightType:
            backlightSetting.store (v, relaxed);
            break;
        case holdTimeType:
        {
            // The quantised value, not the raw one, becomes the stored setting, so getStoredValue
            // and save hand back the knob step.
            const auto quantised = quantiseHoldTime (value, holdStep);
            holdTimeSetting.store (quantised, relaxed);
            holdTimeMs.store (holdTimeMsFor (quantised), relaxed);
            break;
        }
        case overCountType:
            overCountSetting.store (value, relaxed);
            overCountLimit.store (qiv::overCountLimitFor (v), relaxed);
            break;
        case overReferenceType:
            overReferenceSetting.store (value, relaxed);
            overReference.store (qiv::overReferenceStepFor (v), relaxed);
            break;
        default:
            break;
    }
}

NeedleTuning Settings::needleTuning() const noexcept
{
    return needleTuningFor ((double) meterType.load (relaxed), integrationMs.load (relaxed));
}

juce::String Settings::getText (int type) const
{
    switch (type)
    {
        case referenceType:
        {
            const double gain = refGain.load (relaxed);
            // A gain of 0 or below, or anything under −100 dB, shows as -100.0dBFS.
            const double dB = gain > 0.0 ? std::max (20.0 * std::log10 (gain), -100.0) : -100.0;
            return qiv::formatFixed (dB, 1) + "dBFS";
        }
        case integrationType:
            // The shown time is the integration time scaled by 0.85689802913 and rounded half up,
            // so 350.1 ms shows as 300ms.
            return juce::String ((long long) std::trunc (integrationMs.load (relaxed) * 0.85689802913 + 0.5)) + "ms";
        case holdTimeType:
            // The factor is the float 0.001f widened to double, so 1000 ms shows as 1.00s.
            return qiv::formatFixed (holdTimeMs.load (relaxed) * (double) 0.001f, 2) + "s";
        default:
            return {};
    }
}

float Settings::getStoredValue (int type) const
{
    switch (type)
    {
        case meterTypeType: return meterType.load (relaxed);
        case midAttenType: return midAttenSetting.load (relaxed);
        case referenceType: return (float) referenceSetting.load (relaxed);
        case integrationType: return (float) integrationSetting.load (relaxed);
        case backlightType: return (float) backlightSetting.load (relaxed);
        case holdTimeType: return holdTimeSetting.load (relaxed);
        case overCountType: return overCountSetting.load (relaxed);
        case overReferenceType: return overReferenceSetting.load (relaxed);
        default: return 0.0f;
    }
}

void Settings::load()
{
    // Every loaded value goes through set, so derived values follow exactly as they do from a
    // single change.
    key.load ([this] (int type, float value) { set (type, value); }, [this] (int type) { return getStoredValue (type); });
}

void Settings::applyStored (const std::vector<std::pair<int, float>>& values)
{
    for (const auto& [type, value] : values)
        set (type, value);
}

bool Settings::save()
{
    return key.save ([this] (int type) { return getStoredValue (type); });
}

void Settings::clear()
{
    for (auto* a : { &meterType, &midAttenSetting, &holdTimeSetting, &overCountSetting, &overReferenceSetting })
        a->store (0.0f, relaxed);
    // Zeroing integrationMs makes AppliedSettings::apply return before tuning anything until a
    // load sets a real time.
    for (auto* a : { &referenceSetting, &integrationSetting, &backlightSetting, &refGain, &invRefGain, &integrationMs,
                     &holdTimeMs, &overCountLimit, &overReference })
        a->store (0.0, relaxed);
    settingsLoaded.store (false);
}
} // namespace vu
