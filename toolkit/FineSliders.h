#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Settings knobs with a fine mode: while Shift is held the knob takes a finer step and needs four
// times the drag distance for its full range. The owner stores the knob's normal drag distance in
// dragBase once it has configured the knob (getMouseDragSensitivity(), 250 by default).
//
// A mode changes only when a modifier-key change reaches the knob (the framework reports it while
// the knob is under the mouse). Leaving fine mode re-sets the whole-step range, which rounds the
// value to the nearest step (halves upward) without notifying listeners.

// The fine-mode rule of these knobs, for a knob from 0 to maximum: with Shift held the range takes
// the fine interval and the drag distance is four times dragBase; otherwise the drag distance is
// dragBase and the range returns to whole steps. Knob classes of the products share it.
void applyFineMode (juce::Slider& knob, double maximum, double fineInterval, int dragBase,
                    const juce::ModifierKeys& modifiers);

// Knobs from 0 to 20: interval 1, or 0.25 in fine mode.
class mySlider : public juce::Slider
{
public:
    mySlider() = default;

    int dragBase = 250;

    void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;
};

// Same behaviour as mySlider; a class of its own so that a page can tell the knobs apart.
class mySlider2 : public juce::Slider
{
public:
    mySlider2() = default;

    int dragBase = 250;

    void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;
};

// The reference knob, 0 to 24: interval 1, or 0.1 in fine mode.
class mySlider1 : public juce::Slider
{
public:
    mySlider1() = default;

    float dragBase = 250.0f;

    void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;
};
