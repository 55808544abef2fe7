// Renders the meters over their page backgrounds, the back page with its controls and enlarged
// film strips into PNG files, for looking at the artwork. Usage: qiv_render_previews <folder>

#include "BroltArt.h"
#include "PeakArt.h"
#include "FilmStripLooks.h"
#include "FineSliders.h"
#include "BroltLayout.h"
#include "PeakMeterScale.h"
#include "PeakNeedleMeter.h"
#include "ToolkitArt.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
// A fixed 540 by 167 component that draws its background image stretched over its whole bounds,
// with the meters and controls added as children on top. mouseDown is overridden to do nothing.
class Page : public juce::Component
{
public:
    explicit Page (juce::Image bg) : background (std::move (bg)) { setSize (540, 167); }
    void paint (juce::Graphics& g) override { g.drawImage (background, getLocalBounds().toFloat()); }
    void mouseDown (const juce::MouseEvent&) override {}

private:
    juce::Image background;
};

// The file is deleted first because a juce::FileOutputStream opened on an existing file writes
// from its end. Without this, a second run would append the new PNG after the old bytes.
void save (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

// The copy is filled with opaque grey so transparent pixels stay visible. Low resampling quality
// gives nearest-neighbour scaling, so each source pixel becomes a factor-by-factor block. For
// example, a 43 by 410 clip at factor 4 becomes 172 by 1640.
juce::Image enlarged (const juce::Image& source, int factor)
{
    juce::Image big (juce::Image::ARGB, source.getWidth() * factor, source.getHeight() * factor, true);
    juce::Graphics g (big);
    g.fillAll (juce::Colour (0xff606060));
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (source, juce::AffineTransform::scale ((float) factor));
    return big;
}

juce::Image loadBrolt (const void* data, int size) { return juce::ImageCache::getFromMemory (data, size); }

// Values are passed straight to the meters. led goes only to the left meter, and the right meter
// always gets -1. led also picks the hold slider position below.
void renderFront (const juce::File& dir, bool ms, float left, float right, float holdL, float holdR, int led,
                  const juce::String& name)
{
    Page page (ms ? loadBrolt (BroltArt::front_ms_png, BroltArt::front_ms_pngSize)
                  : loadBrolt (BroltArt::front_lr_png, BroltArt::front_lr_pngSize));
    using namespace peak;
    using namespace brolt::layout;
    // Pivots, needle and hold radii and bounds all come from brolt::layout, so the preview matches
    // that layout.
    peak::COldVuMeter2 meterL (leftPivotX, pivotY, needleInnerRadius, needleOuterRadius, holdInnerRadius, holdOuterRadius);
    peak::COldVuMeter2 meterR (rightPivotX, pivotY, needleInnerRadius, needleOuterRadius, holdInnerRadius, holdOuterRadius);
    meterL.setBounds (leftMeterX, metersY, meterWidth, meterHeight);
    meterR.setBounds (rightMeterX, metersY, meterWidth, meterHeight);
    meterL.holdShown = meterR.holdShown = true;
    meterL.setValues (left, (float) led, holdL);
    meterR.setValues (right, -1.0f, holdR);
    page.addAndMakeVisible (meterL);
    page.addAndMakeVisible (meterR);

    SliderHoldLook holdLook;
    ButtonLook1 lrmsLook;
    ButtonHelpLook helpLook;
    juce::Slider hold (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    hold.setRange (0.0, 2.0, 1.0);
    // A led of 1 puts the three-step hold slider at 2. Any other value, such as 0 or -1, puts it
    // at 1.
    hold.setValue (led == 1 ? 2.0 : 1.0, juce::dontSendNotification);
    hold.setBounds (433, 142, 87, 24);
    holdLook.attachTo (hold);
    juce::ToggleButton lrms, help;
    lrms.setToggleState (ms, juce::dontSendNotification);
    lrms.setBounds (8, 142, 87, 24);
    lrmsLook.attachTo (lrms);
    help.setBounds (528, 0, 16, 14);
    helpLook.attachTo (help);
    page.addAndMakeVisible (hold);
    page.addAndMakeVisible (lrms);
    page.addAndMakeVisible (help);

    // The snapshot includes every child. The left 270 by 167 half is also saved enlarged three
    // times, giving 810 by 501 pixels.
    const auto shot = page.createComponentSnapshot (page.getLocalBounds());
    save (shot, dir.getChildFile (name + ".png"));
    save (enlarged (shot.getClippedImage ({ 0, 0, 270, 167 }), 3), dir.getChildFile (name + "_left_x3.png"));
}

// position, from 0 to 1, sets every control to the same fraction of its own integer range,
// rounded. For example, 0.5 gives reference 12 of 24 and overCount round(4.5) = 5 of 9.
void renderBack (const juce::File& dir, double position)
{
    Page page (loadBrolt (BroltArt::back_png, BroltArt::back_pngSize));
    Slider1Look knobLook;
    Slider2Look overRefLook;
    Slider3Look overCountLook;
    SliderRefLook refLook;
    SliderMidAttenLook midLook;
    mySlider1 reference;
    mySlider2 integration;
    mySlider holdTime, returnTime;
    juce::Slider overRef, overCount, midAtten (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    struct Row { juce::Slider* s; FilmStripLook* look; juce::Rectangle<int> bounds; double max; };
    const Row rows[] = {
        { &reference, &refLook, { 24, 34, 43, 41 }, 24 }, { &integration, &knobLook, { 136, 33, 43, 41 }, 20 },
        { &holdTime, &knobLook, { 80, 109, 43, 41 }, 20 }, { &returnTime, &knobLook, { 192, 109, 43, 41 }, 20 },
        { &overRef, &overRefLook, { 418, 33, 43, 41 }, 3 }, { &overCount, &overCountLook, { 475, 109, 43, 41 }, 9 },
        { &midAtten, &midLook, { 200, 34, 70, 67 }, 2 },
    };
    for (const auto& r : rows)
    {
        // midAtten keeps the linear horizontal style from its constructor, while every other
        // control becomes a rotary knob.
        if (r.s != &midAtten)
            r.s->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        r.s->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        r.s->setRange (0.0, r.max, 1.0);
        r.s->setValue (std::round (r.max * position), juce::dontSendNotification);
        r.s->setBounds (r.bounds);
        r.look->attachTo (*r.s);
        page.addAndMakeVisible (*r.s);
    }
    const auto shot = page.createComponentSnapshot (page.getLocalBounds());
    // Drawing into the snapshot puts these fixed captions over the rendered controls. They are
    // constant strings, not the controls' values.
    juce::Graphics g (shot);
    g.setColour (juce::Colour ((juce::uint8) 178, (juce::uint8) 177, (juce::uint8) 177, 0.8f));
    g.setFont (10.0f);
    const std::pair<const char*, juce::Rectangle<int>> texts[] = {
        { "v.2.0.1", { 280, 84, 110, 14 } }, { "-12.0dBFS", { 14, 73, 62, 14 } }, { "10.1ms", { 132, 72, 52, 14 } },
        { "1.00s", { 187, 147, 52, 14 } }, { "1.00s", { 75, 147, 52, 14 } } };
    for (const auto& [text, box] : texts)
        g.drawFittedText (text, box, juce::Justification::centredBottom, 1, 0.7f);
    // The file name is the position as a percentage, so 0.5 gives back_50.
    const auto name = "back_" + juce::String (juce::roundToInt (position * 100));
    save (shot, dir.getChildFile (name + ".png"));
    save (enlarged (shot, 2), dir.getChildFile (name + "_x2.png"));
}
} // namespace

int main (int argc, char** argv)
{
    // Without a folder argument, the tool prints usage and exits with 2.
    if (argc < 2)
    {
        std::cerr << "usage: " << argv[0] << " <folder>\n";
        return 2;
    }
    // The GUI initialiser must exist before any component or cached image is made, and it lasts
    // until main returns.
    juce::ScopedJuceInitialiser_GUI initialiser;
    // A relative argument is taken from the working directory, and an absolute one is used as
    // given.
    const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    dir.createDirectory();

    // Reference level on the left with its hold at +4 dB; -8 dB on the right with hold at -4 dB.
    renderFront (dir, false, 1.0f, (float) peak::valueOfDecibels (-8.0), (float) peak::valueOfDecibels (4.0),
                 (float) peak::valueOfDecibels (-4.0), -1, "front_lr_ref");
    // This is the mid/side page with led 1, so the hold slider also shows position 2.
    renderFront (dir, true, (float) peak::valueOfDecibels (-12.0), (float) peak::valueOfDecibels (8.0),
                 (float) peak::valueOfDecibels (12.0), 32.0f, 1, "front_ms_m12_p8");
    // Raw linear values are passed here rather than decibels, with led 0.
    renderFront (dir, false, 0.0f, 0.16f, 0.16f, 6.25f, 0, "front_lr_stops");
    renderBack (dir, 0.0);
    renderBack (dir, 0.5);
    renderBack (dir, 1.0);

    // Each artwork image is decoded from memory and enlarged by the factor in its name. The knob
    // strip is first clipped to its top 43 by 410 pixels.
    const std::pair<const char*, juce::Image> strips[] = {
        { "strip_help_x8.png", enlarged (juce::ImageCache::getFromMemory (ToolkitArt::help_icon_png, ToolkitArt::help_icon_pngSize), 8) },
        { "strip_lrms_x4.png", enlarged (juce::ImageCache::getFromMemory (ToolkitArt::lrms_switch_png, ToolkitArt::lrms_switch_pngSize), 4) },
        { "strip_hold_x4.png", enlarged (juce::ImageCache::getFromMemory (ToolkitArt::hold_selector_png, ToolkitArt::hold_selector_pngSize), 4) },
        { "strip_midatten_x3.png", enlarged (juce::ImageCache::getFromMemory (ToolkitArt::midatten_selector_png, ToolkitArt::midatten_selector_pngSize), 3) },
        { "strip_knob_first10_x4.png", enlarged (juce::ImageCache::getFromMemory (ToolkitArt::knob_strip_png, ToolkitArt::knob_strip_pngSize).getClippedImage ({ 0, 0, 43, 410 }), 4) },
        { "strip_led_x6.png", enlarged (juce::ImageCache::getFromMemory (PeakArt::over_led_png, PeakArt::over_led_pngSize), 6) },
    };
    for (const auto& [name, image] : strips)
        save (image, dir.getChildFile (name));
    return 0;
}
