#pragma once

#include "BiquadFilter.h"
#include "VuBallistics.h"
#include "VuMeterSettings.h"

#include <atomic>
#include <cmath>
#include <initializer_list>
#include <limits>

// What a VU processor derives from the family's settings at its own rate, and when: the needle
// filters' tuning, the hold length and the hold decay belong to the audio thread. At the start of
// every block it compares the present settings and rate with those it last applied and derives
// them afresh where they differ, so a filter is never redesigned while it is stepped, and every
// instance meters with the settings the user sees, whether or not a host prepares it again.
namespace vu
{
// Tunes one needle's two filters (Q first, then frequency; each redesigns its filter). Their
// memories stay, so a needle in motion goes on smoothly.
inline void tune (BiquadFilter& rise, BiquadFilter& fall, const NeedleTuning& t) noexcept
{
    rise.setBiquadQ (t.riseQ);
    rise.setBiquadFrequency (t.riseFrequency);
    fall.setBiquadQ (t.fallQ);
    fall.setBiquadFrequency (t.fallFrequency);
}

// The values one block meters with, each read once as a whole value from the settings.
inline BlockSettings blockSettingsFor (const Settings& s, float holdSamples, double holdDecay) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    const double invRefGain = s.invRefGain.load (relaxed);
    return { invRefGain,
             driveFactorFor ((double) s.meterType.load (relaxed)),
             overThresholdFor (s.overReference.load (relaxed), invRefGain),
             s.overCountLimit.load (relaxed),
             holdSamples,
             holdDecay };
}

// A processor's record of what it last applied. requestRetune may be called from any thread;
// apply runs on the audio thread, or with the processor's callback lock held.
class AppliedSettings
{
public:
    // One needle's two filters.
    struct NeedlePair
    {
        BiquadFilter* rise;
        BiquadFilter* fall;
    };

    // Asks for the needle filters to be tuned anew at the next apply.
    void requestRetune() noexcept { retuneRequested.store (true, std::memory_order_relaxed); }

    // Applies the present settings at the given rate where they differ from the applied ones (or
    // everything when force is set): each (rise, fall) pair gets the present tuning, and the hold
    // length and decay are derived again (the decay stored in the processor's own precision).
    template <typename Decay>
    void apply (const Settings& s, double rate, bool force, std::initializer_list<NeedlePair> needles,
                float& holdSamples, Decay& holdDecay) noexcept
    {
        constexpr auto relaxed = std::memory_order_relaxed;
        const double integrationMs = s.integrationMs.load (relaxed);
        const double holdTimeMs = s.holdTimeMs.load (relaxed);
        const bool rateChanged = rate != appliedRate;
        appliedRate = rate;

        // Values a set that was never loaded would give (0 ms) never reach the designs.
        if (! (integrationMs > 0.0 && std::isfinite (integrationMs)))
            return;

        // The tuning follows from the meter type and the integration time alone: while neither
        // has changed it need not be worked out again. (A retune redesigns the filters, which
        // restarts their offsets, so it happens only when the tuning really differs.)
        const double meterType = (double) s.meterType.load (relaxed);
        const bool requested = retuneRequested.load (relaxed) && retuneRequested.exchange (false, relaxed);
        if (requested || force || rateChanged || meterType != appliedMeterType || integrationMs != appliedTuningMs)
        {
            const auto tuning = needleTuningFor (meterType, integrationMs);
            if (requested || force || rateChanged || tuning != appliedTuning)
            {
                for (const auto& needle : needles)
                    tune (*needle.rise, *needle.fall, tuning);
                appliedTuning = tuning;
            }
            appliedMeterType = meterType;
            appliedTuningMs = integrationMs;
        }

        if (force || rateChanged || holdTimeMs != appliedHoldTimeMs || integrationMs != appliedIntegrationMs)
        {
            holdSamples = holdSamplesFor (holdTimeMs, rate);
            holdDecay = (Decay) holdDecayFor (integrationMs, rate);
            appliedHoldTimeMs = holdTimeMs;
            appliedIntegrationMs = integrationMs;
        }
    }

private:
    std::atomic<bool> retuneRequested { false };
    NeedleTuning appliedTuning {};
    double appliedMeterType = std::numeric_limits<double>::quiet_NaN(), appliedTuningMs = 0.0; // what appliedTuning follows from
    double appliedRate = 0.0, appliedHoldTimeMs = -1.0, appliedIntegrationMs = -1.0;
};
} // namespace vu
