/*
 * Turns a type code, a corner frequency, a quality and a shelf or peak gain into the coefficients
 * that BiquadFilter's step functions run. The constructor and each setter store their value and
 * then call designBiquad. designBiquad rebuilds every coefficient from scratch, so fields can
 * change in any order as long as it runs afterwards. The second-order types get cookbook-style
 * coefficients divided through by a0, with the quality reduced near Nyquist. The one-pole types
 * get only a0, their feedback factor.
 */
#include "BiquadFilter.h"

#include <cmath>

BiquadFilter::BiquadFilter (double rate, int typeCode, double freq, double quality, double gain)
    : sampleRate (rate), type (typeCode), frequency (freq), q (quality), gainDb (gain)
{
    // Designs at once, so a new filter has its coefficients before its first step.
    designBiquad();
}

void BiquadFilter::setBiquadSampleRate (double rate)
{
    sampleRate = rate;

    // Outside the usual range of rates the limit is taken from 44.1 kHz, so a very high rate
    // still keeps corner frequencies within the audio band.
    const double limitBase = (rate >= 20000.0 && rate <= 200000.0) ? rate : 44100.0;

    // At a rate of 48000 the cap is 23952 Hz. At 384000 the base falls back to 44100 and the cap
    // is 22005.9 Hz. The stored frequency is lowered for good, not just for this design.
    if (frequency > 0.499 * limitBase)
        frequency = 0.499 * limitBase;

    designBiquad();
}

void BiquadFilter::setBiquadQ (double newQ)
{
    q = newQ;
    designBiquad();
}

void BiquadFilter::setBiquadFrequency (double newFrequency)
{
    frequency = newFrequency;
    // No cap here: designBiquad limits the frequency to 0.499 of the current rate.
    designBiquad();
}

