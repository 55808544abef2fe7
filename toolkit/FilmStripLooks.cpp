/*
 * Draws each custom control by copying one frame of an embedded film strip into its bounds. The
 * frame is chosen from the control's state: hover or toggle state for the buttons, the value for
 * the selectors and the time and reference knobs, and the proportional position for the over
 * knobs. FilmStripLook decodes the strip, copies frames through drawFrame, and keeps safe pointers
 * to the controls it was attached to. Its destructor can then give the default look back to those
 * still using it. keyRowSliderLayout places the hold selector's track so that a click lands on the
 * key beneath it.
 */
#include "FilmStripLooks.h"

#include "ToolkitArt.h"

#include <cmath>

namespace
{
// Every frame of the knob strip is 43 x 41, so frame k starts at sourceY 41 x k. The fixed offsets
// below are such multiples, for example 1804 is frame 44.
constexpr int knobFrameWidth = 43;
constexpr int knobFrameHeight = 41;
} // namespace

//==============================================================================
FilmStripLook::FilmStripLook (const void* pngData, int pngSize)
{
    // The image cache decodes each embedded strip once and shares it between all looks using it.
    strip = juce::ImageCache::getFromMemory (pngData, pngSize);
}

FilmStripLook::~FilmStripLook()
{
    // Runs before the image and the list are destroyed, so no remembered control is left pointing
    // at a dead look.
    detachAll();
}

void FilmStripLook::attachTo (juce::Component& control)
{
    // Controls deleted since an earlier attach are dropped here, so the list does not fill with
    // stale entries. Attaching the same control twice stores it twice, which detachAll tolerates
    // because the second entry no longer uses this look.
    attachedControls.removeIf ([] (const auto& c) { return c == nullptr; });
    attachedControls.add (&control);
    control.setLookAndFeel (this);
}

void FilmStripLook::detachAll()
{
    // Deleted controls (null) and controls that were given another look since are skipped, so
    // those keep their current look.
    for (auto& control : attachedControls)
        if (control != nullptr && &control->getLookAndFeel() == this)
            control->setLookAndFeel (nullptr);

    attachedControls.clear();
}

void FilmStripLook::drawFrame (juce::Graphics& g, int sourceY, int frameWidth, int frameHeight,
                               int destX, int destY, int destWidth, int destHeight) const
{
    // The source rectangle always starts at column 0, since the frames sit one below the other.
    g.drawImage (strip, destX, destY, destWidth, destHeight, 0, sourceY, frameWidth, frameHeight, false);
}

juce::Slider::SliderLayout keyRowSliderLayout (const qiv::KeyRow& keys, int frameLeft, const juce::Slider& slider)
{
    // Whole positions change over halfway between two positions of the track, which puts the
    // change-overs on the key edges. The track starts on a whole pixel; a click lands on whole
    // pixels, so the change-over half a pixel before a key's first column still gives it that key.
    const float first = (float) frameLeft + keys.keyCentre (0);
    // keys.keys - 1 is the index of the last key.
    const float last = (float) frameLeft + keys.keyCentre (keys.keys - 1);
    juce::Slider::SliderLayout layout;
    // The left edge is floored to a whole pixel and the width is rounded. The track spans the
    // control's full height from y 0.
    layout.sliderBounds = { (int) std::floor (first), 0, juce::roundToInt (last - first), slider.getHeight() };
    return layout;
}

//==============================================================================
ButtonHelpLook::ButtonHelpLook()
    : FilmStripLook (ToolkitArt::help_icon_png, ToolkitArt::help_icon_pngSize)
{
}

void ButtonHelpLook::drawToggleButton (juce::Graphics& g, juce::ToggleButton&, bool isMouseOverButton, bool)
{
    g.setOpacity (1.0f);
    // Only hover picks the frame; the toggle state and the pressed flag are ignored.
    drawFrame (g, isMouseOverButton ? 11 : 0, 11, 11, 0, 0, 11, 11);
}

//==============================================================================
ButtonLook1::ButtonLook1()
    : FilmStripLook (ToolkitArt::lrms_switch_png, ToolkitArt::lrms_switch_pngSize)
{
}

void ButtonLook1::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    g.setOpacity (1.0f);
    // Toggle on draws the lower frame at y 24; hover and press change nothing.
    drawFrame (g, button.getToggleState() ? 24 : 0, 87, 24, 0, 0, 87, 24);
}

//==============================================================================
SliderHoldLook::SliderHoldLook()
    : FilmStripLook (ToolkitArt::hold_selector_png, ToolkitArt::hold_selector_pngSize)
{
}

juce::Slider::SliderLayout SliderHoldLook::getSliderLayout (juce::Slider& slider)
{
    // The same frameLeft is used when drawing, so the track and the artwork line up.
    return keyRowSliderLayout (qiv::holdSelectorKeys, frameLeft, slider);
}

