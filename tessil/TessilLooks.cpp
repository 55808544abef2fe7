/*
 * Draws Qiv Tessil's own back-page controls by picking frames out of film strips: each look maps a
 * control's value or state to a source y in its strip and hands that to FilmStripLook::drawFrame,
 * which copies the frame into the control's bounds. The reference knob adds fine stepping while
 * Shift is held.
 */
#include "TessilLooks.h"

#include "TessilArt.h"
#include "TessilLayout.h"
#include "ToolkitArt.h"

namespace tessil
{
namespace
{
// The knob strip's frame size; a frame's source y is its index times this height.
constexpr int knobFrameWidth = 43;
constexpr int knobFrameHeight = 41;
} // namespace

//==============================================================================
Slider1Look::Slider1Look() : FilmStripLook (ToolkitArt::knob_strip_png, ToolkitArt::knob_strip_pngSize) {}

// Level 2, for example, gives 41 x (15 + 5 x 2) = 1025, the top of frame 25.
int Slider1Look::sourceYFor (double value)
{
    // Whole levels only: a value between two levels (never produced by the knob's whole-step
    // range) has no frame of its own.
    for (int level = 0; level <= 4; ++level)
        if (value == (double) level)
            return knobFrameHeight * (15 + 5 * level);
    return -1;
}

void Slider1Look::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                    juce::Slider& slider)
{
    g.setOpacity (1.0f);
    const int sourceY = sourceYFor (slider.getValue());
    // A value off the five levels leaves the knob undrawn rather than showing a wrong frame.
    if (sourceY >= 0)
        drawFrame (g, sourceY, knobFrameWidth, knobFrameHeight, x, y, width, height);
}

//==============================================================================
ButtonLook::ButtonLook() : FilmStripLook (TessilArt::meter_type_png, TessilArt::meter_type_pngSize) {}

void ButtonLook::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    g.setOpacity (1.0f);
    // The strip holds two 65 x 41 frames, type A at source y 0 and type B at 41, stretched to the
    // button's size.
    drawFrame (g, button.getToggleState() ? 41 : 0, 65, 41, 0, 0, button.getWidth(), button.getHeight());
}

//==============================================================================
SliderMidAttenLook::SliderMidAttenLook() : FilmStripLook (TessilArt::midatten_png, TessilArt::midatten_pngSize) {}

juce::Slider::SliderLayout SliderMidAttenLook::getSliderLayout (juce::Slider& slider)
{
    return keyRowSliderLayout (layout::midAttenKeys, 0, slider);
}

void SliderMidAttenLook::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                           juce::Slider::SliderStyle, juce::Slider& slider)
{
    g.setOpacity (1.0f);
    // Drawn at the fixed strip size whatever the component bounds are.
    drawFrame (g, sourceYFor (slider.getValue()), 70, 41, 0, 0, 70, 41);
}

//==============================================================================
void mySlider1::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    // Passes the knob's 0 to 24 range and its quarter step, with dragBase as the normal drag
    // distance.
    applyFineMode (*this, 24.0, 0.25, dragBase, modifiers);
}
} // namespace tessil
