// The steps both stereo windows take alike on every tick and on every change of a back-page
// setting, with plain stand-ins for the meters and knobs: the over LEDs of the two channels with
// a click on either meter, a knob following a changed setting text, the stepped controls' tables
// in fixed figures, and a setting written back only when the user moved its control.

#include "ControlSteps.h"
#include "MeterEditor.h"
#include "MeterPages.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
struct FakeMeter
{
    int ledState = -1;
    bool overClearRequest = false;
};

// Runs one over LED step on both channels from the given shown states and latches.
struct Channels
{
    FakeMeter meterL, meterR;
    double countL = 0.0, countR = 0.0;
    bool latchL = false, latchR = false;

    std::pair<int, int> step (double limit)
    {
        return qiv::MeterEditor::stereoOverLedSteps (countL, countR, limit, latchL, latchR, meterL, meterR);
    }
};
} // namespace

TEST (StereoSteps, AClickOnEitherMeterClearsBothLatchedLedsButNeverANewOver)
{
    constexpr double limit = 3.0;
    struct Case
    {
        const char* what;
        bool clickL, clickR;
        double countL, countR; // an over reaches the LED when the count has reached the limit
        bool latchedL, latchedR;
        int expectedL, expectedR;
    };
    const Case cases[] = {
        { "no click keeps both latched", false, false, 0.0, 0.0, true, true, 0, 0 },
        { "left click clears both", true, false, 0.0, 0.0, true, true, -1, -1 },
        { "right click clears both", false, true, 0.0, 0.0, true, true, -1, -1 },
        { "click keeps a new left over", false, true, limit, 0.0, true, true, 1, -1 },
        { "click keeps a new right over", true, false, 0.0, limit + 1.0, false, true, -1, 1 },
        { "click on dark LEDs changes nothing", true, true, 0.0, 0.0, false, false, -1, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Channels ch;
        ch.meterL.ledState = c.latchedL ? 0 : -1;
        ch.meterR.ledState = c.latchedR ? 0 : -1;
        ch.latchL = c.latchedL;
        ch.latchR = c.latchedR;
        ch.countL = c.countL;
        ch.countR = c.countR;
        ch.meterL.overClearRequest = c.clickL;
        ch.meterR.overClearRequest = c.clickR;

        const auto [ledL, ledR] = ch.step (limit);
        EXPECT_EQ (c.expectedL, ledL);
        EXPECT_EQ (c.expectedR, ledR);
        EXPECT_FALSE (ch.meterL.overClearRequest || ch.meterR.overClearRequest); // consumed by one tick

        // Shown as -1, a cleared LED has dropped its latch and stays dark on the next tick; a lit
        // or latched one shows latched.
        ch.meterL.ledState = ledL;
        ch.meterR.ledState = ledR;
        const auto [nextL, nextR] = ch.step (limit);
        EXPECT_EQ (ledL == -1 ? -1 : 0, nextL);
        EXPECT_EQ (ledR == -1 ? -1 : 0, nextR);
    }
}

TEST (StereoSteps, AKnobFollowsOnlyAChangedTextAndSnapsToAWholeStep)
{
    // A knob the user has set to a fine position with Shift.
    juce::Slider knob;
    knob.setRange (0.0, 20.0, 0.25);
    knob.setValue (7.25, juce::dontSendNotification);
    juce::String label ("7.2 s");

    // Same text: the fine position stays, whatever the stored value says.
    EXPECT_FALSE (qiv::followSettingText (knob, label, "7.2 s", 20.0, 0.25, 3.0));
    EXPECT_EQ (7.25, knob.getValue());

    // A changed text: the knob takes the value, then snaps to the nearest whole step (halves up).
    knob.setRange (0.0, 20.0, 1.0);
    EXPECT_TRUE (qiv::followSettingText (knob, label, "12.5 s", 20.0, 0.25, 12.5));
    EXPECT_EQ (juce::String ("12.5 s"), label);
    EXPECT_EQ (13.0, knob.getValue());
    EXPECT_EQ (1.0, knob.getInterval());
    EXPECT_EQ (20.0, knob.getMaximum());
}

// Each stepped control's table, both ways, in fixed figures: the value every step stores (what
// the settings files have always held), and the step at which the control shows a stored value,
// rounded half up from 3 v, 9 v or 2 v as the meters round it. The last rows are single-precision
// values next to a half step, where a product formed in single precision would round to the
// next step; the meters form it in double.
TEST (StereoSteps, EachStepStoresItsFixedValueAndAStoredValueShowsTheMeteredStep)
{
    struct Table
    {
        const char* what;
        const qiv::ControlSteps& steps;
        std::vector<float> stored; // by step
        std::vector<std::pair<float, int>> shown; // a stored value and the step that shows it
    };
    const float belowFiveSixths = 0.833333313f;  // 3 v = 2.49999994 in double, 2.5 in single precision
    const float belowEleventhEighteenth = 0.611111104f; // 9 v = 5.49999994 in double
    const float belowQuarter = 0.249999985f;     // 2 v + 0.5 = 0.99999997 in double, 1 in single precision
    const Table tables[] = {
        { "over reference", qiv::overReferenceSteps, { 0.0f, 0.333f, 0.666f, 0.999f },
          { { 0.0f, 0 }, { 0.333f, 1 }, { 0.5f, 2 }, { 0.999f, 3 }, { 1.0f, 3 }, { belowFiveSixths, 2 } } },
        { "over count", qiv::overCountSteps,
          { 0.0f, 0.111f, 0.222f, 0.333f, 0.444f, 0.555f, 0.666f, 0.777f, 0.888f, 0.999f },
          { { 0.222f, 2 }, { 0.5f, 5 }, { 0.999f, 9 }, { 1.0f, 9 }, { belowEleventhEighteenth, 5 } } },
        { "M attenuation", qiv::midAttenSteps, { 0.0f, 0.5f, 1.0f },
          { { 0.0f, 0 }, { 0.25f, 1 }, { 0.5f, 1 }, { 0.75f, 2 }, { 1.0f, 2 }, { belowQuarter, 0 } } },
        { "hold selector", qiv::holdSelectorSteps, { 0.0f, 0.5f, 1.0f },
          { { 0.0f, 0 }, { 0.3f, 1 }, { 0.5f, 1 }, { 0.75f, 2 }, { 1.0f, 2 } } },
    };
    for (const auto& t : tables)
    {
        SCOPED_TRACE (t.what);
        juce::Slider control;
        control.setRange (0.0, t.steps.lastStep, 1.0); // as the pages set up their controls
        ASSERT_EQ (t.stored.size(), (size_t) t.steps.lastStep + 1);
        for (size_t step = 0; step < t.stored.size(); ++step)
        {
            EXPECT_EQ (t.steps.valueAt ((double) step), t.stored[step]) << "step " << step;
            control.setValue (t.steps.positionOf (t.stored[step]), juce::dontSendNotification);
            EXPECT_EQ (control.getValue(), (double) step) << "a stored step shows as itself: " << step;
        }
        for (auto [value, step] : t.shown)
        {
            control.setValue (t.steps.positionOf (value), juce::dontSendNotification);
            EXPECT_EQ (control.getValue(), (double) step) << value;
        }
    }
}

// A settings control is written back only when the user moved it off the position its setting
// shows; a setting the control can only show snapped (between two steps, 0.5 on a switch) is
// left as stored.
TEST (StereoSteps, ASettingFollowsItsControlOnlyWhenTheUserMovedIt)
{
    struct Recorder
    {
        std::vector<std::pair<int, float>> written;
        void setMeterSetting (int type, float value) { written.emplace_back (type, value); }
    };

    struct Case
    {
        const char* what;
        const qiv::ControlSteps& steps;
        double setting;      // the stored setting
        double userPosition; // where the user left the knob; < 0: untouched
        float written;       // the value written; < 0: none
    };
    const Case cases[] = {
        { "an over count between two steps, untouched", qiv::overCountSteps, 0.5, -1.0, -1.0f },
        { "the same, turned one step", qiv::overCountSteps, 0.5, 4.0, 0.444f },
        { "the same, turned to the step it showed", qiv::overCountSteps, 0.5, 5.0, -1.0f },
        { "an over reference of 1.0 on three steps, untouched", qiv::overReferenceSteps, 1.0, -1.0, -1.0f },
        { "an over reference turned to 1 step", qiv::overReferenceSteps, 1.0, 1.0, 0.333f },
        { "a setting beyond the knob's end, untouched", qiv::midAttenSteps, 1.5, -1.0, -1.0f },
        { "an on-step setting turned", qiv::overCountSteps, 2.0 / 9.0, 8.0, 0.888f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Slider knob;
        knob.setRange (0.0, c.steps.lastStep, 1.0);
        const double shown = c.steps.positionOf (c.setting);
        knob.setValue (shown, juce::dontSendNotification); // what the synchronisation does
        if (c.userPosition >= 0.0)
            knob.setValue (c.userPosition, juce::dontSendNotification);

        Recorder r;
        qiv::MeterEditor::applySettingControl (r, 7, knob, shown, c.steps);
        if (c.written < 0.0f)
        {
            EXPECT_TRUE (r.written.empty());
            continue;
        }
        ASSERT_EQ (r.written.size(), 1u);
        EXPECT_EQ (r.written[0], std::make_pair (7, c.written));
    }

    // A switch that shows the stored meter type 0.5 as on: only a click writes, 1 or 0.
    juce::ToggleButton typeSwitch;
    typeSwitch.setToggleState (true, juce::dontSendNotification);
    Recorder r;
    qiv::MeterEditor::applySettingControl (r, 3, typeSwitch, true);
    EXPECT_TRUE (r.written.empty());
    typeSwitch.setToggleState (false, juce::dontSendNotification);
    qiv::MeterEditor::applySettingControl (r, 3, typeSwitch, true);
    ASSERT_EQ (r.written.size(), 1u);
    EXPECT_EQ (r.written[0], std::make_pair (3, 0.0f));
}
