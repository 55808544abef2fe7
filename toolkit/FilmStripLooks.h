#pragma once

#include "SwitchKeys.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Looks that draw a knob, selector or switch as one frame of a film strip: a PNG in which all
// positions of the control are painted one below the other, each frame as wide as the image.
// Each class replaces exactly one drawing operation of the framework's default look and only
// chooses which frame to copy; everything else (layout, mouse handling) stays the framework's.
//
// Ownership: the pages own their looks as members and delete them with themselves. The looks
// are deliberately NOT DeletedAtShutdown objects: the framework would otherwise delete, at
// shutdown, objects it does not own (page members), a double deletion whenever a page is still
// alive then or is destroyed afterwards.
//
// Detaching: a control keeps only a weak reference to its look, and the framework asserts when
// a look dies while a control still uses it (and the control silently falls back to the default
// look). Pages should therefore attach looks with attachTo() rather than setLookAndFeel(): a
// look remembers the controls it was attached to and detaches those still using it when it is
// destroyed, so the page's member order no longer matters. detachAll() does the same earlier.

class FilmStripLook : public juce::LookAndFeel_V4
{
public:
    ~FilmStripLook() override;

    // Sets this look on the control and remembers the control so that it can be detached.
    void attachTo (juce::Component& control);

    // Resets the look of every remembered control that still uses this look.
    void detachAll();

    // The decoded strip; empty if the embedded image could not be decoded.
    const juce::Image& getStrip() const noexcept { return strip; }

protected:
    FilmStripLook (const void* pngData, int pngSize);

    // Copies the frame at (0, sourceY, frameWidth, frameHeight) of the strip into the destination
    // at full opacity, scaled to the destination if the sizes differ, without filling the alpha
    // channel with the current brush.
    void drawFrame (juce::Graphics& g, int sourceY, int frameWidth, int frameHeight,
                    int destX, int destY, int destWidth, int destHeight) const;

private:
    juce::Image strip;
    juce::Array<juce::Component::SafePointer<juce::Component>> attachedControls;

    JUCE_DECLARE_NON_COPYABLE (FilmStripLook)
};

// The layout of a horizontal slider drawn as a row of keys, one per whole position, its frame
// frameLeft pixels into the control: the track runs from the middle of the first key to the
// middle of the last, so a click selects the key under it. No text box.
juce::Slider::SliderLayout keyRowSliderLayout (const qiv::KeyRow& keys, int frameLeft, const juce::Slider& slider);

// Help icon (11 x 22, frames of 11 x 11): second frame while the mouse is over the button.
class ButtonHelpLook : public FilmStripLook
{
public:
    ButtonHelpLook();
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isMouseOverButton, bool isButtonDown) override;
};

// LR/MS switch (87 x 48, frames of 87 x 24): second frame exactly while the toggle state is on.
class ButtonLook1 : public FilmStripLook
{
public:
    ButtonLook1();
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isMouseOverButton, bool isButtonDown) override;
};

// Hold selector (86 x 72, frames of 86 x 24 in the order Off, On, Infinity). The frame is drawn
// 87 x 24, unscaled, frameLeft pixels into the control, so its right-hand columns fall outside
// it; the strip's artwork keeps its picture to the left accordingly. A click selects the key
// under it (between keys, the nearer one): the slider's track runs from the middle of the Off
// key to the middle of the On key, so the framework's rounding to whole positions changes over
// exactly at the key edges.
class SliderHoldLook : public FilmStripLook
{
public:
    static constexpr int frameLeft = 12;

    SliderHoldLook();
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
};

// M attenuation selector (70 x 201, frames of 70 x 67: M0, M3, M6), drawn at the control's origin.
class SliderMidAttenLook : public FilmStripLook
{
public:
    SliderMidAttenLook();
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
};

// The time knobs: frame floor(value x 50 / maximum) of the 51-frame knob strip.
class Slider1Look : public FilmStripLook
{
public:
    Slider1Look();
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;
};

// The reference knob (0 to 24): frame floor(value x 2.09), 2.09 being a single-precision constant.
class SliderRefLook : public FilmStripLook
{
public:
    SliderRefLook();
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;
};

// The over reference knob: four frames chosen from the single-precision position; positions
// strictly between 0 and 0.3 draw nothing.
class Slider2Look : public FilmStripLook
{
public:
    Slider2Look();
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;
};

// The over count knob: ten frames chosen from the single-precision position; positions strictly
// between 0 and 0.1 draw nothing.
class Slider3Look : public FilmStripLook
{
public:
    Slider3Look();
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;
};
