/*
 * Implements the needle component shared by the meter families. The constructor starts the needle,
 * the hold and their drawn copies all at the initial value, so the first repaintZones asks only
 * for bands around that one position. paint brings the values into range through the family's
 * limitForDrawing, builds both needle segments from the family's needleAngle, and strokes them,
 * with the LED drawn before or after them as the Style says. repaintZones asks for the bands
 * through the family's zoneFor and then records what was drawn. mouseDown only raises the two
 * request flags.
 */
#include "NeedleMeter.h"

#include "NeedleGeometry.h"

#include <cmath>

namespace qiv
{
NeedleMeter::NeedleMeter (const Style& s, const juce::Image& led, float initialValue, float pivotX_, float pivotY_,
                          float needleInnerRadius_, float needleOuterRadius_, float holdInnerRadius_, float holdOuterRadius_)
    : needleValue (initialValue),
      holdValue (initialValue),
      drawnNeedleValue (initialValue),
      drawnHoldValue (initialValue),
      ledImage (led),
      needleInnerRadius (needleInnerRadius_),
      needleOuterRadius (needleOuterRadius_),
      holdInnerRadius (holdInnerRadius_),
      holdOuterRadius (holdOuterRadius_),
      pivotX (pivotX_),
      pivotY (pivotY_),
      style (s)
{
}

NeedleMeter::~NeedleMeter() = default;

// Frames lie 20 pixels apart in the strip: 1 gives y 40, 0 gives 20 and -1 gives 0. Only these
// exact values match, so a state such as 0.5 gives -1 and paintLed draws no LED.
int NeedleMeter::ledSourceYFor (double state)
{
    if (state == 1.0) return 40;
    if (state == 0.0) return 20;
    if (state == -1.0) return 0;
    return -1;
}

void NeedleMeter::repaintZones()
{
    // The band runs from the value now to the value last drawn, so both the old and the new needle
    // positions get redrawn.
    repaint (zoneFor (needleValue, drawnNeedleValue, false));
    if (style.ledZoneBeforeHold)
        repaint (style.ledBox);
    if (holdShown)
        repaint (zoneFor (holdValue, drawnHoldValue, true));
    if (! style.ledZoneBeforeHold)
        repaint (style.ledBox);

    // These are recorded only after the requests, so the next call's bands start from what this
    // call asked to draw.
    drawnNeedleValue = needleValue;
    drawnHoldValue = holdValue;
    holdShownWhenDrawn = holdShown;
}

void NeedleMeter::repaintChanges()
{
    // This is read before repaintZones overwrites holdShownWhenDrawn with the present holdShown.
    const bool holdWasShown = holdShownWhenDrawn;
    repaintZones();
    if (holdWasShown && ! holdShown)
        repaint();
}

void NeedleMeter::buildNeedle (juce::Path& path, float value, float inner, float outer) const
{
    // Computed in double.
    const double theta = needleAngle (value);
    // Both ends lie on one angle at the inner and outer radii, and needlePoint adds the half-pixel
    // offset.
    const auto from = needlePoint (pivotX, pivotY, inner, theta), to = needlePoint (pivotX, pivotY, outer, theta);
    path.clear();
    path.startNewSubPath ((float) from.x, (float) from.y);
    path.lineTo ((float) to.x, (float) to.y);
    path.closeSubPath();
}

void NeedleMeter::paintLed (juce::Graphics& g) const
{
    const int sourceY = ledSourceY();
    if (sourceY < 0)
        return;
    g.setOpacity (1.0f);
    g.drawImage (ledImage, style.ledBox.getX(), style.ledBox.getY(), style.ledBox.getWidth(), style.ledBox.getHeight(),
                 0, sourceY, 20, 20, false);
}

void NeedleMeter::paint (juce::Graphics& g)
{
    limitForDrawing();

    if (style.ledUnderNeedles)
        paintLed (g);

    buildNeedle (needlePath, needleValue, needleInnerRadius, needleOuterRadius);
    buildNeedle (holdPath, holdValue, holdInnerRadius, holdOuterRadius);

    g.setColour (style.needleColour);
    g.strokePath (needlePath, juce::PathStrokeType (2.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    if (holdShown)
    {
        g.setColour (style.holdColour);
        g.strokePath (holdPath, juce::PathStrokeType (2.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    if (! style.ledUnderNeedles)
        paintLed (g);
}

void NeedleMeter::mouseDown (const juce::MouseEvent&)
{
    // Both flags are only raised here and never cleared by this class.
    holdResetRequest = true;
    overClearRequest = true;
}
} // namespace qiv
