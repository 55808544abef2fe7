#include "FineSliders.h"

namespace
{
// Shared by the two 0 to 20 knob classes. The event is deliberately not passed on to the parent.
void applyTimeKnobMode (juce::Slider& knob, int dragBase, const juce::ModifierKeys& modifiers)
{
    if (modifiers.isShiftDown())
    {
        knob.setRange (0.0, 20.0, 0.25);
        knob.setMouseDragSensitivity (dragBase * 4);
    }
    else
    {
        knob.setMouseDragSensitivity (dragBase);
        knob.setRange (0.0, 20.0, 1.0);
    }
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
        setMouseDragSensitivity ((int) (dragBase * 4.0f));
    }
    else
    {
        setMouseDragSensitivity ((int) dragBase);
        setRange (0.0, 24.0, 1.0);
    }
}
