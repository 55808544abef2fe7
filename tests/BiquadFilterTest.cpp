/*
 * Checks BiquadFilter's designs, processing steps and housekeeping against expectations written
 * out by hand, reading its public coefficient, state and offset fields directly. The cookbook
 * helper works out each type's expected coefficients again from the sample rate, frequency, Q and
 * gain. The remaining tests fix the alternating denormal offset, the one-pole recursions, how the
 * frequency is limited when the sample rate changes, and what a reset keeps.
 */
#include "BiquadFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// A direct transcription of the cookbook forms, to check each design's coefficients.
struct Expected
{
    // a0 holds the denominator before normalising, while the other five are already divided by it.
    // This matches the layout of the filter's fields.
    double a0, a1, a2, b0, b1, b2;
};

// Type numbers 1 to 10 select a design, and any other number, 0 included, expects every field to
// be 1.
Expected cookbook (int type, double fs, double f, double q, double gainDb)
{
    // 6.283185307179586 is 2 pi, so w0 is the angular frequency in radians per sample.
    const double w0 = f * 6.283185307179586 / fs, cs = std::cos (w0), sn = std::sin (w0);
    // A is the amplitude from the gain in dB over 40; for 6 dB it is about 1.413.
    const double A = std::pow (10.0, gainDb / 40.0);
    // qc lowers Q as f nears d times fs: q (1 - (f / (fs d))^e). At 1000 Hz and 8 kHz with e = 6,
    // the ratio is about 0.25 and its sixth power 1/4096, so Q 0.7 becomes about 0.69983.
    auto qc = [&] (double e, double d) { return q * (1.0 - std::pow (f / (fs * d), e)); };
    switch (type)
    {
        // Case 1 has the high-pass numerator, (1 + cos) / 2 and -(1 + cos).
        case 1: { const double al = sn / (2 * qc (6, 0.5001)), a0 = 1 + al;
                  return { a0, -2 * cs / a0, (1 - al) / a0, (1 + cs) * 0.5 / a0, -(1 + cs) / a0, (1 + cs) * 0.5 / a0 }; }
        // Cases 3 and 7 are the shelf forms. Here B stands for 2 sqrt(A) alpha, with the corrected
        // Q inside it.
        case 3: { const double B = std::sqrt (A) * sn / qc (3.5, 0.5001), a0 = (A + 1) + (A - 1) * cs + B;
                  return { a0, -2 * ((A - 1) + (A + 1) * cs) / a0, ((A + 1) + (A - 1) * cs - B) / a0,
                           A * ((A + 1) - (A - 1) * cs + B) / a0, 2 * A * ((A - 1) - (A + 1) * cs) / a0,
                           A * ((A + 1) - (A - 1) * cs - B) / a0 }; }
        // Case 4 is the peaking form: alpha / A in the denominator and alpha A in the numerator.
        case 4: { const double al = sn / (2 * qc (2.8, 0.5001)), a0 = 1 + al / A;
                  return { a0, -2 * cs / a0, (1 - al / A) / a0, (1 + al * A) / a0, -2 * cs / a0, (1 - al * A) / a0 }; }
        case 5: { const double al = sn / (2 * qc (2.8, 0.5001)), a0 = 1 + al;
                  // Case 5 is the band-pass with a zero in the middle of its numerator.
                  return { a0, -2 * cs / a0, (1 - al) / a0, al / a0, 0.0, -al / a0 }; }
        case 6: { const double al = sn / (2 * qc (2.8, 0.5001)), a0 = 1 + al;
                  return { a0, -2 * cs / a0, (1 - al) / a0, 1 / a0, -2 * cs / a0, 1 / a0 }; }
        case 7: { const double B = std::sqrt (A) * sn / qc (4, 0.5001), a0 = (A + 1) - (A - 1) * cs + B;
                  return { a0, 2 * ((A - 1) - (A + 1) * cs) / a0, ((A + 1) - (A - 1) * cs - B) / a0,
                           A * ((A + 1) + (A - 1) * cs + B) / a0, -2 * A * ((A - 1) + (A + 1) * cs) / a0,
                           A * ((A + 1) + (A - 1) * cs - B) / a0 }; }
        // Case 8 has the low-pass numerator and a d of 0.50001 with exponent 8, unlike the other
        // designs.
        case 8: { const double al = sn / (2 * qc (8, 0.50001)), a0 = 1 + al;
                  return { a0, -2 * cs / a0, (1 - al) / a0, (1 - cs) * 0.5 / a0, (1 - cs) / a0, (1 - cs) * 0.5 / a0 }; }
        // The all-pass uses Q as given, without the correction, and its b2 normalises to exactly
        // 1.
        case 10: { const double al = sn / (2 * q), a0 = 1 + al;
                   return { a0, -2 * cs / a0, (1 - al) / a0, (1 - al) / a0, -2 * cs / a0, 1.0 }; }
        case 2:
        // For the one-pole types only a0 is designed, as 0.005^(f/fs), and the other five must
        // stay at 1. At 1000 Hz and 44.1 kHz a0 is about 0.887.
        case 9: return { std::pow (0.005, f / fs), 1, 1, 1, 1, 1 };
        default: return { 1, 1, 1, 1, 1, 1 };
    }
}
} // namespace

