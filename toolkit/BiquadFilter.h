#pragma once

// One filter section, designed by type code and run one sample at a time in double precision.
// Type codes: 0 pass-through, 1 high-pass, 2 one-pole high-pass, 3 low shelf, 4 peaking,
// 5 band-pass, 6 notch, 7 high shelf, 8 low-pass, 9 one-pole low-pass, 10 all-pass.
// A tiny offset of alternating sign rides on every input so that a silent input never drives
// the recursion into denormal numbers.
class BiquadFilter
{
public:
    enum Type
    {
        passThrough = 0,
        highPass = 1,
        onePoleHighPass = 2,
        lowShelf = 3,
        peaking = 4,
        bandPass = 5,
        notch = 6,
        highShelf = 7,
        lowPass = 8,
        onePoleLowPass = 9,
        allPass = 10
    };

    BiquadFilter (double sampleRate, int type, double frequency, double q, double gainDb);

    void setBiquadSampleRate (double rate);
    void setBiquadQ (double newQ);
    void setBiquadFrequency (double newFrequency);
    void designBiquad();
    void resetBiquad() noexcept { x1 = x2 = y0 = y1 = y2 = 0.0; }

    double processBiquadStep (double input) noexcept
    {
        switch (type)
        {
            case passThrough:
                denormalOffset = -denormalOffset;
                return input;
            case onePoleHighPass:
            {
                denormalOffset = -denormalOffset;
                const double x = input + denormalOffset;
                y0 = a1 * (x - x1) + a0 * y0;
                x1 = x;
                return y0;
            }
            case onePoleLowPass:
            {
                denormalOffset = -denormalOffset;
                const double x = input + denormalOffset;
                y0 = a0 * (y0 - x) + x;
                return y0;
            }
            default:
                return processSecondOrderStep (input);
        }
    }

    // Whether processBiquadStep runs the second-order recursion (every type but the
    // pass-through and the one-pole filters).
    bool runsSecondOrderStep() const noexcept
    {
        return type != passThrough && type != onePoleHighPass && type != onePoleLowPass;
    }

    double processBiquadOnlyStep (double input) noexcept
    {
        if (type == passThrough)
            return input;

        return processSecondOrderStep (input);
    }

    // processBiquadStep of a filter that runsSecondOrderStep, without the type test: for a sample
    // loop that has made sure of the type once, before it starts.
    double processSecondOrderStep (double input) noexcept
    {
        return secondOrderStepOf (input, denormalOffset, b0, b1, b2, a1, a2, x1, x2, y0, y1, y2);
    }

    // Plain public fields: the VU processors copy one needle filter's state into its twin.
    double sampleRate;
    int type;
    double frequency;
    double q;
    double gainDb;
    double denormalOffset = 1.0e-14;
    double a0 = 1.0, a1 = 1.0, a2 = 1.0, b0 = 1.0, b1 = 1.0, b2 = 1.0;
    double x1 = 0.0, x2 = 0.0, y0 = 0.0, y1 = 0.0, y2 = 0.0;

    // The second-order recursion's output for the input x (its offset included) and the memory:
    // one formula for every form that steps these filters, on a double or on lanes of them.
    template <typename V>
    static V secondOrderOutput (V b0, V b1, V b2, V a1, V a2, V x, V x1, V x2, V y1, V y2) noexcept
    {
        return b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    }

    // The second-order step on a double or on lanes of them: the offset flipped and added, the
    // output, and the memory moved on.
    template <typename V>
    static V secondOrderStepOf (V input, V& offset, V b0, V b1, V b2, V a1, V a2, V& x1, V& x2, V& y0, V& y1,
                                V& y2) noexcept
    {
        offset = -offset;
        const V x = input + offset;
        const V y = secondOrderOutput (b0, b1, b2, a1, a2, x, x1, x2, y1, y2);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y0 = y;
        y1 = y + offset;
        return y;
    }
};
