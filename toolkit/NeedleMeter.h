#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The plumbing of an analogue needle movement, shared by both meter families: the pivot and the
// radii of the needle and of the red hold needle, the needle outlines, the over LED drawn from
// its film strip, the dial bands to repaint when the needles move, and the click that asks the
// editor to reset the holds and clear the LED. The component paints no background: it lies over
// the page's printed dial.
//
// A family's meter derives from it and supplies its dial: the scale law, the bands, colours and
// LED box (Style), and its own setValues with the family's clamps.
namespace qiv
{
class NeedleMeter : public juce::Component
{
public:
    struct Style
    {
        juce::Colour needleColour, holdColour;
        juce::Rectangle<int> ledBox;
        bool ledUnderNeedles;    // drawn before the needles (else over them)
        bool ledZoneBeforeHold;  // the order of the repaint requests, as the family's tests pin it
    };

    ~NeedleMeter() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Repaints the dial bands that the needles crossed since the previous call (the hold needle's
    // only while it is shown) and the LED box, then records the values as drawn.
    void repaintZones();

    // repaintZones, and the whole meter when the hold needle was shown at the previous call and
    // is hidden now: repaintZones repaints only the band of a shown hold needle, so a hold needle
    // just hidden (hold turned Off) would otherwise stay on screen. What the windows call.
    void repaintChanges();

    bool holdShown = false;         // draw the hold needle
    bool holdResetRequest = false;  // raised by a click, cleared by the editor
    bool overClearRequest = false;  // raised by a click, cleared by the editor

protected:
    NeedleMeter (const Style& style, const juce::Image& ledImage, float initialValue,
                 float pivotX, float pivotY, float needleInnerRadius, float needleOuterRadius,
                 float holdInnerRadius, float holdOuterRadius);

    // The dial: the needle's angle for a value (radians, counter-clockwise from the positive x
    // axis), and the band a needle moving between values v and p may have crossed.
    virtual double needleAngle (float value) const = 0;
    virtual juce::Rectangle<int> zoneFor (float v, float p, bool holdNeedle) const = 0;

    // Called first in every paint; a family may bring the values into the drawable range here.
    virtual void limitForDrawing() {}

    // The source y of the LED frame for a state (1 over now, 0 latched, -1 no over), or -1 for
    // a state that draws no LED.
    virtual int ledSourceY() const = 0;
    static int ledSourceYFor (double state);

    float needleValue, holdValue;
    float drawnNeedleValue, drawnHoldValue;
    juce::Image ledImage;
    float needleInnerRadius, needleOuterRadius;
    float holdInnerRadius, holdOuterRadius;
    float pivotX, pivotY;
    juce::Path needlePath;
    juce::Path holdPath;

private:
    void buildNeedle (juce::Path& path, float value, float inner, float outer) const;
    void paintLed (juce::Graphics& g) const;

    const Style style;
    bool holdShownWhenDrawn = false; // holdShown at the previous repaintZones

    JUCE_DECLARE_NON_COPYABLE (NeedleMeter)
};
} // namespace qiv
