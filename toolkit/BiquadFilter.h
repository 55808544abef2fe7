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
        denormalOffset = -denormalOffset;
        const double x = input + denormalOffset;

        switch (type)
        {
            case passThrough:
                return input;
            case onePoleHighPass:
                y0 = a1 * (x - x1) + a0 * y0;
                x1 = x;
                return y0;
            case onePoleLowPass:
                y0 = a0 * (y0 - x) + x;
                return y0;
            default:
                return secondOrderStep (x);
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
        denormalOffset = -denormalOffset;
        return secondOrderStep (input + denormalOffset);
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

private:
    double secondOrderStep (double x) noexcept
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y0 = y;
        y1 = y + denormalOffset;
        return y;
    }
};
