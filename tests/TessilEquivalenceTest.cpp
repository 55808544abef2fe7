// Qiv Tessil's processor against a plain per-sample model of its metering rules, written out
// sample by sample with separate filter objects, compared bit for bit after every block.

#include "ModelTestSupport.h"
#include "TessilProcessor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using tessil::settings;

namespace
{
constexpr double fs = 48000.0;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

struct ModelChannel
{
    // Each channel's filters are built at 44100 Hz; prepare moves all of them to the run's rate,
    // and tune replaces the needle filters' Q and frequency before any sample is metered.
    BiquadFilter pre { 44100.0, BiquadFilter::highPass, 4.0, 0.5, 0.0 };
    BiquadFilter rise { 44100.0, BiquadFilter::lowPass, 1.5003750937734435, 0.53, 0.0 };
    BiquadFilter fall { 44100.0, BiquadFilter::lowPass, 1.5003750937734435, 0.53, 0.0 };
    // Single-precision level, hold and hold age, as on the processor, because sameState compares
    // them exactly; only the over count is double.
    float level = 0.0f, hold = 0.0f, holdAge = 0.0f;
    double overCount = 0.0;
};

// Counts of the branches the random programme reached; the test's end requires most of them to be
// nonzero, so a pass cannot come from a programme that never hit overs, latches, recoveries, hold
// falls, mid/side or retunes.
struct Coverage
{
    int overHits = 0, overLatched = 0, rests = 0, holdFalls = 0, midSide = 0, riseToFall = 0, retunes = 0;
};

struct Model
{
    ModelChannel left, right;
    Coverage coverage;
    // Negative starting values cannot match a real setting, so the first tune always designs the
    // filters.
    double tunedIntegration = -1.0;
    float tunedType = -1.0f;
    // The processor retunes on any write of the integration time, even an unchanged one, so the
    // model has to be told about such writes.
    bool retuneAsked = false; // an integration time was set, even to the same value

    void prepare (double rate)
    {
        for (auto* f : { &left.pre, &left.rise, &left.fall, &right.pre, &right.rise, &right.fall })
            f->setBiquadSampleRate (rate);
        // Forgetting the tuned type makes the check in tune fail, so the new rate gets fresh
        // designs even when no setting changed.
        tunedType = -1.0f;
        tune();
    }

    // The tuning rules as the settings state them, applied before the block's first sample.
    void tune()
    {
        const auto& s = settings();
        const double t = s.integrationMs.load();
        const float type = s.meterType.load();
        // Type B is any value not below 0.5, so 0.5 itself tunes as B, and changing between two
        // values on the same side (0.2 to 0.4) does not retune.
        const bool b = ! (type < 0.5f);
        if (! retuneAsked && t == tunedIntegration && b == (tunedType >= 0.5f) && tunedType >= 0.0f)
            return;
        retuneAsked = false;
        ++coverage.retunes;
        for (auto* c : { &left, &right })
        {
            c->rise.setBiquadQ (b ? 0.5 : 0.57);
            // Frequencies fall as the integration time grows; at 300 ms a type B rise filter is
            // tuned to 804 / 300 = 2.68 Hz.
            c->rise.setBiquadFrequency ((b ? 804.0 : 857.6) / t);
            c->fall.setBiquadQ (b ? 0.8972 : 0.68);
            c->fall.setBiquadFrequency ((b ? 469.0 : 536.0) / t);
        }
        tunedIntegration = t;
        tunedType = type;
    }

