/*
 * Switches settings knobs between whole steps and a finer step as Shift changes. The two 0 to 20
 * knob classes share one helper into applyFineMode, and the 0 to 24 knob applies the same rule
 * inline with a float dragBase.
 */
#include "FineSliders.h"

// The event is deliberately not passed on to the parent.
void applyFineMode (juce::Slider& knob, double maximum, double fineInterval, int dragBase,
                    const juce::ModifierKeys& modifiers)
{
    if (modifiers.isShiftDown())
    {
        knob.setRange (0.0, maximum, fineInterval);
        // With the default dragBase of 250, a full sweep needs a 1000-pixel drag in fine mode.
        knob.setMouseDragSensitivity (dragBase * 4);
    }
    else
    {
        knob.setMouseDragSensitivity (dragBase);
        knob.setRange (0.0, maximum, 1.0);
    }
}

namespace
{
// Shared by the two 0 to 20 knob classes.
void applyTimeKnobMode (juce::Slider& knob, int dragBase, const juce::ModifierKeys& modifiers)
{
    applyFineMode (knob, 20.0, 0.25, dragBase, modifiers);
}
} // namespace

void mySlider::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    applyTimeKnobMode (*this, dragBase, modifiers);
}

void mySlider2::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    applyTimeKnobMode (*this, dragBase, modifiers);
}

void mySlider1::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    if (modifiers.isShiftDown())
    {
        setRange (0.0, 24.0, 0.1);
        // The product is truncated to int: a dragBase of 62.6 gives 250.4, hence 250.
        setMouseDragSensitivity ((int) (dragBase * 4.0f));
    }
    else
    {
        setMouseDragSensitivity ((int) dragBase);
        setRange (0.0, 24.0, 1.0);
    }
}
