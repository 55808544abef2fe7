/*
 * Checks by pixels that each film-strip look draws the right piece of its strip. The cases cover
 * knobs by value and range, selectors by value, and buttons by toggle or mouse state. The expected
 * image is cut from the look's own strip through getStrip, and each comparison expects zero
 * differing pixels. Further tests cover scaling to the control's bounds and indifference to the
 * context's colour and opacity. They also cover one shared decoded strip and how a look detaches
 * from its controls when it is destroyed.
 */
#include "FilmStripLooks.h"
#include "KnobTestSupport.h"
#include "LookTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using qivtest::configureKnob;
using qivtest::countDifferentPixels;
using qivtest::expectKnobShowsFrame;
using qivtest::expectedFrame;
using qivtest::isFullyTransparent;
using qivtest::renderComponent;

namespace
{
// Each kind maps to one knob look class in makeKnobLook and to that class's name in nameOf.
enum class Knob { time, reference, overReference, overCount };

std::unique_ptr<FilmStripLook> makeKnobLook (Knob kind)
{
    switch (kind)
    {
        case Knob::time:          return std::make_unique<Slider1Look>();
        case Knob::reference:     return std::make_unique<SliderRefLook>();
        case Knob::overReference: return std::make_unique<Slider2Look>();
        case Knob::overCount:     return std::make_unique<Slider3Look>();
    }
    // Reached only for a value outside the four enumerators, giving an empty pointer.
    return {};
}

const char* nameOf (Knob kind)
{
    switch (kind)
    {
        case Knob::time:          return "Slider1Look";
        case Knob::reference:     return "SliderRefLook";
        case Knob::overReference: return "Slider2Look";
        case Knob::overCount:     return "Slider3Look";
    }
    // Reached only for a value outside the four enumerators; the trace then shows no name.
    return "";
}

// One knob check: the look, the upper end of a range starting at 0, the value set, and the frame
// index expected.
struct KnobCase
{
    Knob look;
    double maximum;
    double value;
    int frame;   // -1: the look draws nothing
};

// The products' knob ranges at whole and fine steps, plus the positions at which single
// precision decides (p = 0.7 in single precision lies below the double 0.7).
const KnobCase knobCases[] = {
    { Knob::reference, 24, 0, 0 },      { Knob::reference, 24, 1, 2 },      { Knob::reference, 24, 11, 22 },
    { Knob::reference, 24, 12, 25 },    { Knob::reference, 24, 13, 27 },    { Knob::reference, 24, 23, 48 },
    { Knob::reference, 24, 23.9, 49 },  { Knob::reference, 24, 24, 50 },    { Knob::reference, 24, 12.3, 25 },
    { Knob::time, 20, 0, 0 },           { Knob::time, 20, 0.25, 0 },        { Knob::time, 20, 0.5, 1 },
    { Knob::time, 20, 1, 2 },           { Knob::time, 20, 7, 17 },          { Knob::time, 20, 19.75, 49 },
    { Knob::time, 20, 20, 50 },         { Knob::time, 10, 5, 25 },          // frame follows the maximum
    { Knob::overReference, 3, 0, 6 },   { Knob::overReference, 3, 1, 19 },  { Knob::overReference, 3, 2, 32 },
    { Knob::overReference, 3, 3, 44 },  { Knob::overReference, 3, 0.5, -1 }, { Knob::overReference, 3, 0.89, -1 },
    { Knob::overReference, 3, 2.999, 32 },
    { Knob::overCount, 9, 0, 2 },       { Knob::overCount, 9, 1, 8 },       { Knob::overCount, 9, 2, 12 },
    { Knob::overCount, 9, 3, 18 },      { Knob::overCount, 9, 4, 23 },      { Knob::overCount, 9, 5, 28 },
    { Knob::overCount, 9, 6, 33 },      { Knob::overCount, 9, 7, 37 },      { Knob::overCount, 9, 8, 42 },
    { Knob::overCount, 9, 9, 48 },      { Knob::overCount, 9, 0.5, -1 },    { Knob::overCount, 9, 6.3, 37 },
    { Knob::overCount, 10, 7, 37 },     { Knob::overCount, 20, 1, -1 },
};
} // namespace

