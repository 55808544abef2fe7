#pragma once

// Rules that the meters of both families follow alike: the high-pass every metered input goes
// through, the M gain of mid/side metering, the over reference's step and thresholds, and the
// over LED's count. Each family applies them in its own precision (see the types below), which
// is why they are written for either.

#include "BiquadFilter.h"

#include <cmath>
#include <memory>

namespace qiv
{
// The 4 Hz high-pass ahead of the metering of each input (designed at 44.1 kHz until the
// processor is given its rate).
inline std::unique_ptr<BiquadFilter> makeInputHighPass()
{
    return std::make_unique<BiquadFilter> (44100.0, BiquadFilter::highPass, 4.0, 0.5, 0.0);
}

// The M gain of mid/side metering by the M attenuation setting: M6 (-6 dB), M3 (-3 dB) or M0.
// In the precision of the family's setting: the peak family's is a double, the VU family's a
// float; the gains are single-precision values either way, the thresholds are each type's own
// 0.6 and 0.3.
template <typename Real>
inline Real midGainFor (Real midAttenSetting) noexcept
{
    return midAttenSetting >= Real (0.6) ? Real (0.5f) : midAttenSetting >= Real (0.3) ? Real (0.708f) : Real (1);
}

// The over threshold on the rectified, scaled sample by the over reference setting: the family's
// fixed threshold (8 dB above its reference, each family with its own constant), or -3, -1 or
// 0 dB relative to full scale (invRefGain on the scaled sample).
inline double overThresholdFor (double overReference, double invRefGain, double fixedThreshold) noexcept
{
    return overReference < 0.25  ? fixedThreshold
           : overReference < 0.5  ? 0.7071 * invRefGain
           : overReference < 0.75 ? 0.8912509381337456 * invRefGain
                                  : invRefGain;
}

// The over reference setting as the step it selects: the nearest of 0, 1/3, 2/3 and 1 (halves
// up), which overThresholdFor reads. The same step as the OVER REF knob shows (see ControlSteps).
inline double overReferenceStepFor (double overReferenceSetting) noexcept
{
    return std::trunc (overReferenceSetting * 3.0 + 0.5) / 3.0;
}

// How many samples in a row over the threshold light the over LED: 9 x the over count setting,
// rounded half up, plus 1 (1 to 10 for a setting of 0..1).
inline double overCountLimitFor (double overCountSetting) noexcept
{
    return std::trunc (overCountSetting * 9.0 + 0.5) + 1.0;
}
} // namespace qiv