void BiquadFilter::designBiquad()
{
    // Every design starts from unity coefficients, so pass-through, the one-pole types and unknown
    // codes keep 1.0 wherever they set nothing. The one-pole high-pass step relies on a1 staying
    // 1.
    a0 = a1 = a2 = b0 = b1 = b2 = 1.0;

    // This cap is against the rate itself, even where setBiquadSampleRate capped against the 44.1
    // kHz base.
    if (frequency > 0.499 * sampleRate)
        frequency = 0.499 * sampleRate;

    if (type == passThrough)
        return;

    if (type == onePoleHighPass || type == onePoleLowPass)
    {
        // Feedback factor of the one-pole step. At 1 kHz and 44.1 kHz, 0.005 to the power 0.02268
        // gives about 0.887. Higher corners give smaller factors, that is, shorter memory.
        a0 = std::pow (0.005, frequency / sampleRate);
        return;
    }

    const double w0 = frequency * 6.283185307179586 / sampleRate;
    const double cs = std::cos (w0);
    const double sn = std::sin (w0);
    const bool usesGain = (type == lowShelf || type == peaking || type == highShelf);
    // A is the amplitude root of the gain: 6 dB gives 10^0.15, about 1.413. Types without gain get
    // 0, which their formulas never read.
    const double A = usesGain ? std::pow (10.0, gainDb / 40.0) : 0.0;

    // Near the Nyquist frequency the cookbook designs lose their resonance; the quality factor
    // is pulled down as the corner approaches half the rate, by a curve chosen per type.
    const auto correctedQ = [this] (double exponent, double divisor)
    {
        // The factor is 1 - (f / (divisor x rate))^exponent. A divisor just above 0.5 keeps it
        // positive at the 0.499 cap, and a higher exponent leaves Q untouched further up the band.
        return q * (1.0 - std::pow (frequency / (sampleRate * divisor), exponent));
    };

    switch (type)
    {
        case highPass:
        {
            const double alpha = sn / (2.0 * correctedQ (6.0, 0.5001));
            // a0 is computed first and kept undivided, because every other coefficient is divided
            // by it. The step recursion then treats the leading denominator as 1.
            a0 = 1.0 + alpha;
            a1 = -2.0 * cs / a0;
            a2 = (1.0 - alpha) / a0;
            b0 = (1.0 + cs) * 0.5 / a0;
            b1 = -(1.0 + cs) / a0;
            b2 = b0;
            break;
        }
        case lowShelf:
        {
            const double qc = correctedQ (3.5, 0.5001);
            const double B = std::sqrt (A) * sn / qc;
            a0 = (A + 1.0) + (A - 1.0) * cs + B;
            a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cs) / a0;
            a2 = ((A + 1.0) + (A - 1.0) * cs - B) / a0;
            b0 = A * ((A + 1.0) - (A - 1.0) * cs + B) / a0;
            b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cs) / a0;
            b2 = A * ((A + 1.0) - (A - 1.0) * cs - B) / a0;
            break;
        }
        case peaking:
        {
            const double alpha = sn / (2.0 * correctedQ (2.8, 0.5001));
            a0 = 1.0 + alpha / A;
            a1 = -2.0 * cs / a0;
            a2 = (1.0 - alpha / A) / a0;
            b0 = (1.0 + alpha * A) / a0;
            b1 = a1;
            b2 = (1.0 - alpha * A) / a0;
            break;
        }
        case bandPass:
        {
            const double alpha = sn / (2.0 * correctedQ (2.8, 0.5001));
            a0 = 1.0 + alpha;
            a1 = -2.0 * cs / a0;
            a2 = (1.0 - alpha) / a0;
            b0 = alpha / a0;
            b1 = 0.0;
            b2 = -alpha / a0;
            break;
        }
        case notch:
        {
            const double alpha = sn / (2.0 * correctedQ (2.8, 0.5001));
            a0 = 1.0 + alpha;
            a1 = -2.0 * cs / a0;
            a2 = (1.0 - alpha) / a0;
            b0 = 1.0 / a0;
            b1 = a1;
            b2 = b0;
            break;
        }
        case highShelf:
        {
            const double qc = correctedQ (4.0, 0.5001);
            const double B = std::sqrt (A) * sn / qc;
            a0 = (A + 1.0) - (A - 1.0) * cs + B;
            a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cs) / a0;
            a2 = ((A + 1.0) - (A - 1.0) * cs - B) / a0;
            b0 = A * ((A + 1.0) + (A - 1.0) * cs + B) / a0;
            b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cs) / a0;
            b2 = A * ((A + 1.0) + (A - 1.0) * cs - B) / a0;
            break;
        }
        case lowPass:
        {
            // The needle filters restart their offset at a known sign after every retune.
            denormalOffset = 1.0e-12;
            // At the cap of 0.499 x rate the ratio is 0.99798 and its eighth power 0.984, so Q
            // drops to about 1.6 % of q. At 1 kHz of 44.1 kHz the power is near 2e-11 and Q is
            // unchanged.
            const double alpha = sn / (2.0 * correctedQ (8.0, 0.50001));
            a0 = 1.0 + alpha;
            a1 = -2.0 * cs / a0;
            a2 = (1.0 - alpha) / a0;
            b0 = (1.0 - cs) * 0.5 / a0;
            b1 = (1.0 - cs) / a0;
            b2 = b0;
            break;
        }
        case allPass:
        {
            // The all-pass uses q as given, without the Nyquist correction.
            const double alpha = sn / (2.0 * q);
            a0 = 1.0 + alpha;
            a1 = -2.0 * cs / a0;
            a2 = (1.0 - alpha) / a0;
            // The numerator is the denominator reversed (a2, a1, 1), which keeps the magnitude at
            // unity for every frequency.
            b0 = a2;
            b1 = a1;
            b2 = a0 / a0;
            break;
        }
        // Unknown type codes keep the unity coefficients set at the top.
        default:
            break;
    }
}