    void meter (ModelChannel& c, float x, double invRefGain, float meterType, double overReference, double limit,
                float holdSamples, double holdDecay)
    {
        const float u = std::fabs (x);
        const double k = meterType < 0.5f ? 1.114 : 1.096;
        const double drive = (double) u * 1.4142136 * k * invRefGain * 0.8 * 1.033;
        // The two needle filters share one history, so this reads whether their last common output
        // was nonzero.
        const bool wasRising = c.rise.y0 != 0.0;
        double y;
        // A level below the drive steps the rise filter and an equal or higher level steps the
        // fall filter; the history is then copied across so the next step continues from the same
        // past whichever filter runs. The denormal offsets are not copied, so each filter keeps
        // its own.
        if ((double) c.level < drive)
        {
            y = c.rise.processBiquadOnlyStep (drive);
            c.fall.y0 = c.rise.y0, c.fall.y1 = c.rise.y1, c.fall.y2 = c.rise.y2, c.fall.x1 = c.rise.x1, c.fall.x2 = c.rise.x2;
        }
        else
        {
            y = c.fall.processBiquadOnlyStep (drive);
            c.rise.y0 = c.fall.y0, c.rise.y1 = c.fall.y1, c.rise.y2 = c.fall.y2, c.rise.x1 = c.fall.x1, c.rise.x2 = c.fall.x2;
            coverage.riseToFall += wasRising ? 1 : 0;
        }
        c.level = (float) y;

        // The four bands are split at quarter steps, so each stored step 0, 1/3, 2/3 and 1 lands
        // in one band; only the lowest band ignores the reference gain.
        const double threshold = overReference < 0.25 ? 2.51188643150958
                                 : overReference < 0.5 ? 0.7071 * invRefGain
                                 : overReference < 0.75 ? 0.8912509381337456 * invRefGain
                                                        : invRefGain;
        // The scaled sample is rounded to single precision before the comparison, as the processor
        // does, so a value just under the threshold in double can still count as a hit.
        const float w = (float) ((double) u * invRefGain);
        // Infinity would otherwise compare as a hit; NaN never would. A miss clears the count only
        // below the limit, so with limit 3 two hits and a miss give 0, while three hits stay at 3
        // through any number of misses.
        if (std::isfinite (x) && (double) w >= threshold)
        {
            c.overCount = c.overCount + 1.0;
            ++coverage.overHits;
        }
        else if (c.overCount < limit)
            c.overCount = 0.0;
        else
            ++coverage.overLatched;

        // A tie also restarts the hold time, not only a rise.
        if (c.hold <= c.level)
        {
            c.hold = c.level;
            c.holdAge = 0.0f;
        }
        if (c.holdAge >= holdSamples)
        {
            // Once the age reaches the hold length, the hold moves toward zero by the fraction
            // holdDecay on each sample.
            c.hold = (float) ((double) c.hold + (0.0 - (double) c.hold) * holdDecay);
            ++coverage.holdFalls;
        }
        // At 16777216 adding 1 rounds back to the same float, so the age stops counting there
        // instead of wrapping.
        c.holdAge = c.holdAge + 1.0f;

        // A non-finite level or hold returns both needle filters and the channel to rest; the over
        // count is left as it was.
        if (! std::isfinite (c.level) || ! std::isfinite (c.hold))
        {
            c.rise.resetBiquad();
            c.fall.resetBiquad();
            c.level = c.hold = c.holdAge = 0.0f;
            ++coverage.rests;
        }
    }

