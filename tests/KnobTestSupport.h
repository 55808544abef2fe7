#pragma once

// The suite's film-strip knobs in a test: a knob of their size at a value, and whether a look
// draws it as one frame of its strip.

#include "LookTestSupport.h"

#include <gtest/gtest.h>

namespace qivtest
{
// A rotary knob of the knobs' size (43 x 41) over 0..maximum at `value`, without a text box.
inline void configureKnob (juce::Slider& knob, double maximum, double value)
{
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    knob.setRange (0.0, maximum, 0.0);
    knob.setValue (value, juce::dontSendNotification);
    knob.setBounds (0, 0, 43, 41);
}

// A knob over 0..maximum at `value`, drawn by `look`, shows frame `frame` of the look's strip
// unscaled, or nothing at all where frame is negative.
template <typename Look>
void expectKnobShowsFrame (Look& look, double maximum, double value, int frame)
{
    juce::Slider knob;
    configureKnob (knob, maximum, value);
    look.attachTo (knob);
    const auto shot = renderComponent (knob);
    if (frame < 0)
        EXPECT_TRUE (isFullyTransparent (shot));
    else
        EXPECT_EQ (0, countDifferentPixels (shot, expectedFrame (look.getStrip(), 41 * frame, 43, 41, 43, 41)));
}
} // namespace qivtest
