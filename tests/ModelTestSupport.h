#pragma once

// Running a processor side by side with a plain per-sample model of its rules: random
// programmes and block sizes, and filters compared bit for bit.

#include "BiquadFilter.h"
#include "SameBits.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace qivtest
{
// The filter memories compared as bit patterns (a NaN or a -0 must match too), the
// coefficients and the denormal offset by value.
inline bool sameFilter (const BiquadFilter& a, const BiquadFilter& b)
{
    using qiv::sameBits;
    return sameBits (a.x1, b.x1) && sameBits (a.x2, b.x2) && sameBits (a.y0, b.y0) && sameBits (a.y1, b.y1)
           && sameBits (a.y2, b.y2) && a.denormalOffset == b.denormalOffset && a.b0 == b.b0 && a.a1 == b.a1 && a.a2 == b.a2;
}

// A seeded source of random programmes: the random numbers and the block sizes a host may use.
struct RandomProgramme
{
    std::mt19937 random;
    double phase = 0.0; // of the tones

    explicit RandomProgramme (unsigned seed) : random (seed) {}

    float uniform (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (random); }
    int below (int n) { return std::uniform_int_distribution<int> (0, n - 1) (random); }

    int blockSize()
    {
        switch (below (8))
        {
            case 0: return 0;
            case 1: return 1;
            case 2: return 4096;
            case 3: return 2 * below (300) + 1; // odd
            default: return below (1500);
        }
    }
};

// Random programmes for the VU meters: silence, noise, tones, tone bursts (rises and falls),
// non-finite samples, full-scale extremes.
struct VuSignalMaker : RandomProgramme
{
    using RandomProgramme::RandomProgramme;

    void fill (float* out, int n)
    {
        constexpr float nan = std::numeric_limits<float>::quiet_NaN();
        constexpr float inf = std::numeric_limits<float>::infinity();
        int i = 0;
        while (i < n)
        {
            const int length = juce::jmin (n - i, 1 + below (below (2) == 0 ? 16 : 4000));
            const int kind = below (7);
            const float gain = uniform (0.0f, 1.5f);
            for (int k = 0; k < length; ++k, ++i)
            {
                float v = 0.0f;
                switch (kind)
                {
                    case 0: v = 0.0f; break;
                    case 1: v = 0.001f * uniform (-1.0f, 1.0f); break;
                    case 2: v = uniform (-1.0f, 1.0f) * gain; break;
                    case 3: phase += 0.01 + 0.2 * gain; v = (float) (gain * std::sin (phase)); break;
                    case 4: v = (k / 200) % 2 == 0 ? gain : 0.0f; break;
                    case 5:
                    {
                        const float choices[] = { nan, inf, -inf };
                        v = below (50) == 0 ? choices[below (3)] : uniform (-1.0f, 1.0f);
                        break;
                    }
                    default: v = std::numeric_limits<float>::max() * (below (2) == 0 ? 1.0f : -1.0f); break;
                }
                out[i] = v;
            }
        }
    }
};
} // namespace qivtest
