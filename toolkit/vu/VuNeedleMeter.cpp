#include "VuNeedleMeter.h"

#include "VuArt.h"
#include "VuMeterScale.h"

#include <cmath>

namespace vu
{
namespace
{
const qiv::NeedleMeter::Style vuStyle {
    juce::Colour ((juce::uint8) 0, (juce::uint8) 0, (juce::uint8) 0),   // black needle on a lit face
    juce::Colour ((juce::uint8) 220, (juce::uint8) 0, (juce::uint8) 0), // red hold needle
    { 181, 90, 20, 20 }, // LED box, low on the face right of centre
    true,                // the needles pass over the LED
    false,               // its box is repainted after both needles' bands
};

float clampStored (float v, float nanValue)
{
    if (std::isnan (v))
        return nanValue;
    if (v < lowestValue)
        return lowestValue;
    if (v > highestStoredValue)
        return highestStoredValue;
    return v;
}
} // namespace

COldVuMeter2::COldVuMeter2 (float pivotX_, float pivotY_, float needleInnerRadius_, float needleOuterRadius_,
                            float holdInnerRadius_, float holdOuterRadius_)
    : qiv::NeedleMeter (vuStyle, juce::ImageCache::getFromMemory (VuArt::over_led_png, VuArt::over_led_pngSize), 0.05f,
                        pivotX_, pivotY_, needleInnerRadius_, needleOuterRadius_, holdInnerRadius_, holdOuterRadius_)
{
}

COldVuMeter2::~COldVuMeter2() = default;

void COldVuMeter2::setValues (float needle, float hold, float holdMode, float led)
{
    storeValues (needle, hold, holdMode >= 1.0f, led);
}

void COldVuMeter2::storeValues (float needle, float hold, bool showHold, float led)
{
    needleValue = clampStored (needle, -0.5f);
    holdValue = clampStored (hold, lowestValue);
    holdShown = showHold;
    ledState = led;
}

void COldVuMeter2::limitForDrawing()
{
    needleValue = vu::limitForDrawing (needleValue);
    holdValue = vu::limitForDrawing (holdValue);
}

double COldVuMeter2::needleAngle (float value) const
{
    return vu::needleAngle (value);
}

// Dial band that a needle moving between values v and p may have crossed: left of the scale's
// middle below 0.5, right of it from 1.1 up, the middle from 0.5 to 1.1, else the whole dial.
// The float values are compared as doubles, so the float nearest 1.1 counts as the upper band.
juce::Rectangle<int> COldVuMeter2::zoneFor (float vf, float pf, bool) const
{
    const double v = vf, p = pf;
    if (v < 0.5 && p < 0.5)
        return { 20, 20, 120, 96 };
    if (v >= 1.1 && p >= 1.1)
        return { 130, 20, 100, 96 };
    if (v >= 0.5 && v < 1.1 && p >= 0.5 && p < 1.1)
        return { 70, 20, 110, 96 };
    return { 20, 20, 220, 96 };
}
} // namespace vu
