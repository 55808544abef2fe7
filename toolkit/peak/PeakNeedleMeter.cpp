#include "PeakNeedleMeter.h"

#include "PeakArt.h"
#include "PeakMeterScale.h"

#include <cmath>

namespace peak
{
namespace
{
const qiv::NeedleMeter::Style peakStyle {
    juce::Colour ((juce::uint8) 229, (juce::uint8) 218, (juce::uint8) 202), // ivory needle on a dark face
    juce::Colour (0xffff0000),
    { 210, 14, 20, 20 }, // LED box
    false,               // the LED is drawn over the needles
    true,                // its box is repainted right after the needle's band
};
} // namespace

COldVuMeter2::COldVuMeter2 (float pivotX_, float pivotY_, float needleInnerRadius_, float needleOuterRadius_,
                            float holdInnerRadius_, float holdOuterRadius_)
    : qiv::NeedleMeter (peakStyle, juce::ImageCache::getFromMemory (PeakArt::over_led_png, PeakArt::over_led_pngSize), 0.19f,
                        pivotX_, pivotY_, needleInnerRadius_, needleOuterRadius_, holdInnerRadius_, holdOuterRadius_)
{
}

COldVuMeter2::~COldVuMeter2() = default;

void COldVuMeter2::setValues (float level, float led, float hold)
{
    // Truncation toward zero. Values no int can hold (NaN, huge numbers) would make the
    // conversion undefined; they are shown as what they are anyway: no LED.
    ledState = std::isnan (led) ? 2 : (int) juce::jlimit (-1.0e9f, 1.0e9f, led);
    needleValue = clampValue (level);
    holdValue = clampValue (hold);
}

double COldVuMeter2::needleAngle (float value) const
{
    return peak::needleAngle (value);
}

// Dial band that a needle moving between values v and p may have crossed. The bands follow the
// scale: below 0.5 the needle stays left of centre, from 1.1 up right of it, and from 0.5 to
// 1.1 it stays in the middle. The hold needle's right band is a little wider at the top.
juce::Rectangle<int> COldVuMeter2::zoneFor (float v, float p, bool holdNeedle) const
{
    if (v < 0.5f && p < 0.5f)
        return { 20, 28, 120, 87 };
    if (v >= 1.1f && p >= 1.1f)
        return { 120, 28, holdNeedle ? 115 : 110, 87 };
    if (v >= 0.5f && v < 1.1f && p >= 0.5f && p < 1.1f)
        return { 70, 28, 110, 87 };
    return { 18, 28, 217, 87 };
}
} // namespace peak
