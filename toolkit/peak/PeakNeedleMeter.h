#pragma once

#include "NeedleMeter.h"

namespace peak
{
// COldVuMeter2 is the peak programme needle meter (the VU family has its own of the same name).
// One analogue peak programme movement: a light needle, a red hold needle and an over LED over
// the page's printed dial. The editor's timer feeds it: set holdShown, then setValues, then
// repaintZones; a click on the meter raises both requests, which the editor consumes.
class COldVuMeter2 : public qiv::NeedleMeter
{
public:
    COldVuMeter2 (float pivotX, float pivotY, float needleInnerRadius, float needleOuterRadius,
                  float holdInnerRadius, float holdOuterRadius);
    ~COldVuMeter2() override;

    // Clamps and stores the values (NaN and below 0.16 -> 0.16, above 32 -> 32; the LED state is
    // truncated toward zero); requests no repaint.
    void setValues (float level, float led, float hold);

    int ledState = -1; // 1 over now, 0 over latched, -1 no over; others draw no LED

protected:
    double needleAngle (float value) const override;
    juce::Rectangle<int> zoneFor (float v, float p, bool holdNeedle) const override;
    int ledSourceY() const override { return ledSourceYFor (ledState); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (COldVuMeter2)
};
} // namespace peak
