#include "PeakNeedleMeter.h"

#include "PeakArt.h"
#include "PeakMeterScale.h"

#include <cmath>

namespace peak
{
namespace
{
const juce::Rectangle<int> ledBox { 210, 14, 20, 20 };

// Dial band that a needle moving between values v and p may have crossed. The bands follow the
// scale: below 0.5 the needle stays left of centre, from 1.1 up right of it, and from 0.5 to
// 1.1 it stays in the middle. The hold needle's right band is a little wider at the top.
juce::Rectangle<int> zoneFor (float v, float p, bool holdNeedle)
{
    if (v < 0.5f && p < 0.5f)
        return { 20, 28, 120, 87 };
    if (v >= 1.1f && p >= 1.1f)
        return { 120, 28, holdNeedle ? 115 : 110, 87 };
    if (v >= 0.5f && v < 1.1f && p >= 0.5f && p < 1.1f)
        return { 70, 28, 110, 87 };
    return { 18, 28, 217, 87 };
}

void buildNeedle (juce::Path& path, float value, float pivotX, float pivotY, float inner, float outer)
{
    const double theta = needleAngle (value);
    const auto a = needlePoint (pivotX, pivotY, inner, theta);
    const auto b = needlePoint (pivotX, pivotY, outer, theta);
    path.clear();
    path.startNewSubPath ((float) a.x, (float) a.y);
    path.lineTo ((float) b.x, (float) b.y);
    path.closeSubPath();
}
} // namespace

COldVuMeter2::COldVuMeter2 (float pivotX_, float pivotY_, float needleInnerRadius_, float needleOuterRadius_,
                            float holdInnerRadius_, float holdOuterRadius_)
    : needleInnerRadius (needleInnerRadius_),
      needleOuterRadius (needleOuterRadius_),
      holdInnerRadius (holdInnerRadius_),
      holdOuterRadius (holdOuterRadius_),
      pivotX (pivotX_),
      pivotY (pivotY_)
{
    ledImage = juce::ImageCache::getFromMemory (PeakArt::over_led_png, PeakArt::over_led_pngSize);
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

void COldVuMeter2::repaintZones()
{
    repaint (zoneFor (needleValue, drawnNeedleValue, false));
    repaint (ledBox);
    if (holdShown)
        repaint (zoneFor (holdValue, drawnHoldValue, true));

    drawnNeedleValue = needleValue;
    drawnHoldValue = holdValue;
}

void COldVuMeter2::paint (juce::Graphics& g)
{
    buildNeedle (needlePath, needleValue, pivotX, pivotY, needleInnerRadius, needleOuterRadius);
    buildNeedle (holdPath, holdValue, pivotX, pivotY, holdInnerRadius, holdOuterRadius);

    const juce::PathStrokeType needleStroke (2.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    g.setColour (juce::Colour ((juce::uint8) 229, (juce::uint8) 218, (juce::uint8) 202));
    g.strokePath (needlePath, needleStroke);

    if (holdShown)
    {
        const juce::PathStrokeType holdStroke (2.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        g.setColour (juce::Colour (0xffff0000));
        g.strokePath (holdPath, holdStroke);
    }

    int ledSourceY;
    switch (ledState)
    {
        case 1:  ledSourceY = 40; break;
        case 0:  ledSourceY = 20; break;
        case -1: ledSourceY = 0; break;
        default: return;
    }
    g.setOpacity (1.0f);
    g.drawImage (ledImage, ledBox.getX(), ledBox.getY(), ledBox.getWidth(), ledBox.getHeight(),
                 0, ledSourceY, 20, 20, false);
}

void COldVuMeter2::mouseDown (const juce::MouseEvent&)
{
    holdResetRequest = true;
    overClearRequest = true;
}
} // namespace peak