    void process (const float* inL, const float* inR, int n, float lrms)
    {
        // An empty block returns before tune, so it neither retunes nor clears a pending retune,
        // as on the processor.
        if (n == 0)
            return;
        tune();
        const auto& s = settings();
        const double invRefGain = s.invRefGain.load();
        const float meterType = s.meterType.load();
        const double overReference = s.overReference.load();
        const double limit = s.overCountLimit.load();
        // At 1000 ms and 48 kHz this is 48000 samples; holdDecay makes the hold fall to 1/16 over
        // one integration time, which is 14400 samples at 300 ms.
        const float holdSamples = (float) (s.holdTimeMs.load() * 0.001 * fs);
        const double holdDecay = 1.0 - std::pow (0.0625, 1.0 / (s.integrationMs.load() * fs * 0.001));
        const float midAtten = s.midAttenSetting.load();

        for (int i = 0; i < n; ++i)
        {
            const float fl = (float) left.pre.processBiquadStep ((double) inL[i]);
            // Without a right input, the left's filtered sample feeds the right needle too, so
            // both needles read alike.
            const float fr = inR != nullptr ? (float) right.pre.processBiquadStep ((double) inR[i]) : fl;
            float xl = fl, xr = fr;
            // The test is strictly above one half, so 0.5 still meters L/R. For samples 0.25 and
            // 0.125, M is 0.375, halved to 0.1875 at an attenuation of 0.6, and S is 0.125.
            if (lrms > 0.5f)
            {
                ++coverage.midSide;
                const float m = fl + fr;
                const float sd = fl - fr;
                xl = midAtten >= 0.6f ? m * 0.5f : midAtten >= 0.3f ? m * 0.708f : m;
                xr = sd;
            }
            meter (left, xl, invRefGain, meterType, overReference, limit, holdSamples, holdDecay);
            meter (right, xr, invRefGain, meterType, overReference, limit, holdSamples, holdDecay);
            // The pre-filter is reset only after metering, so the non-finite sample still reaches
            // the needle and triggers its recovery.
            if (! std::isfinite (fl))
                left.pre.resetBiquad();
            if (inR != nullptr && ! std::isfinite (fr))
                right.pre.resetBiquad();
        }
    }
};

using qivtest::sameFilter;

::testing::AssertionResult sameState (const tessil::QivTessilAudioProcessor& p, const Model& m)
{
    using qiv::sameBits;
    if (! sameBits (p.levelL, m.left.level) || ! sameBits (p.levelR, m.right.level))
        return ::testing::AssertionFailure() << "levels " << p.levelL << "/" << p.levelR << " vs " << m.left.level << "/" << m.right.level;
    if (! sameBits (p.holdL, m.left.hold) || ! sameBits (p.holdR, m.right.hold))
        return ::testing::AssertionFailure() << "holds " << p.holdL << "/" << p.holdR << " vs " << m.left.hold << "/" << m.right.hold;
    if (p.holdAgeL != m.left.holdAge || p.holdAgeR != m.right.holdAge)
        return ::testing::AssertionFailure() << "hold ages";
    if (p.overCountL != m.left.overCount || p.overCountR != m.right.overCount)
        return ::testing::AssertionFailure() << "over counts " << p.overCountL << "/" << p.overCountR << " vs "
                                             << m.left.overCount << "/" << m.right.overCount;
    if (! sameFilter (*p.preFilterL, m.left.pre) || ! sameFilter (*p.riseFilterL, m.left.rise) || ! sameFilter (*p.fallFilterL, m.left.fall)
        || ! sameFilter (*p.riseFilterR, m.right.rise) || ! sameFilter (*p.fallFilterR, m.right.fall))
    {
        // Lists every filter pair so a failure shows which filter diverged first and in which
        // field.
        auto f = ::testing::AssertionFailure() << "filters:";
        const std::pair<const BiquadFilter*, const BiquadFilter*> pairs[] = { { p.preFilterL.get(), &m.left.pre }, { p.riseFilterL.get(), &m.left.rise },
            { p.fallFilterL.get(), &m.left.fall }, { p.riseFilterR.get(), &m.right.rise }, { p.fallFilterR.get(), &m.right.fall } };
        for (auto [a, b] : pairs)
            f << " [" << a->y0 << " " << b->y0 << " off " << a->denormalOffset << " " << b->denormalOffset << " b0 " << a->b0 << " " << b->b0 << " f " << a->frequency << " " << b->frequency << "]";
        return f;
    }
    return ::testing::AssertionSuccess();
}

using SignalMaker = qivtest::VuSignalMaker;

struct Layout
{
    const char* name;
    int ins, outs;
};
const Layout layouts[] = { { "stereo", 2, 2 }, { "mono to stereo", 1, 2 }, { "mono", 1, 1 } };

class TessilEquivalence : public ::testing::TestWithParam<std::tuple<int, float>>
{
protected:
    // The model reads the same settings store that the processor's setters write, so each case
    // must start from the defaults.
    void SetUp() override
    {
        qivtest::clearSettings();
        settings().clear();
    }
};

// A long random programme per layout and starting type; LR/MS, every setting (the meter type
// and integration time included, which retune the needles) and the over counters change
// between blocks, as the host, the display and the user would change them.
TEST_P (TessilEquivalence, ProcessorMatchesTheModelBitForBitAfterEveryBlock)
{
    const auto& layout = layouts[std::get<0> (GetParam())];
    SCOPED_TRACE (layout.name);

    tessil::QivTessilAudioProcessor p;
    // The type is set before prepare, so the first tune on both sides already sees it.
    p.setMeterSetting (vu::meterTypeType, std::get<1> (GetParam()));
    p.setPlayConfigDetails (layout.ins, layout.outs, fs, 512);
    p.prepareToPlay (fs, 512);

    Model model;
    model.prepare (fs);

    // The seed differs for each of the six cases and repeats from run to run; mono to stereo with
    // type 1 gives 77 + 13 + 10 = 100.
    SignalMaker maker ((unsigned) (77 + 13 * std::get<0> (GetParam()) + (int) (10 * std::get<1> (GetParam()))));
    const int channels = juce::jmax (layout.ins, layout.outs);
    juce::MidiBuffer midi;
    float lrms = 0.0f;
    int silentFrames = 0;

    for (int block = 0; block < 800; ++block)
    {
        if (maker.below (4) == 0)
        {
            // L/R-M/S takes the values 0, 0.5 or 1.
            lrms = maker.below (3) * 0.5f; // 0.5 still meters LR
            p.setParameter (tessil::QivTessilAudioProcessor::lrmsIndex, lrms);
        }
        // Clears the over counts on both sides, as the display does once it has shown them.
        if (maker.below (8) == 0)
            p.overCountL = model.left.overCount = 0.0;
        if (maker.below (8) == 0)
            p.overCountR = model.right.overCount = 0.0;
        if (maker.below (12) == 0)
        {
            const int type = vu::firstType + maker.below (vu::lastType - vu::firstType + 1);
            const int pick = maker.below (5);
            // Writes 0, 1 or a random value within 0..1, so both the ends and the values between
            // steps are exercised.
            p.setMeterSetting (type, pick == 0 ? 0.0f : pick == 1 ? 1.0f : maker.uniform (0.0f, 1.0f));
            // Keeps any pending ask, because several writes may come before the next non-empty
            // block.
            model.retuneAsked = model.retuneAsked || type == vu::integrationType;
        }

        if (maker.below (30) == 0)
        {
            // Holds that have waited long, up to where the age stops counting.
            p.holdAgeL = model.left.holdAge = 16777216.0f - (float) maker.below (5);
            // Left ages lie within four samples of where the count stops; right ages are 0 or one
            // million.
            p.holdAgeR = model.right.holdAge = (float) (maker.below (2) * 1000000);
        }
        // Now and then a long silence, so that needles and holds fall.
        if (silentFrames <= 0 && maker.below (40) == 0)
            silentFrames = 20000 + maker.below (100000);

        const int n = maker.blockSize();
        juce::AudioBuffer<float> buffer (channels, n);
        // Cleared so that silent blocks are zero.
        buffer.clear();
        if (silentFrames > 0)
            silentFrames -= n;
        else
            for (int ch = 0; ch < channels; ++ch)
                maker.fill (buffer.getWritePointer (ch), n);
        // The input is copied before processBlock, which works in place, so the model and the
        // output check see the untouched samples.
        const juce::AudioBuffer<float> input (buffer);

        p.processBlock (buffer, midi);
        model.process (input.getReadPointer (0), layout.ins == 2 ? input.getReadPointer (1) : nullptr, n, lrms);

        SCOPED_TRACE ("block " + juce::String (block) + " of " + juce::String (n) + " samples");
        ASSERT_TRUE (sameState (p, model));
        for (int ch = 0; ch < layout.outs; ++ch)
        {
            // Outputs without their own input must carry input channel 0; memcmp compares bits, so
            // NaN and infinity must pass through exactly.
            const int from = ch < layout.ins ? ch : 0;
            ASSERT_EQ (std::memcmp (buffer.getReadPointer (ch), input.getReadPointer (from), sizeof (float) * (size_t) n), 0);
        }
    }

    const auto& c = model.coverage;
    EXPECT_GT (c.overHits, 0);
    EXPECT_GT (c.overLatched, 0);
    EXPECT_GT (c.rests, 0);
    EXPECT_GT (c.holdFalls, 0);
    EXPECT_GT (c.midSide, 0);
    // More than one retune, because prepare's tune already counts one.
    EXPECT_GT (c.retunes, 1);
}

// Three layouts times two starting types make six cases.
INSTANTIATE_TEST_SUITE_P (LayoutsAndTypes, TessilEquivalence,
                          ::testing::Combine (::testing::Values (0, 1, 2), ::testing::Values (0.0f, 1.0f)));
} // namespace
