/*
 * Exercises the Tessil plugin's window through its real components, driving them with synthetic
 * mouse events, direct timer ticks and hand-set processor fields instead of a running host. The
 * free tests check the film-strip looks, the knobs' shift behaviour and each page's layout and
 * messages in isolation. TessilWindowTest opens a processor and editor per test, starting from
 * cleared stored settings, and places the latest block in time so that each manual tick sees a
 * chosen elapsed fraction. The remaining tests follow values from the shared settings and the
 * processor's display fields through the editor's tick and change handlers into knobs, labels,
 * LEDs and composed faces.
 */
#include "KnobTestSupport.h"
#include "LookTestSupport.h"
#include "SettingsStore.h"
#include "TessilEditor.h"
#include "TessilLooks.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"
#include "VuFace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using qivtest::configureKnob;
using qivtest::countDifferentPixels;
using qivtest::expectedFrame;
using qivtest::isFullyTransparent;
using qivtest::renderComponent;
using tessil::settings;
using P = tessil::QivTessilAudioProcessor;

namespace
{
// Passed to the knobs' modifierKeysChanged to switch fine steps on; the empty set below switches
// them back off.
const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys none;

using qivtest::pump;

// A downAt with a negative x stands for "not given", so a call with only a position yields a press
// at that point; the event counts as dragged only when the two points differ.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt = { -1.0f, -1.0f },
                          juce::ModifierKeys mods = {})
{
    if (downAt.x < 0.0f)
        downAt = at;
    // The same time serves as both the event time and the press time, and the click count is 1, so
    // no event built here reads as a double click.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downAt, now, 1,
                             at != downAt);
}

void click (juce::Component& c, juce::Point<int> at, juce::ModifierKeys mods = {})
{
    // Only mouseDown is sent, because the pages and meters under test act on the press; no release
    // follows.
    c.mouseDown (mouseAt (c, at.toFloat(), at.toFloat(), mods));
}

// A vertical drag upwards from y 200: the press, one move by `pixels` and the release at the moved
// point, all carrying the same modifiers.
void dragUp (juce::Slider& knob, float pixels, juce::ModifierKeys mods)
{
    // Passing an empty downAt lets mouseAt treat the press as undragged at (20, 200).
    knob.mouseDown (mouseAt (knob, { 20.0f, 200.0f }, {}, mods));
    knob.mouseDrag (mouseAt (knob, { 20.0f, 200.0f - pixels }, { 20.0f, 200.0f }, mods));
    knob.mouseUp (mouseAt (knob, { 20.0f, 200.0f - pixels }, { 20.0f, 200.0f }, mods));
}

// The face rectangles of the front page.
const juce::Rectangle<int> leftFace (12, 16, 250, 122), rightFace (277, 16, 250, 122);

// Whether the image shows strip row `row` unscaled in the rectangle.
bool showsRow (const juce::Image& image, const juce::Image& strip, int row, juce::Rectangle<int> face)
{
    // A strip row is 122 pixels high, so row 3 is read from y 366; the face must match the row
    // pixel for pixel, with no scaling.
    return countDifferentPixels (image.getClippedImage (face).createCopy(),
                                 strip.getClippedImage ({ 0, 122 * row, 250, 122 }).createCopy()) == 0;
}

// The largest difference of any colour channel between two images of one size.
int maxChannelDifference (const juce::Image& a, const juce::Image& b)
{
    // Alpha is not compared, and `b` must be at least as large as `a`, since only `a`'s size is
    // walked.
    int most = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            most = juce::jmax (most, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                               std::abs (p.getBlue() - q.getBlue()));
        }
    return most;
}

using qivtest::HostListener;
} // namespace

//==============================================================================
TEST (TessilLooks, BacklightKnobShowsOneFixedFramePerLevel)
{
    // The whole positions 0 to 4 step five frames from 15, so value 2 is frame 25; the fractional
    // values are listed with -1 instead of a frame.
    struct Case { double value; int frame; };
    const Case cases[] = { { 0, 15 }, { 1, 20 }, { 2, 25 }, { 3, 30 }, { 4, 35 }, { 0.5, -1 }, { 2.25, -1 }, { 3.999, -1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        tessil::Slider1Look look;
        qivtest::expectKnobShowsFrame (look, 4, c.value, c.frame);
    }
}

TEST (TessilLooks, KnobsWithTheSharedRulesShowTheirFrames)
{
    enum Kind { uni, refLed, overLed };
    struct Case { Kind kind; double maximum, value; int frame; };
    // For the uni look, frames follow 50 per 20 units: 7.25 gives 18.125, listed as frame 18.
    const Case cases[] = {
        { uni, 20, 10, 25 },    { uni, 20, 0, 0 },       { uni, 20, 20, 50 },     { uni, 20, 7.25, 18 },
        { refLed, 3, 0, 6 },    { refLed, 3, 1, 19 },    { refLed, 3, 2, 32 },    { refLed, 3, 3, 44 },
        { refLed, 3, 0.5, -1 },
        { overLed, 9, 0, 2 },   { overLed, 9, 1, 8 },    { overLed, 9, 7, 37 },   { overLed, 9, 9, 48 },
        { overLed, 9, 0.5, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.kind) + " at " + juce::String (c.value));
        // The three looks share the FilmStripLook base, so one helper call checks every kind.
        std::unique_ptr<FilmStripLook> look;
        if (c.kind == uni)
            look = std::make_unique<tessil::SliderUniLook>();
        else if (c.kind == refLed)
            look = std::make_unique<tessil::SliderRefLedLook>();
        else
            look = std::make_unique<tessil::SliderOverLedLook>();
        qivtest::expectKnobShowsFrame (*look, c.maximum, c.value, c.frame);
    }
}

TEST (TessilLooks, MeterTypeSwitchShowsTheTypeScaledToTheButton)
{
    tessil::ButtonLook look;
    // The strip stacks two 41-row frames: off is read from row 0 and on from row 41.
    ASSERT_EQ (65, look.getStrip().getWidth());
    ASSERT_EQ (82, look.getStrip().getHeight());

    for (bool on : { false, true })
    {
        SCOPED_TRACE (on);
        juce::ToggleButton button;
        look.attachTo (button);
        button.setToggleState (on, juce::dontSendNotification);

        // On a button of the frame's size the frame is copied as it is; mouse states change nothing.
        button.setBounds (0, 0, 65, 41);
        // Set to the hover state so that a look drawing mouse states differently would fail the
        // pixel comparison.
        button.setState (juce::Button::buttonOver);
        EXPECT_EQ (0, countDifferentPixels (renderComponent (button), expectedFrame (look.getStrip(), on ? 41 : 0, 65, 41, 65, 41)));

        // At twice the frame size the button must match the frame scaled by drawImage into 130 by
        // 82.
        button.setBounds (0, 0, 130, 82);
        juce::Image expected (juce::Image::ARGB, 130, 82, true);
        {
            juce::Graphics g (expected);
            g.drawImage (look.getStrip(), 0, 0, 130, 82, 0, on ? 41 : 0, 65, 41, false);
        }
        EXPECT_EQ (0, countDifferentPixels (renderComponent (button), expected));
    }
}