TEST (BiquadFilter, EveryTypeDesignsItsCookbookCoefficients)
{
    // EXPECT_DOUBLE_EQ allows only a few units in the last place, so the filter must evaluate in
    // nearly the same order as cookbook.
    for (int type = 0; type <= 10; ++type)
    {
        for (double fs : { 8000.0, 44100.0, 96000.0 })
        {
            SCOPED_TRACE ("type " + std::to_string (type) + " at " + std::to_string (fs));
            BiquadFilter f (fs, type, 1000.0, 0.7, 6.0);
            const auto e = cookbook (type, fs, 1000.0, 0.7, 6.0);
            EXPECT_DOUBLE_EQ (f.a0, e.a0);
            EXPECT_DOUBLE_EQ (f.a1, e.a1);
            EXPECT_DOUBLE_EQ (f.a2, e.a2);
            EXPECT_DOUBLE_EQ (f.b0, e.b0);
            EXPECT_DOUBLE_EQ (f.b1, e.b1);
            EXPECT_DOUBLE_EQ (f.b2, e.b2);
        }
    }
}

TEST (BiquadFilter, AllPassUsesUncorrectedQUnlikeBandPass)
{
    // At 10 kHz and 44.1 kHz, f / (fs d) is about 0.45, large enough that the band-pass Q
    // correction changes a0.
    BiquadFilter allPass (44100.0, BiquadFilter::allPass, 10000.0, 0.7, 0.0);
    BiquadFilter bandPass (44100.0, BiquadFilter::bandPass, 10000.0, 0.7, 0.0);
    EXPECT_NE (allPass.a0, bandPass.a0);
    const double sn = std::sin (10000.0 * 6.283185307179586 / 44100.0);
    // 1 + sin (w0) / (2 times 0.7) is a0 with Q taken as given.
    EXPECT_DOUBLE_EQ (allPass.a0, 1.0 + sn / 1.4);
}

TEST (BiquadFilter, PassThroughReturnsInputBitForBit)
{
    BiquadFilter f (44100.0, BiquadFilter::passThrough, 1000.0, 0.7, 0.0);
    // memcmp compares bits, because NaN never equals itself and because even a 1e-14 offset on
    // 1e-300 would show.
    for (double x : { 0.0, 1.0e-300, -0.3, 12345.678, std::nan ("") })
    {
        const double y = f.processBiquadStep (x);
        EXPECT_TRUE (std::memcmp (&x, &y, sizeof (double)) == 0);
    }

    // The second-order-only step leaves even the offset alone on a pass-through filter.
    const double before = f.denormalOffset;
    EXPECT_EQ (f.processBiquadOnlyStep (0.25), 0.25);
    EXPECT_EQ (f.denormalOffset, before);
}

