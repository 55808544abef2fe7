// The framework deletes every registered DeletedAtShutdown object when it shuts down. Looks are
// owned by their pages, so they must not be among them: here the shutdown deletion runs while
// page-owned looks (members of a struct on the stack) are alive; a registered look would be
// deleted by it (undefined behaviour, a crash or a double deletion later).
// Its own executable: deleting the framework's singletons disturbs other tests in the process.

#include "FilmStripLooks.h"
#include "LookTestSupport.h"

#include <gtest/gtest.h>

TEST (LookShutdown, PageOwnedLooksSurviveTheShutdownDeletion)
{
    struct PageLike
    {
        ButtonHelpLook help;
        ButtonLook1 lrms;
        SliderHoldLook hold;
        SliderMidAttenLook midAtten;
        Slider1Look knob;
        SliderRefLook reference;
        Slider2Look overReference;
        Slider3Look overCount;
        juce::Slider knobControl;
    };

    auto page = std::make_unique<PageLike>();
    page->knob.attachTo (page->knobControl);
    page->knobControl.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    page->knobControl.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    page->knobControl.setRange (0.0, 20.0, 1.0);
    page->knobControl.setValue (20.0, juce::dontSendNotification);
    page->knobControl.setBounds (0, 0, 43, 41);

    juce::DeletedAtShutdown::deleteAll();

    // Still alive and still drawing its strip.
    const auto shot = qivtest::renderComponent (page->knobControl);
    EXPECT_EQ (0, qivtest::countDifferentPixels (shot, qivtest::expectedFrame (page->knob.getStrip(), 41 * 50, 43, 41, 43, 41)));

    page.reset();   // the page deletes its looks itself, exactly once
    SUCCEED();
}

static_assert (! std::is_base_of_v<juce::DeletedAtShutdown, FilmStripLook>,
               "looks are owned by their pages, not by the framework's shutdown");