void SliderHoldLook::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                       juce::Slider::SliderStyle, juce::Slider& slider)
{
    g.setOpacity (1.0f);
    // Any value other than 0 or 2, a fractional one included, shows the Infinity frame at y 48.
    const double value = slider.getValue();
    // Strip order is Off, On, Infinity (values 0, 2, 1).
    const int sourceY = value == 0.0 ? 0 : (value == 2.0 ? 24 : 48);
    // One column wider than the strip; the framework clips the source to the image, so the last
    // column stays empty.
    drawFrame (g, sourceY, 87, 24, frameLeft, 0, 87, 24);
}

//==============================================================================
SliderMidAttenLook::SliderMidAttenLook()
    : FilmStripLook (ToolkitArt::midatten_selector_png, ToolkitArt::midatten_selector_pngSize)
{
}

void SliderMidAttenLook::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                           juce::Slider::SliderStyle, juce::Slider& slider)
{
    g.setOpacity (1.0f);
    const double value = slider.getValue();
    // Value 0 shows M0, value 2 shows M6 at y 134, and anything else shows M3 at y 67, matching
    // the strip order M0, M3, M6.
    const int sourceY = value == 0.0 ? 0 : (value == 2.0 ? 134 : 67);
    drawFrame (g, sourceY, 70, 67, 0, 0, 70, 67);
}

//==============================================================================
Slider1Look::Slider1Look()
    : FilmStripLook (ToolkitArt::knob_strip_png, ToolkitArt::knob_strip_pngSize)
{
}

void Slider1Look::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                    juce::Slider& slider)
{
    g.setOpacity (1.0f);
    // With a maximum of 20, value 10 gives frame 25 at y 1025, and value 20 gives frame 50, the
    // last of the 51.
    const double frame = std::floor (slider.getValue() * 50.0 / slider.getMaximum());
    drawFrame (g, knobFrameHeight * (int) frame, knobFrameWidth, knobFrameHeight, x, y, width, height);
}

//==============================================================================
SliderRefLook::SliderRefLook()
    : FilmStripLook (ToolkitArt::knob_strip_png, ToolkitArt::knob_strip_pngSize)
{
}

void SliderRefLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                      juce::Slider& slider)
{
    g.setOpacity (1.0f);
    // The step factor is a single-precision constant; the product is formed in double.
    constexpr float framesPerStep = 2.09f;
    // Value 12 gives 25.08, so frame 25. Value 24 gives 50.16, so frame 50, the last frame.
    const double frame = std::floor (slider.getValue() * (double) framesPerStep);
    drawFrame (g, knobFrameHeight * (int) frame, knobFrameWidth, knobFrameHeight, x, y, width, height);
}

//==============================================================================
Slider2Look::Slider2Look()
    : FilmStripLook (ToolkitArt::knob_strip_png, ToolkitArt::knob_strip_pngSize)
{
}

void Slider2Look::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                    float p, float, float, juce::Slider&)
{
    g.setOpacity (1.0f);

    // Thresholds are single-precision constants compared with the single-precision position.
    int sourceY;
    // The tests run from the top, so a position of exactly 1 is caught before the 0.6 test.
    // Positions 0, 1/3, 2/3 and 1 pick 246, 779, 1312 and 1804, which are frames 6, 19, 32 and 44.
    if (p == 1.0f)       sourceY = 1804;
    else if (p >= 0.6f)  sourceY = 1312;
    else if (p >= 0.3f)  sourceY = 779;
    else if (p == 0.0f)  sourceY = 246;
    else                 return;

    drawFrame (g, sourceY, knobFrameWidth, knobFrameHeight, x, y, width, height);
}

//==============================================================================
Slider3Look::Slider3Look()
    : FilmStripLook (ToolkitArt::knob_strip_png, ToolkitArt::knob_strip_pngSize)
{
}

void Slider3Look::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                    float p, float, float, juce::Slider&)
{
    g.setOpacity (1.0f);

    // Single-precision thresholds: 0.7f lies below 0.7, so a position that is 0.7 in single
    // precision reaches the 0.7 frame.
    int sourceY;
    // Position 5/9 (about 0.556) passes the 0.5 test and draws y 1148, frame 28. Position 1/9
    // (about 0.111) draws 328, frame 8, and 0 draws frame 2.
    if (p == 0.0f)       sourceY = 82;
    else if (p == 1.0f)  sourceY = 1968;
    else if (p >= 0.8f)  sourceY = 1722;
    else if (p >= 0.7f)  sourceY = 1517;
    else if (p >= 0.6f)  sourceY = 1353;
    else if (p >= 0.5f)  sourceY = 1148;
    else if (p >= 0.4f)  sourceY = 943;
    else if (p >= 0.3f)  sourceY = 738;
    else if (p >= 0.2f)  sourceY = 492;
    else if (p >= 0.1f)  sourceY = 328;
    else                 return;

    drawFrame (g, sourceY, knobFrameWidth, knobFrameHeight, x, y, width, height);
}