// These are the types that step an offset of 1e-14. Types 0, 2, 8 and 9 are left out.
TEST (BiquadFilter, OffsetAlternatesFromFirstSample)
{
    // With b0 = 1 and every other coefficient 0, the output is exactly the offset input.
    for (int type : { 1, 3, 4, 5, 6, 7, 10 })
    {
        BiquadFilter f (44100.0, type, 1000.0, 0.7, 3.0);
        f.a1 = f.a2 = f.b1 = f.b2 = 0.0;
        f.b0 = 1.0;
        // The first step already gives -1e-14, and the sign flips on every sample after that.
        EXPECT_EQ (f.processBiquadStep (0.0), -1.0e-14) << "type " << type;
        EXPECT_EQ (f.processBiquadStep (0.0), 1.0e-14);
        EXPECT_EQ (f.processBiquadStep (0.0), -1.0e-14);
    }

    // Low-pass designs restart the offset at +1e-12, so the first sample after each gets -1e-12.
    BiquadFilter lp (44100.0, BiquadFilter::lowPass, 1.5, 0.53, 0.0);
    // The offset flips before it is added, so a stored +1e-12 gives -1e-12 on the first sample.
    EXPECT_EQ (lp.denormalOffset, 1.0e-12);
    lp.processBiquadStep (0.0);
    EXPECT_EQ (lp.denormalOffset, -1.0e-12);
    // Changing Q redesigns the filter and restarts the offset at +1e-12.
    lp.setBiquadQ (0.6);
    EXPECT_EQ (lp.denormalOffset, 1.0e-12);
    lp.a1 = lp.a2 = lp.b1 = lp.b2 = 0.0;
    lp.b0 = 1.0;
    EXPECT_EQ (lp.processBiquadOnlyStep (0.0), -1.0e-12);
    EXPECT_EQ (lp.processBiquadOnlyStep (0.0), 1.0e-12);
}

TEST (BiquadFilter, SilentInputGivesTinyNonZeroOutput)
{
    for (int type : { 1, 8 })
    {
        BiquadFilter f (44100.0, type, 4.0, 0.5, 0.0);
        double last = 0.0;
        // At 4 Hz the poles sit close to 1. After 1000 silent samples the state still carries the
        // offset, small but never exactly zero.
        for (int i = 0; i < 1000; ++i)
            last = f.processBiquadStep (0.0);
        EXPECT_NE (last, 0.0);
        EXPECT_LT (std::abs (last), 1.0e-9);
    }
}

TEST (BiquadFilter, OnePoleSectionsFollowTheirRecursions)
{
    BiquadFilter hp (44100.0, BiquadFilter::onePoleHighPass, 100.0, 0.5, 0.0);
    // At 100 Hz and 44.1 kHz, c is the pole coefficient that both one-pole types design.
    const double c = std::pow (0.005, 100.0 / 44100.0);
    EXPECT_DOUBLE_EQ (hp.a0, c);
    const double x1 = 1.0 - 1.0e-14;
    // The first input gets the offset -1e-14, and with no history the output equals that input.
    EXPECT_DOUBLE_EQ (hp.processBiquadStep (1.0), x1);
    // The high-pass is y = x - x1 + c y1, with offset inputs: the second sample's input is 1 +
    // 1e-14.
    EXPECT_DOUBLE_EQ (hp.processBiquadStep (1.0), (1.0 + 1.0e-14) - x1 + c * x1);

    BiquadFilter lp (44100.0, BiquadFilter::onePoleLowPass, 100.0, 0.5, 0.0);
    // The low-pass is y = c (y1 - x) + x with y1 = 0, which is (1 - c) times the offset input.
    const double y1 = c * (0.0 - (1.0 - 1.0e-14)) + (1.0 - 1.0e-14);
    EXPECT_DOUBLE_EQ (lp.processBiquadStep (1.0), y1);
    // The one-pole low-pass keeps no input history, so x1 stays zero.
    EXPECT_EQ (lp.x1, 0.0);
}