// A fresh look is made for every case, so no state carries between cases. The trace names the
// look, maximum and value of a failing case.
TEST (FilmStripLooks, KnobsShowTheFrameOfTheirRule)
{
    for (const auto& c : knobCases)
    {
        SCOPED_TRACE (juce::String (nameOf (c.look)) + " max " + juce::String (c.maximum) + " value " + juce::String (c.value));
        auto look = makeKnobLook (c.look);
        expectKnobShowsFrame (*look, c.maximum, c.value, c.frame);
    }
}

TEST (FilmStripLooks, KnobFramesAreScaledToTheArea)
{
    Slider1Look look;
    juce::Slider knob;
    // Maximum 20 and value 20, the table's last time case, so frame 50 is expected.
    configureKnob (knob, 20, 20);
    knob.setBounds (0, 0, 86, 82);
    look.attachTo (knob);

    // Starts fully transparent, like the parts of the rendered knob the look leaves alone.
    juce::Image expected (juce::Image::ARGB, 86, 82, true);
    {
        juce::Graphics g (expected);
        // With frames 43 by 41 pixels, frame 50 begins at row 41 × 50 = 2050. It is stretched to
        // the knob's 86 by 82, twice each way, and the final false keeps the current brush out of
        // the alpha.
        g.drawImage (look.getStrip(), 0, 0, 86, 82, 0, 41 * 50, 43, 41, false);
    }
    EXPECT_EQ (0, countDifferentPixels (renderComponent (knob), expected));
}

TEST (FilmStripLooks, SelectorsShowTheFrameOfTheirValue)
{
    // The hold look shows frames at rows 0, 48 and 24 for values 0, 1 and 2, and 0.5 shows the
    // frame of 1. The M attenuation look's rows are value × 67, and 1.5 shows the frame of 1, at
    // row 67.
    struct Case { bool hold; double value; int sourceY; };
    const Case cases[] = {
        { true, 0, 0 }, { true, 1, 48 }, { true, 2, 24 }, { true, 0.5, 48 },
        { false, 0, 0 }, { false, 1, 67 }, { false, 2, 134 }, { false, 1.5, 67 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.hold ? "hold " : "M attenuation ") + juce::String (c.value));
        SliderHoldLook holdLook;
        SliderMidAttenLook midLook;
        juce::Slider selector (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        // An interval of 0 leaves fractional values such as 0.5 and 1.5 unsnapped, so the look
        // itself chooses their frame.
        selector.setRange (0.0, 2.0, 0.0);
        selector.setValue (c.value, juce::dontSendNotification);
        if (c.hold)
        {
            selector.setBounds (0, 0, 87, 24);
            holdLook.attachTo (selector);
            // Drawn unscaled frameLeft pixels into the control, one column wider than the strip.
            EXPECT_EQ (0, countDifferentPixels (renderComponent (selector),
                                                expectedFrame (holdLook.getStrip(), c.sourceY, 87, 24, 87, 24,
                                                               SliderHoldLook::frameLeft, 0)));
        }
        else
        {
            selector.setBounds (0, 0, 70, 67);
            midLook.attachTo (selector);
            EXPECT_EQ (0, countDifferentPixels (renderComponent (selector), expectedFrame (midLook.getStrip(), c.sourceY, 70, 67, 70, 67)));
        }
    }
}

TEST (FilmStripLooks, ButtonsFollowToggleStateOrMouseOnly)
{
    ButtonLook1 lrmsLook;
    ButtonHelpLook helpLook;
    juce::ToggleButton button;

    // All eight combinations of toggle state, mouse-over and mouse-down, on one button.
    for (const bool on : { false, true })
        for (const bool over : { false, true })
            for (const bool down : { false, true })
            {
                SCOPED_TRACE (juce::String ("on ") + (on ? "1" : "0") + " over " + (over ? "1" : "0") + " down " + (down ? "1" : "0"));
                button.setToggleState (on, juce::dontSendNotification);

                juce::Image lrms (juce::Image::ARGB, 87, 24, true);
                {
                    juce::Graphics g (lrms);
                    // Calling the look directly lets over and down be forced without any real
                    // mouse.
                    lrmsLook.drawToggleButton (g, button, over, down);
                }
                // The frame depends on the toggle state alone: row 24 when on, row 0 when off,
                // whatever over and down are.
                EXPECT_EQ (0, countDifferentPixels (lrms, expectedFrame (lrmsLook.getStrip(), on ? 24 : 0, 87, 24, 87, 24)));

                juce::Image help (juce::Image::ARGB, 16, 14, true);
                {
                    juce::Graphics g (help);
                    helpLook.drawToggleButton (g, button, over, down);
                }
                // The frame depends on mouse-over alone: row 11 when over, else row 0. An 11 by 11
                // frame is expected inside the 16 by 14 image.
                EXPECT_EQ (0, countDifferentPixels (help, expectedFrame (helpLook.getStrip(), over ? 11 : 0, 11, 11, 16, 14)));
            }

    // Through the button's own paint as well.
    button.setBounds (0, 0, 87, 24);
    // Toggled on, the button's own paint must show the same row-24 frame.
    button.setToggleState (true, juce::dontSendNotification);
    lrmsLook.attachTo (button);
    EXPECT_EQ (0, countDifferentPixels (renderComponent (button), expectedFrame (lrmsLook.getStrip(), 24, 87, 24, 87, 24)));
}

