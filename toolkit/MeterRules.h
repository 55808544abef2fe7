#pragma once

// Rules that the meters of both families follow alike: the high-pass every metered input goes
// through, the M gain of mid/side metering and the over thresholds. Each family applies them in
// its own precision (see the types below), which is why they are written for either.

#include "BiquadFilter.h"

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
} // namespace qiv