TEST (BiquadFilter, FrequencyLimits)
{
    struct Case
    {
        double designRate, frequency, newRate, expectedFrequency;
    };
    // 0.499 times 44100 is 22005.9 Hz, and 0.499 times 8000 is 3992 Hz. A 4 Hz design is never
    // limited.
    const Case cases[] = {
        { 44100.0, 30000.0, 96000.0, 0.499 * 44100.0 },  // lowered at design, stays lowered
        { 44100.0, 30000.0, 384000.0, 0.499 * 44100.0 }, // above 200 kHz the limit comes from 44.1 kHz
        { 384000.0, 30000.0, 384000.0, 0.499 * 44100.0 },
        { 44100.0, 4.0, 384000.0, 4.0 },
        { 44100.0, 4.0, 8000.0, 4.0 },
        { 44100.0, 5000.0, 8000.0, 0.499 * 8000.0 },     // below 20 kHz the design's own limit applies
    };
    for (auto& c : cases)
    {
        BiquadFilter f (c.designRate, BiquadFilter::highPass, c.frequency, 0.5, 0.0);
        f.setBiquadSampleRate (c.newRate);
        EXPECT_DOUBLE_EQ (f.frequency, c.expectedFrequency) << c.frequency << " Hz to " << c.newRate;
        // The sample rate itself is always stored as asked, whatever happens to the frequency.
        EXPECT_EQ (f.sampleRate, c.newRate);
    }

    // The 4 Hz high-pass redesigned at 8 kHz equals one constructed there.
    BiquadFilter moved (44100.0, 1, 4.0, 0.5, 0.0), fresh (8000.0, 1, 4.0, 0.5, 0.0);
    moved.setBiquadSampleRate (8000.0);
    // Exact equality: redesigning at a new rate must give the same coefficients as constructing at
    // that rate.
    EXPECT_EQ (moved.b0, fresh.b0);
    EXPECT_EQ (moved.a1, fresh.a1);
}

TEST (BiquadFilter, ResetClearsStateOnly)
{
    BiquadFilter f (44100.0, BiquadFilter::highPass, 4.0, 0.5, 0.0);
    for (int i = 0; i < 11; ++i)
        f.processBiquadStep (0.5);
    const BiquadFilter before = f;
    f.resetBiquad();
    EXPECT_EQ (f.x1, 0.0);
    EXPECT_EQ (f.x2, 0.0);
    EXPECT_EQ (f.y0, 0.0);
    EXPECT_EQ (f.y1, 0.0);
    EXPECT_EQ (f.y2, 0.0);
    EXPECT_EQ (f.denormalOffset, before.denormalOffset);
    EXPECT_EQ (f.b0, before.b0);
    EXPECT_EQ (f.a2, before.a2);
}

TEST (BiquadFilter, HighPassRemovesDcAndPassesAudio)
{
    BiquadFilter f (48000.0, BiquadFilter::highPass, 4.0, 0.5, 0.0);
    double y = 0.0;
    // Four seconds of DC at 48 kHz through the 4 Hz high-pass must leave less than 1e-3.
    for (int i = 0; i < 48000 * 4; ++i)
        y = f.processBiquadStep (1.0);
    EXPECT_LT (std::abs (y), 1.0e-3);

    f.resetBiquad();
    double peak = 0.0;
    for (int i = 0; i < 96000; ++i)
    {
        const double y1k = f.processBiquadStep (std::sin (i * 2.0 * M_PI * 1000.0 / 48000.0));
        // Only the second second counts, so the start-up transient after the reset cannot raise
        // the peak.
        if (i >= 48000)
            peak = std::max (peak, std::abs (y1k));
    }
    // At 1 kHz the gain must be unity to within 1e-3.
    EXPECT_NEAR (peak, 1.0, 1.0e-3);
}
