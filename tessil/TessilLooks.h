#pragma once

#include "FilmStripLooks.h"
#include "FineSliders.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Qiv Tessil's own looks and knobs for its back page. The film-strip pattern and the frame rules
// that Tessil shares with other products are the toolkit's; what is here either has a strip of
// Tessil's own (the meter type switch, the M attenuation selector) or a rule of its own (the
// backlight knob, which shows five fixed knob positions).
namespace tessil
{
// The backlight knob (0 to 4): knob frames 15, 20, 25, 30 and 35 for the five whole levels; any
// other value draws no frame.
class Slider1Look : public FilmStripLook
{
public:
    Slider1Look();
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;

    // The knob strip's source y for a backlight value, or -1 for none.
    static int sourceYFor (double value);
};

// The integration and hold time knobs: the toolkit's time knob rule, frame floor(value x 50 / maximum).
class SliderUniLook : public ::Slider1Look
{
};

// The over reference knob: the toolkit's four-position rule.
class SliderRefLedLook : public ::Slider2Look
{
};

// The over count knob: the toolkit's ten-position rule.
class SliderOverLedLook : public ::Slider3Look
{
};

// The meter type switch (65 x 82, frames of 65 x 41: type A off, type B on), scaled to the button.
class ButtonLook : public FilmStripLook
{
public:
    ButtonLook();
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isMouseOverButton, bool isButtonDown) override;
};

// The M attenuation selector (70 x 123, frames of 70 x 41: M0, M3, M6), drawn at the control's
// origin; a click selects the key under it (see keyRowSliderLayout).
class SliderMidAttenLook : public FilmStripLook
{
public:
    SliderMidAttenLook();
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;

    // The strip's source y for a selector value.
    static int sourceYFor (double value) { return value == 0.0 ? 0 : (value == 2.0 ? 82 : 41); }
};

// The reference knob, 0 to 24: whole steps, or quarter steps with Shift. dragBase is a whole
// number of pixels, so the fine drag distance is exactly four times it.
class mySlider1 : public juce::Slider
{
public:
    mySlider1() = default;

    int dragBase = 250;

    void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;
};

// The hold time knob, 0 to 20: whole steps, or quarter steps with Shift (the toolkit's time knob).
class myholdSlider : public ::mySlider
{
};
} // namespace tessil
