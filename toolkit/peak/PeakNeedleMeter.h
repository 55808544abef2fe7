#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace peak
{
// COldVuMeter2 is the peak programme needle meter (the VU family has its own of the same name).
// One analogue peak programme movement: a light needle, a red hold needle and an over LED, drawn
// over the page's printed dial (the component paints no background of its own). The editor's
// timer feeds it: set holdShown, then setValues, then repaintZones; a click on the meter raises
// both requests, which the editor consumes.
class COldVuMeter2 : public juce::Component
{
public:
    COldVuMeter2 (float pivotX, float pivotY, float needleInnerRadius, float needleOuterRadius,
                  float holdInnerRadius, float holdOuterRadius);
    ~COldVuMeter2() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Clamps and stores the values (NaN and below 0.16 -> 0.16, above 32 -> 32; the LED state is
    // truncated toward zero); requests no repaint.
    void setValues (float level, float led, float hold);

    // Repaints the dial bands that the needles crossed since the previous call, and the LED box.
    void repaintZones();

    int ledState = -1;              // 1 over now, 0 over latched, -1 no over; others draw no LED
    bool holdShown = false;         // written by the editor before each update
    bool overClearRequest = false;  // raised by a click, cleared by the editor
    bool holdResetRequest = false;  // raised by a click, cleared by the editor

private:
    float needleValue = 0.19f;
    float holdValue = 0.19f;
    float drawnNeedleValue = 0.19f;
    float drawnHoldValue = 0.19f;
    juce::Image ledImage;
    float needleInnerRadius, needleOuterRadius;
    float holdInnerRadius, holdOuterRadius;
    float pivotX, pivotY;
    juce::Path needlePath;
    juce::Path holdPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (COldVuMeter2)
};
} // namespace peak