TEST (TessilLooks, MidAttenSelectorShowsItsPosition)
{
    struct Case { double value; int sourceY; };
    // The fractional values both map to row 41; neither truncation (0.25 would give row 0) nor
    // rounding (1.5 would give row 82) yields that table.
    const Case cases[] = { { 0, 0 }, { 1, 41 }, { 2, 82 }, { 1.5, 41 }, { 0.25, 41 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        tessil::SliderMidAttenLook look;
        // Three frames of 41 rows, one per selector position 0, 1 and 2.
        ASSERT_EQ (123, look.getStrip().getHeight());
        juce::Slider selector (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        selector.setRange (0.0, 2.0, 0.0);
        selector.setValue (c.value, juce::dontSendNotification);
        selector.setBounds (0, 0, 70, 41);
        look.attachTo (selector);
        EXPECT_EQ (0, countDifferentPixels (renderComponent (selector), expectedFrame (look.getStrip(), c.sourceY, 70, 41, 70, 41)));
    }
}

//==============================================================================
TEST (TessilKnobs, ShiftTakesQuarterStepsOverFourTimesTheDragDistance)
{
    tessil::mySlider1 reference;
    tessil::myholdSlider hold;
    struct Knob { juce::Slider& knob; int& dragBase; double maximum; };
    // Both knob classes expose a public dragBase that the shift handling scales, so the same
    // checks run on each with its own maximum.
    for (auto k : { Knob { reference, reference.dragBase, 24.0 }, Knob { hold, hold.dragBase, 20.0 } })
    {
        SCOPED_TRACE (k.maximum);
        configureKnob (k.knob, k.maximum, 12);
        k.knob.setRange (0.0, k.maximum, 1.0);
        k.dragBase = 251; // a whole number of pixels: the fine distance is exactly four times it
        // With shift the interval drops to a quarter and the sensitivity grows fourfold, 251 × 4 =
        // 1004, while the maximum stays put.
        k.knob.modifierKeysChanged (shift);
        EXPECT_EQ (0.25, k.knob.getInterval());
        EXPECT_EQ (1004, k.knob.getMouseDragSensitivity());
        EXPECT_EQ (k.maximum, k.knob.getMaximum());
        // Releasing shift must restore the whole-step interval and dragBase itself as the
        // sensitivity.
        k.knob.modifierKeysChanged (none);
        EXPECT_EQ (1.0, k.knob.getInterval());
        EXPECT_EQ (251, k.knob.getMouseDragSensitivity());
        EXPECT_EQ (k.maximum, k.knob.getMaximum());
    }
}

TEST (TessilKnobs, ReferenceMovesInQuartersWithShiftAndSnapsOnRelease)
{
    tessil::mySlider1 reference;
    configureKnob (reference, 24, 12);
    reference.setRange (0.0, 24.0, 1.0);
    // The knob's current sensitivity becomes the base, so shift works on exactly four times it.
    reference.dragBase = reference.getMouseDragSensitivity();
    reference.modifierKeysChanged (shift);

    // 1000 px per 24: a quarter step is about 10.4 px.
    dragUp (reference, 10.5f, shift);
    // Starting from 12, set by configureKnob, one 10.5-pixel shift drag crosses one quarter step
    // and no more.
    EXPECT_EQ (12.25, reference.getValue());
    dragUp (reference, 10.5f, shift);
    EXPECT_EQ (12.5, reference.getValue());

    reference.modifierKeysChanged (none);
    // Releasing shift snaps the 12.5 reached by the fine drags to the whole step 13.
    EXPECT_EQ (13.0, reference.getValue());
}

//==============================================================================
namespace
{
// A parent that records the command messages its children post.
struct CommandRecorder : juce::Component
{
    // Command messages from a child arrive here when the child posts to its parent, so the list
    // shows which ids a knob sent.
    void handleCommandMessage (int id) override { ids.add (id); }
    juce::Array<int> ids;
};

struct ChangeCounter : juce::ChangeListener
{
    // Counts change broadcasts to check that a control reported, whatever its command.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};
} // namespace

TEST (TessilPages, FrontPageFlipsOnlyInItsHotZone)
{
    // Cleared so that the page reads its defaults; the backlight level of 2 checked at the end
    // depends on this.
    qivtest::clearSettings();
    tessil::FrontPanel front;
    struct Case { juce::Point<int> at; bool flips; };
    // The hot zone spans x 216 to 329 and starts at y 142: one pixel left (215), right (330) or
    // above (141) does not flip.
    const Case cases[] = { { { 216, 142 }, true }, { { 329, 166 }, true }, { { 270, 150 }, true },
                           { { 215, 150 }, false }, { { 330, 150 }, false }, { { 250, 141 }, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.at.toString());
        // The flag is reset before each click because the page only ever sets it.
        front.flipRequest = false;
        click (front, c.at);
        EXPECT_EQ (c.flips, front.flipRequest);
    }

    // A click on a meter asks for the hold reset and the LED clear, with any button; it never flips.
    front.flipRequest = false;
    // The right button is used to show that the meter does not filter by button.
    click (*front.meterR, { 120, 100 }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (front.meterR->holdResetRequest);
    EXPECT_TRUE (front.meterR->overClearRequest);
    EXPECT_FALSE (front.meterL->holdResetRequest);
    EXPECT_FALSE (front.flipRequest);

    // The meters are 116 high while the face rectangles are 122, so the lowest six face rows lie
    // outside the meters.
    EXPECT_EQ (juce::Rectangle<int> (12, 16, 250, 116), front.meterL->getBounds());
    EXPECT_EQ (juce::Rectangle<int> (277, 16, 250, 116), front.meterR->getBounds());
    EXPECT_EQ (juce::Rectangle<int> (8, 142, 87, 24), front.lrmsButton->getBounds());
    EXPECT_EQ (juce::Rectangle<int> (433, 142, 87, 24), front.holdSelector->getBounds());
    EXPECT_EQ (juce::Rectangle<int> (528, 0, 16, 14), front.helpButton->getBounds());
    EXPECT_EQ (2, front.backlightLevel);
}

TEST (TessilPages, BackPageControlsHaveTheirPlacesRangesAndDoubleClickValues)
{
    tessil::BackPanel back;
    struct Case { juce::Slider* knob; juce::Rectangle<int> bounds; double maximum, doubleClick; int sensitivity; };
    // The backlight and over-reference knobs have smaller drag sensitivities, 112 and 120, than
    // the 250 of the rest.
    const Case cases[] = {
        { back.backlightKnob.get(), { 195, 33, 43, 41 }, 4, 2, 112 },
        { back.integrationKnob.get(), { 105, 33, 43, 41 }, 20, 10, 250 },
        { back.referenceKnob.get(), { 24, 34, 43, 41 }, 24, 12, 250 },
        { back.midAttenSelector.get(), { 215, 125, 70, 41 }, 2, 0, 250 },
        { back.holdTimeKnob.get(), { 64, 108, 43, 41 }, 20, 10, 250 },
        { back.overReferenceKnob.get(), { 434, 33, 43, 41 }, 3, 3, 120 },
        { back.overCountKnob.get(), { 475, 109, 43, 41 }, 9, 2, 250 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bounds.toString());
        EXPECT_EQ (c.bounds, c.knob->getBounds());
        EXPECT_EQ (0.0, c.knob->getMinimum());
        EXPECT_EQ (c.maximum, c.knob->getMaximum());
        EXPECT_EQ (1.0, c.knob->getInterval());
        EXPECT_EQ (c.doubleClick, c.knob->getDoubleClickReturnValue());
        EXPECT_EQ (c.sensitivity, c.knob->getMouseDragSensitivity());
        EXPECT_TRUE (c.knob->isVisible());
    }
    EXPECT_EQ (juce::Slider::LinearHorizontal, back.midAttenSelector->getSliderStyle());
    EXPECT_EQ (juce::Slider::RotaryVerticalDrag, back.backlightKnob->getSliderStyle());
    // These three knobs keep dragBase equal to their unshifted sensitivity, which the shift
    // handling scales by four.
    EXPECT_EQ (250, back.integrationKnob->dragBase);
    EXPECT_EQ (250, back.referenceKnob->dragBase);
    EXPECT_EQ (250, back.holdTimeKnob->dragBase);
    EXPECT_EQ (juce::Rectangle<int> (140, 125, 65, 41), back.meterTypeButton->getBounds());
    // The version text is read from the class's static member, without any page instance.
    EXPECT_EQ (juce::String ("v.2.0.1"), juce::String (tessil::BackPanel::versionText));
}

TEST (TessilPages, BackPageKnobsPostTheirCommandsEveryControlReports)
{
    CommandRecorder parent;
    tessil::BackPanel back;
    // The page needs a parent for its posted command messages to arrive anywhere.
    parent.addAndMakeVisible (back);
    ChangeCounter changes;
    back.addChangeListener (&changes);

    struct Case { juce::Slider* knob; int command; };
    const Case cases[] = {
        { back.integrationKnob.get(), 6 }, { back.referenceKnob.get(), 5 }, { back.holdTimeKnob.get(), 8 },
        { back.backlightKnob.get(), 0 },   { back.overReferenceKnob.get(), 0 }, { back.overCountKnob.get(), 0 },
        { back.midAttenSelector.get(), 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.command);
        parent.ids.clear();
        back.userChanging = false;
        const int before = changes.count;
        // Setting 2 when the value is already 1 and 1 otherwise always changes it, so a
        // notification is guaranteed.
        c.knob->setValue (c.knob->getValue() == 1.0 ? 2.0 : 1.0, juce::sendNotificationSync);
        // Posted command messages are delivered asynchronously, so the message loop runs before
        // the ids are read.
        pump();
        EXPECT_TRUE (back.userChanging);
        EXPECT_GT (changes.count, before);
        // A zero in the table means the knob posts no command and only reports through the change
        // broadcast.
        if (c.command == 0)
            EXPECT_TRUE (parent.ids.isEmpty());
        else
            EXPECT_EQ (juce::Array<int> { c.command }, parent.ids);
    }

    back.userChanging = false;
    // The type switch reports a user change like the knobs but must not ask for a flip.
    back.meterTypeButton->triggerClick();
    pump();
    EXPECT_TRUE (back.meterTypeButton->getToggleState());
    EXPECT_TRUE (back.userChanging);
    EXPECT_FALSE (back.flipRequest);

    // Any click that reaches the page itself turns it back, on a value label or the version too.
    for (auto at : { juce::Point<int> (30, 80), juce::Point<int> (340, 90), juce::Point<int> (5, 5) })
    {
        back.flipRequest = false;
        click (back, at);
        EXPECT_TRUE (back.flipRequest);
    }
    // Removed because the counter is destroyed before the page at the end of the test.
    back.removeChangeListener (&changes);
}

//==============================================================================
namespace
{
class TessilWindowTest : public qivtest::WindowTest<P, tessil::QivTessilAudioProcessorEditor>
{
protected:
    void SetUp() override
    {
        // Both the stored file and the in-memory shared settings are cleared, so no test sees what
        // another saved.
        qivtest::clearSettings();
        settings().clear();
        start (2);
    }

    // Places the latest block so that a tick now sees the elapsed fraction f (to a few 1e-5).
    void blockEndedAgo (double f)
    {
        // With a duration of 1000, the start lies f × 1000 before the counter's reading in
        // seconds, so elapsed over duration comes to f.
        processor->blockDuration = 1000.0;
        processor->blockStartTime = juce::Time::getMillisecondCounter() * 0.001 - f * 1000.0;
    }

    // The timer callback is called directly so each test decides when a tick happens.
    void tick() { editor->timerCallback(); }
};
} // namespace

TEST_F (TessilWindowTest, WindowStartsOnTheFrontWithControlsFromTheSettings)
{
    EXPECT_EQ (540, editor->getWidth());
    EXPECT_EQ (167, editor->getHeight());
    EXPECT_TRUE (front().isVisible());
    EXPECT_FALSE (back().isVisible());
    EXPECT_EQ (editor.get(), front().getParentComponent());
    EXPECT_EQ (0.0f, front().meterL->ledState);

    // The labels carry the settings' texts, and the knobs their positions.
    EXPECT_EQ (processor->getMeterSettingText (vu::referenceType), back().referenceText);
    EXPECT_EQ (processor->getMeterSettingText (vu::integrationType), back().integrationText);
    EXPECT_EQ (processor->getMeterSettingText (vu::holdTimeType), back().holdTimeText);
    EXPECT_FALSE (back().integrationText.isEmpty());
    // The integration setting runs from 0 to 1 over knob positions 0 to 20, so a setting of 0.5
    // puts the knob at 10.
    EXPECT_EQ (std::round (processor->getMeterSetting (vu::integrationType) * 20.0), back().integrationKnob->getValue());
    EXPECT_EQ (vu::backlightRowFor (processor->getMeterSetting (vu::backlightType)), (int) back().backlightKnob->getValue());
    // The front page's backlight level follows the back page's knob position.
    EXPECT_EQ ((int) back().backlightKnob->getValue(), front().backlightLevel);
}

TEST_F (TessilWindowTest, DisplayOperationsInterpolateInFloatAndKeepFallingPastTheBlock)
{
    auto& p = *processor;
    struct Case { float start, level, f, expected; };
    // The expected values are written as the float expressions the code computes, so EXPECT_EQ can
    // compare exactly: 0.75 × 0.8 + 0.25 × 0.8 need not equal 0.8 in float.
    const Case cases[] = {
        { 0.2f, 0.8f, 0.3f, 0.8f },                       // rising: straight to the block's end value
        { 0.8f, 0.2f, 0.5f, 0.5f },                       // falling: on the line between the two
        { 0.8f, 0.2f, 2.0f, (1.0f - 2.0f) * 0.8f + 2.0f * 0.2f }, // late tick: past the end value
        { 0.8f, 0.8f, 0.25f, 0.75f * 0.8f + 0.25f * 0.8f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.f);
        // Needle and hold are driven together, because the same interpolation rule is expected of
        // both.
        p.startLevelL = p.startHoldR = c.start;
        p.levelL = p.holdR = c.level;
        EXPECT_EQ (c.expected, p.interpolateNeedleL (c.f));
        // Interpolating the needle also stores the result in displayLevelL, which the tick's
        // repaint reads.
        EXPECT_EQ (c.expected, p.displayLevelL);
        EXPECT_EQ (c.expected, p.interpolateHoldR (c.f)); // not Infinity: no maximum involved
    }
    // A NaN start must pass through as NaN, not be clamped to the end value.
    p.startLevelR = std::numeric_limits<float>::quiet_NaN();
    p.levelR = 0.5f;
    EXPECT_TRUE (std::isnan (p.interpolateNeedleR (0.5f)));
}

TEST_F (TessilWindowTest, InfinityKeepsTheMaximumAndDiscardsOnlyTheRightsOutOfRangeOne)
{
    auto& p = *processor;
    // A hold parameter of 0.5 selects holdMode 1, the Infinity mode that keeps a maximum.
    p.setParameter (P::holdIndex, 0.5f);
    ASSERT_EQ (1.0f, p.holdMode.load());

    // Rising hold: the shown hold follows and raises the maximum; falling back, it stays there.
    p.startHoldL = 0.2f;
    p.holdL = 0.6f;
    // From 0.2 rising to 0.6, the rising rule shows 0.6 at once and stores it as the new maximum.
    EXPECT_EQ (0.6f, p.interpolateHoldL (0.5f));
    EXPECT_EQ ((double) 0.6f, p.holdMaxL);
    // A hold falling back to 0.3 leaves the shown value at the 0.6 maximum.
    p.startHoldL = p.holdL = 0.3f;
    EXPECT_EQ (0.6f, p.interpolateHoldL (0.5f));

    // A maximum of 3 or more is discarded on the right only, one that is not a finite number on
    // both; the shown value restarts it.
    for (double bad : { 3.0, 5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        SCOPED_TRACE (bad);
        // Both sides get the same bad maximum so that the right's and the left's handling of it
        // can be told apart.
        p.holdMaxL = p.holdMaxR = bad;
        p.startHoldL = p.holdL = p.startHoldR = p.holdR = 0.4f;
        // On the right a maximum of 3 or 5 is dropped like NaN or infinity, and 0.4 restarts it.
        EXPECT_EQ (0.4f, p.interpolateHoldR (0.5f));
        EXPECT_EQ ((double) 0.4f, p.holdMaxR);
        const float left = p.interpolateHoldL (0.5f);
        // On the left a finite 3 or 5 survives and is shown; only NaN and infinity are replaced by
        // 0.4.
        if (std::isfinite (bad))
            EXPECT_EQ ((float) bad, left);
        else
            EXPECT_EQ (0.4f, left);
    }

    // A NaN hold shows the maximum.
    p.holdMaxR = 0.7;
    // A NaN hold keeps the maximum rather than replacing it.
    p.startHoldR = p.holdR = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (0.7f, p.interpolateHoldR (0.5f));
}

TEST_F (TessilWindowTest, TickShowsTheInterpolatedValuesAndTheHoldMode)
{
    feed (0.5f, 20);
    auto& p = *processor;
    // A hold parameter of 1.0 selects the On mode.
    p.setParameter (P::holdIndex, 1.0f); // On
    blockEndedAgo (0.25);
    tick();
    // The expected value mirrors the rising and falling rule at a quarter of the block: the end
    // level when rising, else three quarters of the start plus a quarter of the end.
    EXPECT_NEAR (p.displayLevelL, (p.startLevelL < p.levelL) ? p.levelL : 0.75f * p.startLevelL + 0.25f * p.levelL, 1e-4);
    EXPECT_GT (p.displayLevelL, 0.1f);
    // Fed the same signal on both channels, the two needles must land on the same value.
    EXPECT_EQ (p.displayLevelL, p.displayLevelR);
    EXPECT_TRUE (front().meterL->holdShown);
    EXPECT_TRUE (front().meterR->holdShown);

    p.setParameter (P::holdIndex, 0.0f);
    tick();
    EXPECT_FALSE (front().meterL->holdShown);
    // Infinity, at 0.5, shows the hold as On does.
    p.setParameter (P::holdIndex, 0.5f);
    tick();
    EXPECT_TRUE (front().meterL->holdShown);
}

TEST_F (TessilWindowTest, AHoldNeedleHiddenByTheHostIsWipedOnThatTick)
{
    auto& meter = *front().meterL;
    // The meter takes ownership of the recorder; the reset to nullptr at the end deletes it.
    auto* recorder = new qivtest::RepaintRecorder();
    meter.setCachedComponentImage (recorder);
    const auto wholeMeter = [&]
    {
        for (auto a : recorder->areas)
            if (a == juce::Rectangle<int> (-1, -1, -1, -1) || a.contains (meter.getLocalBounds()))
                return true;
        return false;
    };
    processor->setParameter (P::holdIndex, 1.0f);
    // Two ticks so that the hold has been shown and drawn before the host turns it off.
    tick();
    tick();
    recorder->areas.clear();

    processor->setParameter (P::holdIndex, 0.0f); // the host switches the hold off
    tick();
    // The tick on which the hold disappears must repaint the whole meter, or the last hold needle
    // would stay on screen.
    EXPECT_TRUE (wholeMeter());

    // Later ticks repaint only the bands again.
    recorder->areas.clear();
    tick();
    // Later ticks still repaint, just not the whole meter.
    EXPECT_FALSE (recorder->areas.empty());
    EXPECT_FALSE (wholeMeter());
    meter.setCachedComponentImage (nullptr);
}

TEST_F (TessilWindowTest, AMeterClickInInfinityDropsBothHoldsOntoTheirNeedles)
{
    auto& p = *processor;
    p.setParameter (P::holdIndex, 0.5f);
    // A loud stretch followed by a quiet one leaves the maximum well above the needle, so the drop
    // after the click can be seen.
    feed (0.9f, 40);
    feed (0.1f, 20);
    blockEndedAgo (1.0);
    tick();
    const double maxL = p.holdMaxL;
    EXPECT_GT (maxL, (double) p.displayLevelL + 0.1);

    // Clicking one meter resets both sides; the requests are taken on the next tick.
    click (*front().meterR, { 100, 50 });
    blockEndedAgo (1.0);
    tick();
    EXPECT_FALSE (front().meterL->holdResetRequest);
    EXPECT_FALSE (front().meterR->holdResetRequest);
    EXPECT_NEAR (p.holdMaxL, (double) p.displayLevelL, 1e-3);
    EXPECT_NEAR (p.holdMaxR, (double) p.displayLevelR, 1e-3);
    // The left hold's age restarts at zero along with its maximum.
    EXPECT_EQ (0.0f, p.holdAgeL);

    // In On mode a click changes no hold.
    p.setParameter (P::holdIndex, 1.0f);
    feed (0.9f, 5);
    // In On mode the hold is read straight after feeding, and the click must leave it untouched.
    const float holdBefore = p.holdL;
    click (*front().meterL, { 100, 50 });
    tick();
    EXPECT_EQ (holdBefore, p.holdL);
}

TEST_F (TessilWindowTest, AHoldResetIsNotUndoneByTheGlideOfTheBlockBefore)
{
    auto& p = *processor;
    p.setParameter (P::holdIndex, 0.5f);

    // Half way through a block in which the holds fell from 0.9 to 0.8 and the needles from 0.3
    // to 0.2, a click drops the holds onto the needles; the next step must leave them there.
    p.startHoldL = p.startHoldR = 0.9f;
    p.holdL = p.holdR = 0.8f;
    p.startLevelL = p.startLevelR = 0.3f;
    p.levelL = p.levelR = 0.2f;
    p.holdMaxL = p.holdMaxR = 0.9;
    // Resetting at f 0.5 must place the holds on the needles at that same fraction, not on the
    // holds' own glide from 0.9 to 0.8.
    p.resetHoldMaxima (0.5f);

    // Falling from 0.3 to 0.2, half way is 0.25, which both holds and the left maximum must then
    // equal.
    const float needle = p.interpolateNeedleL (0.5f);
    EXPECT_EQ (needle, p.interpolateHoldL (0.5f));
    EXPECT_EQ (needle, p.interpolateHoldR (0.5f));
    EXPECT_EQ ((double) needle, p.holdMaxL);
}

TEST_F (TessilWindowTest, ResetLeavesAnEmptyMaximumEmpty)
{
    auto& p = *processor;
    // Switching to Infinity leaves both maxima at -0.05, the value this test expects of an empty
    // maximum.
    p.setParameter (P::holdIndex, 0.5f); // empties both maxima
    p.holdMaxL = 0.8;
    p.startLevelL = p.levelL = 0.3f;
    p.startLevelR = p.levelR = 0.4f;
    p.resetHoldMaxima (0.5f);
    // A maximum that held a value drops onto the needle, 0.3.
    EXPECT_EQ ((double) 0.3f, p.holdMaxL);
    EXPECT_EQ (0.3f, p.holdL);
    // The empty right maximum and its hold stay at -0.05 instead of taking the needle's 0.4.
    EXPECT_EQ (-0.05, p.holdMaxR);
    EXPECT_EQ (-0.05f, p.holdR);
}

TEST_F (TessilWindowTest, OverLedLightsLatchesAndClearsOnAClick)
{
    auto& p = *processor;
    auto& meterL = *front().meterL;
    auto& meterR = *front().meterR;
    // The limit is read from the processor's settings so the test follows whatever the settings
    // hold.
    const double limit = p.meterSettings.overCountLimit.load();
    ASSERT_GE (limit, 1.0);

    p.overCountL = limit;
    // Reaching the limit lights the LED (1) for one tick and takes the count back to zero; the
    // other side stays off (-1).
    tick();
    EXPECT_EQ (1.0f, meterL.ledState);
    EXPECT_EQ (-1.0f, meterR.ledState);
    EXPECT_EQ (0.0, p.overCountL); // taken
    // From the next tick on, the LED shows 0, the latched state, and stays there without a new
    // over.
    tick();
    EXPECT_EQ (0.0f, meterL.ledState);
    tick();
    EXPECT_EQ (0.0f, meterL.ledState);

    p.overCountR = limit;
    tick();
    EXPECT_EQ (1.0f, meterR.ledState);
    tick();
    ASSERT_EQ (0.0f, meterR.ledState);

    // A click on either meter clears both latched LEDs at once, for good.
    click (meterR, { 10, 10 });
    tick();
    EXPECT_EQ (-1.0f, meterL.ledState);
    EXPECT_EQ (-1.0f, meterR.ledState);
    EXPECT_FALSE (meterL.overClearRequest);
    tick();
    EXPECT_EQ (-1.0f, meterL.ledState);
    EXPECT_FALSE (editor->overLatchL);

    // A new over shows 1 for one tick, then latches again.
    p.overCountL = limit + 3.0;
    tick();
    EXPECT_EQ (1.0f, meterL.ledState);
    tick();
    EXPECT_EQ (0.0f, meterL.ledState);
}

TEST_F (TessilWindowTest, ATickThatFindsTheLockTakenLeavesTheNeedlesButSyncsTheControls)
{
    auto& p = *processor;
    feed (0.5f, 10);
    tick();
    const float shown = p.displayLevelL;
    p.overCountL = 100.0;

    qivtest::AudioThreadHoldingTheLock audio (p);

    // These values would move the needle if the tick read them; with the lock taken it must not.
    p.startLevelL = p.levelL = 0.9f;
    settings().set (vu::overCountType, 1.0f);
    // The tick skips the processor's display values but still copies the settings into the
    // controls: 1.0 on the over-count knob's 0 to 9 range is 9.
    tick();
    audio.release();

    EXPECT_EQ (shown, p.displayLevelL);
    // The over count stays untaken, so no over is lost while the lock is held.
    EXPECT_EQ (100.0, p.overCountL);
    EXPECT_EQ (9.0, back().overCountKnob->getValue());
}

TEST_F (TessilWindowTest, ChangeHandlerTakesTheControlsAndCommandsTheKnobs)
{
    auto& b = back();
    // The values are set without notification; the single change message below must carry them all
    // to the settings.
    b.overReferenceKnob->setValue (1.0, juce::dontSendNotification);
    b.overCountKnob->setValue (4.0, juce::dontSendNotification);
    b.midAttenSelector->setValue (2.0, juce::dontSendNotification);
    b.meterTypeButton->setToggleState (false, juce::dontSendNotification);
    b.backlightKnob->setValue (3.0, juce::dontSendNotification);
    b.sendChangeMessage();
    pump();

    // Knob positions become settings by fixed steps: backlight 3 × 0.25 = 0.75, mid attenuation 2
    // of 2 gives 1.0.
    EXPECT_EQ (0.75f, processor->getMeterSetting (vu::backlightType));
    EXPECT_EQ (0.333f, processor->getMeterSetting (vu::overReferenceType));
    // The over-count setting is the position times 0.111, computed as double and cast to float, so
    // the test writes the same expression.
    EXPECT_EQ ((float) (4.0 * (double) 0.111f), processor->getMeterSetting (vu::overCountType));
    EXPECT_EQ (1.0f, processor->getMeterSetting (vu::midAttenType));
    EXPECT_EQ (0.0f, processor->getMeterSetting (vu::meterTypeType));

    // Row 3 lights both faces at once.
    EXPECT_EQ (3, front().backlightLevel);
    // Backlight row 3 is copied into both faces of the front page's own background.
    EXPECT_TRUE (showsRow (front().background, front().faceStrip, 3, leftFace));
    EXPECT_TRUE (showsRow (front().background, front().faceStrip, 3, rightFace));

    struct Case { int id; juce::Slider* knob; double value; int type; float factor; };
    // Commands 6, 5 and 8 copy one knob each into its setting: integration 7 × 0.05 = 0.35,
    // reference 13 × 0.041666, hold time 3 × 0.05.
    const Case cases[] = {
        { 6, b.integrationKnob.get(), 7, vu::integrationType, 0.05f },
        { 5, b.referenceKnob.get(), 13, vu::referenceType, 0.041666f },
        { 8, b.holdTimeKnob.get(), 3, vu::holdTimeType, 0.05f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        c.knob->setValue (c.value, juce::dontSendNotification);
        editor->handleCommandMessage (c.id);
        EXPECT_EQ ((float) (c.value * (double) c.factor), processor->getMeterSetting (c.type));
    }
    const auto before = processor->getMeterSetting (vu::integrationType);
    // An id not in the table must leave the integration setting as it was.
    editor->handleCommandMessage (7);
    EXPECT_EQ (before, processor->getMeterSetting (vu::integrationType));

    // After the commands, a change message refreshes the labels from the processor's texts.
    b.sendChangeMessage();
    pump();
    EXPECT_EQ (processor->getMeterSettingText (vu::holdTimeType), b.holdTimeText);
    EXPECT_EQ (processor->getMeterSettingText (vu::referenceType), b.referenceText);
}

TEST_F (TessilWindowTest, ChangeMessagesTellTheHostOnlyWhatTheUserChanged)
{
    auto& p = *processor;
    HostListener host;
    p.addListener (&host);

    // Infinity has gathered a maximum.
    p.setParameter (P::holdIndex, 0.5f);
    tick();
    feed (0.8f, 30);
    blockEndedAgo (1.0);
    tick();
    const double gathered = p.holdMaxL;
    ASSERT_GT (gathered, 0.1);

    // Turning the backlight, clicking help, or opening another window keeps it.
    back().backlightKnob->setValue (4.0, juce::sendNotificationSync);
    pump();
    front().helpButton->triggerClick();
    pump();
    // A second editor on the same processor must not reset the gathered maximum when it opens or
    // closes.
    auto second = std::unique_ptr<juce::AudioProcessorEditor> (p.createEditor());
    pump();
    second.reset();
    EXPECT_EQ (gathered, p.holdMaxL);
    // None of these actions set a host parameter.
    EXPECT_TRUE (host.changes.isEmpty());

    // Moving the selector or the LR/MS switch tells the host, once, and a new "Hold" starts anew.
    front().holdSelector->setValue (2.0, juce::sendNotificationSync);
    pump();
    ASSERT_EQ (1, host.changes.size());
    EXPECT_EQ (std::make_pair ((int) P::holdIndex, 1.0f), host.changes[0]);
    EXPECT_EQ (-0.05, p.holdMaxL);

    // The LR/MS switch sets its own parameter to 1.0 and makes the second host change.
    front().lrmsButton->triggerClick();
    pump();
    ASSERT_EQ (2, host.changes.size());
    EXPECT_EQ (std::make_pair ((int) P::lrmsIndex, 1.0f), host.changes[1]);
    EXPECT_EQ (1.0f, p.getParameter (P::lrmsIndex));
    p.removeListener (&host);
}

TEST_F (TessilWindowTest, TheTypeSwitchShowsTheTypeTheMeterUses)
{
    // A fresh install stores 0.5, which meters as type B.
    editor.reset();
    settings().set (vu::meterTypeType, 0.5f);
    ASSERT_TRUE (vu::isTypeB (settings().meterType.load()));
    // Cleared so the test can see that opening the window applies type B as 1.0.
    processor->appliedMeterType = 0.0f;
    open();
    EXPECT_TRUE (back().meterTypeButton->getToggleState());
    EXPECT_EQ (1.0f, processor->appliedMeterType);

    // The first change message writes what was metered: still type B.
    back().sendChangeMessage();
    pump();
    EXPECT_TRUE (vu::isTypeB (processor->getMeterSetting (vu::meterTypeType)));

    settings().set (vu::meterTypeType, 0.0f);
    // A tick picks up a type changed elsewhere and turns the button off.
    tick();
    EXPECT_FALSE (back().meterTypeButton->getToggleState());
    EXPECT_EQ (0.0f, processor->appliedMeterType);
}

TEST_F (TessilWindowTest, ASecondWindowFollowsTheFirst)
{
    P otherProcessor;
    // A second processor shares the settings, because settings() returns one object for both
    // editors.
    otherProcessor.setPlayConfigDetails (2, 2, 48000.0, 480);
    otherProcessor.prepareToPlay (48000.0, 480);
    std::unique_ptr<tessil::QivTessilAudioProcessorEditor> other (
        dynamic_cast<tessil::QivTessilAudioProcessorEditor*> (otherProcessor.createEditor()));
    // The timer is stopped so the second window only changes on the explicit timerCallback below.
    other->stopTimer();
    pump();

    // The first window's user turns the backlight and the integration knob.
    back().backlightKnob->setValue (0.0, juce::sendNotificationSync);
    back().integrationKnob->setValue (15.0, juce::sendNotificationSync);
    pump();
    ASSERT_EQ (0.0f, processor->getMeterSetting (vu::backlightType));
    // Integration knob 15 × 0.05 gives the 0.75 setting.
    ASSERT_EQ (0.75f, processor->getMeterSetting (vu::integrationType));

    // The second window's tick brings its knobs, label and faces along; its own LR/MS stays.
    otherProcessor.setParameter (P::lrmsIndex, 1.0f);
    other->timerCallback();
    pump();
    EXPECT_EQ (0.0, other->backPanel->backlightKnob->getValue());
    EXPECT_EQ (15.0, other->backPanel->integrationKnob->getValue());
    EXPECT_EQ (processor->getMeterSettingText (vu::integrationType), other->backPanel->integrationText);
    EXPECT_EQ (0, other->frontPanel->backlightLevel);
    EXPECT_TRUE (other->frontPanel->lrmsButton->getToggleState());
    auto& f2 = *other->frontPanel;
    EXPECT_TRUE (showsRow (f2.background, f2.faceStrip, 0, leftFace));
    EXPECT_TRUE (showsRow (f2.background, f2.faceStrip, 0, rightFace));
    // Outside the faces it is the mid/side background.
    EXPECT_EQ (f2.msBaseImage.getPixelAt (100, 150), f2.background.getPixelAt (100, 150));

    // The first window (LR) is unaffected by the second's mid/side background.
    tick();
    EXPECT_FALSE (front().lrmsButton->getToggleState());
    EXPECT_EQ (front().lrBaseImage.getPixelAt (100, 150), front().background.getPixelAt (100, 150));
    other.reset();
}

TEST_F (TessilWindowTest, FacesAreComposedIntoThePagesOwnCopy)
{
    auto& f = front();
    // Copies taken before any composition, to prove later that the bases were not written into.
    const juce::Image lrAsLoaded = f.lrBaseImage.createCopy();
    const juce::Image msAsLoaded = f.msBaseImage.createCopy();

    for (int level : { 4, 0 })
    {
        SCOPED_TRACE (level);
        // Backlight levels 4 and 0 are stored as 1.0 and 0.0, a quarter per level.
        settings().set (vu::backlightType, (float) level * 0.25f);
        tick();
        pump();
        EXPECT_EQ (level, f.backlightLevel);
        EXPECT_TRUE (showsRow (f.background, f.faceStrip, level, leftFace));
        EXPECT_TRUE (showsRow (f.background, f.faceStrip, level, rightFace));
    }

    // Switching to mid/side keeps the level and changes the rest of the picture.
    f.lrmsButton->triggerClick();
    pump();
    EXPECT_TRUE (showsRow (f.background, f.faceStrip, 0, leftFace));
    EXPECT_EQ (0, countDifferentPixels (f.background.getClippedImage ({ 0, 140, 540, 27 }).createCopy(),
                                        msAsLoaded.getClippedImage ({ 0, 140, 540, 27 }).createCopy()));

    // The cached base images, which other windows share, are never drawn into.
    EXPECT_EQ (0, countDifferentPixels (f.lrBaseImage, lrAsLoaded));
    EXPECT_EQ (0, countDifferentPixels (f.msBaseImage, msAsLoaded));
    // The page's background must own separate pixel data, not share the cached base's.
    EXPECT_FALSE (f.background.getPixelData() == f.lrBaseImage.getPixelData());
}

TEST_F (TessilWindowTest, FacesOfAnImageThatFailedToLoadAreNotDrawn)
{
    auto& f = front();
    // An invalid image stands in for a base that failed to load.
    f.lrBaseImage = juce::Image();
    f.composeFaces();
    EXPECT_FALSE (f.background.isValid());
    // Rendering with an invalid background must still complete.
    renderComponent (f); // paints nothing, crashes nothing
}

TEST_F (TessilWindowTest, LeavingTheBackPageSavesAllEightSettings)
{
    // Setting flipRequest and broadcasting is how a front-page click reaches the editor, which
    // then shows the back page.
    front().flipRequest = true;
    front().sendChangeMessage();
    pump();
    ASSERT_TRUE (back().isVisible());
    ASSERT_FALSE (front().isVisible());

    const std::pair<int, float> values[] = { { vu::meterTypeType, 1.0f }, { vu::midAttenType, 0.5f },
                                             { vu::referenceType, 0.375f }, { vu::integrationType, 0.4f },
                                             { vu::backlightType, 0.25f }, { vu::holdTimeType, 0.6f },
                                             { vu::overCountType, 0.333f }, { vu::overReferenceType, 0.666f } };
    for (auto [type, value] : values)
        settings().set (type, value);

    // A click anywhere on the back page flips back, and the flip saves the settings.
    click (back(), { 5, 5 });
    pump();
    EXPECT_TRUE (front().isVisible());
    EXPECT_FALSE (back().isVisible());

    // A fresh Settings reads the store, so equality shows that what was saved matches memory.
    vu::Settings reread;
    reread.load();
    for (auto [type, value] : values)
    {
        SCOPED_TRACE (type);
        EXPECT_EQ (settings().getStoredValue (type), reread.getStoredValue (type));
    }

    // Every time, changed or not.
    qivtest::clearSettings();
    front().flipRequest = true;
    front().sendChangeMessage();
    pump();
    click (back(), { 5, 5 });
    pump();
    vu::Settings again;
    again.load();
    EXPECT_EQ (settings().getStoredValue (vu::holdTimeType), again.getStoredValue (vu::holdTimeType));
}

TEST_F (TessilWindowTest, AFlipPendingWithAControlChangeOnlyFlips)
{
    const float overCountBefore = processor->getMeterSetting (vu::overCountType);
    // Changed without notification, so no change message carries it to the settings.
    back().overCountKnob->setValue (8.0, juce::dontSendNotification);
    front().flipRequest = true;
    front().sendChangeMessage();
    pump();
    EXPECT_TRUE (back().isVisible());
    // The flip handling only turns the page; it does not copy the pending knob value into the
    // settings.
    EXPECT_EQ (overCountBefore, processor->getMeterSetting (vu::overCountType));

    // The next synchronisation puts the knob back to the stored setting.
    tick();
    // The tick puts the knob back at the stored setting times 9, rounded.
    EXPECT_EQ ((double) std::round (overCountBefore * 9.0f), back().overCountKnob->getValue());
}

//==============================================================================
TEST (TessilArtwork, ImagesHaveTheirSizesAndReadableFrames)
{
    qivtest::clearSettings();
    tessil::FrontPanel front;
    tessil::BackPanel back;
    // Both front bases and the back background share the 540 by 167 window size.
    for (const auto* image : { &front.lrBaseImage, &front.msBaseImage, &back.background })
    {
        EXPECT_EQ (540, image->getWidth());
        EXPECT_EQ (167, image->getHeight());
    }

    // Until the first composition the front page shows the faces at the middle level, as the
    // strip draws them (to the rounding of the paper's shading, drawn at another origin).
    for (const auto* base : { &front.lrBaseImage, &front.msBaseImage })
        for (auto face : { leftFace, rightFace })
            EXPECT_LE (maxChannelDifference (base->getClippedImage (face).createCopy(),
                                             front.faceStrip.getClippedImage ({ 0, 244, 250, 122 }).createCopy()), 3);

    // The two bases differ only in their channel names: outside the faces and the name strip
    // above them they are the same picture.
    const juce::Rectangle<int> below (0, 140, 540, 27);
    // The lower strip, from y 140 to the bottom, must match exactly between the two bases.
    EXPECT_EQ (0, countDifferentPixels (front.lrBaseImage.getClippedImage (below).createCopy(),
                                        front.msBaseImage.getClippedImage (below).createCopy()));
    const juce::Rectangle<int> names (0, 0, 540, 14);
    // More than 20 differing pixels in the top 14 rows shows that the names differ.
    EXPECT_GT (countDifferentPixels (front.lrBaseImage.getClippedImage (names).createCopy(),
                                     front.msBaseImage.getClippedImage (names).createCopy()), 20);

    // Every frame of the type switch and the M attenuation selector is a picture of its own.
    const auto frame = [] (const juce::Image& strip, int y, int w) { return strip.getClippedImage ({ 0, y, w, 41 }).createCopy(); };
    const auto& type = back.meterTypeLook.getStrip();
    EXPECT_EQ (65, type.getWidth());
    EXPECT_EQ (82, type.getHeight());
    // Over 50 differing pixels between frames means each frame can be told from the others.
    EXPECT_GT (countDifferentPixels (frame (type, 0, 65), frame (type, 41, 65)), 50);
    const auto& atten = back.midAttenLook.getStrip();
    EXPECT_EQ (70, atten.getWidth());
    EXPECT_EQ (123, atten.getHeight());
    for (auto [a, b] : { std::pair { 0, 41 }, std::pair { 41, 82 }, std::pair { 0, 82 } })
        EXPECT_GT (countDifferentPixels (frame (atten, a, 70), frame (atten, b, 70)), 50);
}

namespace
{
// Notes, whenever the page asks for a repaint, whether the audio thread could take the callback
// lock at that moment.
struct LockProbe : juce::CachedComponentImage
{
    // Holds only a reference, so the lock must outlive the probe.
    explicit LockProbe (const juce::CriticalSection& l) : lock (l) {}
    void paint (juce::Graphics&) override {}
    // Both repaint paths are probed, so any repaint request is counted.
    bool invalidateAll() override { probe(); return false; }
    bool invalidate (const juce::Rectangle<int>&) override { probe(); return false; }
    void releaseResources() override {}

    void probe()
    {
        bool free = false;
        // The lock is tried from another thread because a CriticalSection can be re-entered by the
        // thread that holds it, so a try from this thread would always succeed.
        std::thread audio ([&] { free = lock.tryEnter(); if (free) lock.exit(); });
        audio.join();
        ++repaints;
        if (! free)
            ++whileLocked;
    }

    // Counts of all repaint requests and of those made while the lock was held.
    const juce::CriticalSection& lock;
    int repaints = 0, whileLocked = 0;
};
} // namespace

TEST_F (TessilWindowTest, FacesAndControlsFollowOnlyAfterTheLockIsReleased)
{
    // Another window changes the backlight: the faces are composed and the front repainted.
    auto* frontProbe = new LockProbe (processor->getCallbackLock());
    front().setCachedComponentImage (frontProbe);
    // Setting the backlight directly stands for another window changing it.
    settings().set (vu::backlightType, 1.0f);
    tick();
    pump();
    EXPECT_EQ (4, front().backlightLevel);
    EXPECT_GT (frontProbe->repaints, 0);
    // The faces are recomposed and repainted only after the tick has released the callback lock.
    EXPECT_EQ (0, frontProbe->whileLocked);
    front().setCachedComponentImage (nullptr);

    // On the back page, the integration and reference knobs and their labels follow.
    front().flipRequest = true;
    front().sendChangeMessage();
    pump();
    ASSERT_TRUE (back().isVisible());
    auto* backProbe = new LockProbe (processor->getCallbackLock());
    back().setCachedComponentImage (backProbe);
    settings().set (vu::integrationType, 0.2f);
    settings().set (vu::referenceType, 0.25f);
    tick();
    pump();
    // An integration setting of 0.2 puts the knob at 4, since 20 positions span the setting.
    EXPECT_EQ (4.0, back().integrationKnob->getValue());
    EXPECT_GT (backProbe->repaints, 0);
    EXPECT_EQ (0, backProbe->whileLocked);
    back().setCachedComponentImage (nullptr);
}