// The looks draw at full opacity whatever the context's opacity, and never fill the image's
// alpha with the current colour.
TEST (FilmStripLooks, ContextOpacityAndColourDoNotLeakIntoTheFrame)
{
    SliderRefLook look;
    juce::Slider knob;
    configureKnob (knob, 24, 12);

    juce::Image image (juce::Image::ARGB, 43, 41, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::green.withAlpha (0.5f));
        // Position 0.5 is value 12 of 24, so frame 25 at row 41 × 25 = 1025 is expected, as in the
        // table.
        look.drawRotarySlider (g, 0, 0, 43, 41, 0.5f, 0.0f, 1.0f, knob);
    }
    EXPECT_EQ (0, countDifferentPixels (image, expectedFrame (look.getStrip(), 41 * 25, 43, 41, 43, 41)));
}

TEST (FilmStripLooks, NoFrameMeansNothingIsDrawn)
{
    Slider2Look look;
    juce::Slider knob;
    configureKnob (knob, 3, 0.6);   // p = 0.2

    // Filled opaque orange and not cleared, so a pixel drawn by the look, even a transparent one,
    // would show as a difference from the copy.
    juce::Image image (juce::Image::ARGB, 43, 41, false);
    image.clear (image.getBounds(), juce::Colours::orange);
    const auto before = image.createCopy();
    {
        juce::Graphics g (image);
        // In the table, values 0.5 and 0.89 of 3 also give no frame for this look.
        look.drawRotarySlider (g, 0, 0, 43, 41, 0.2f, 0.0f, 1.0f, knob);
    }
    EXPECT_EQ (0, countDifferentPixels (image, before));
}

TEST (FilmStripLooks, StripsShareOneDecodedImage)
{
    Slider1Look a;
    Slider3Look b;
    ASSERT_TRUE (a.getStrip().isValid());
    // Equal pixel-data pointers show that two different look classes use one decoded image rather
    // than one each.
    EXPECT_EQ (a.getStrip().getPixelData(), b.getStrip().getPixelData());
}

// A look that goes before its control detaches itself, so the control never refers to a dead
// look and falls back to the default look.
TEST (FilmStripLooks, LookDetachesItsControlsWhenItGoes)
{
    juce::Slider first, second;
    juce::ToggleButton survivor;
    {
        auto look = std::make_unique<Slider1Look>();
        {
            juce::Slider shortLived;
            // This control is destroyed while the look lives on; the look must not touch it later,
            // when it is reset.
            look->attachTo (shortLived);
        }   // a control deleted first is simply forgotten
        look->attachTo (first);
        look->attachTo (second);
        EXPECT_EQ (&first.getLookAndFeel(), look.get());
        // Destroying the look while both controls live must set both back to the default look.
        look.reset();
    }
    EXPECT_EQ (&first.getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
    EXPECT_EQ (&second.getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());

    // A control that has been given another look meanwhile keeps that one.
    ButtonLook1 other;
    {
        ButtonHelpLook help;
        help.attachTo (survivor);
        // Reassigned before the help look goes, so the help look's destruction must leave this
        // control alone.
        other.attachTo (survivor);
    }
    EXPECT_EQ (&survivor.getLookAndFeel(), &other);

    // Detaching without destroying the look also restores the default look.
    other.detachAll();
    EXPECT_EQ (&survivor.getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
}
