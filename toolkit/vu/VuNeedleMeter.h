#pragma once

#include "NeedleMeter.h"

namespace vu
{
// COldVuMeter2 is the VU needle meter (the peak programme family has its own of the same name).
// One analogue VU movement: a black needle, a red hold needle and an over LED over the page's
// backlit face. The editor's tick feeds it: setValues, then repaintZones; a click on the meter
// raises both requests, which the editor consumes.
class COldVuMeter2 : public qiv::NeedleMeter
{
public:
    COldVuMeter2 (float pivotX, float pivotY, float needleInnerRadius, float needleOuterRadius,
                  float holdInnerRadius, float holdOuterRadius);
    ~COldVuMeter2() override;

    // Clamps and stores the values (see storeValues); the hold needle shows in the hold modes
    // Infinity (1) and On (2), not in Off (0) or for NaN. Requests no repaint.
    void setValues (float needle, float hold, float holdMode, float led);

    float ledState = -1.0f; // 1 over now, 0 over latched, -1 no over; any other value draws no LED

protected:
    // Values below -0.05 become -0.05, above 3 become 3; a NaN needle rests at -0.5 and a NaN
    // hold at -0.05. The LED state is kept as given.
    void storeValues (float needle, float hold, bool showHold, float led);

    double needleAngle (float value) const override;
    juce::Rectangle<int> zoneFor (float v, float p, bool holdNeedle) const override;
    void limitForDrawing() override;
    int ledSourceY() const override { return ledSourceYFor (ledState); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (COldVuMeter2)
};
} // namespace vu
