/*
 * Checks the fine-adjust knobs mySlider, mySlider2 and mySlider1 as modifierKeysChanged switches
 * them. With shift held, even alongside ctrl and alt, the step becomes 0.25 (0.1 on mySlider1) and
 * the drag sensitivity four times dragBase. Without shift the step is 1 and the sensitivity
 * dragBase again, and the value snaps to a whole step without notifying listeners. The helpers set
 * knobs up as the back page does, feed synthetic mouse events straight to the slider, and run the
 * message loop before listener counts are read.
 */
#include "FineSliders.h"

#include <gtest/gtest.h>

namespace
{
const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys none;

// Counts value-change notifications, so the test can show that the snap on leaving fine mode sends
// none.
struct CountingListener : juce::Slider::Listener
{
    int changes = 0;
    void sliderValueChanged (juce::Slider*) override { ++changes; }
};

// Configures a knob as the back page does, then records its drag distance as the base.
template <typename Knob>
void configure (Knob& knob, double maximum, double value)
{
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    knob.setBounds (0, 0, 43, 41);
    knob.setRange (0.0, maximum, 1.0);
    knob.setValue (value, juce::dontSendNotification);
    // The cast follows dragBase's own type, an int in mySlider and a float in mySlider1, as the
    // asserts below compare them. The base is read after setup, when it is 250.
    knob.dragBase = (decltype (knob.dragBase)) knob.getMouseDragSensitivity();
}

// A mouse event at x 20 whose press began at downY. The last argument marks it as dragged only
// when the position has moved.
juce::MouseEvent mouseAt (juce::Component& c, float y, float downY, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 20.0f, y }, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                             { 20.0f, downY }, now, 1, y != downY);
}

// Drags the knob upward by the given number of pixels from its current value.
void dragUp (juce::Slider& knob, float pixels, juce::ModifierKeys mods)
{
    // Pressed at y 200 and dragged to 200 − pixels, so positive pixels move up and raise the
    // value, and negative pixels lower it.
    knob.mouseDown (mouseAt (knob, 200.0f, 200.0f, mods));
    knob.mouseDrag (mouseAt (knob, 200.0f - pixels, 200.0f, mods));
    knob.mouseUp (mouseAt (knob, 200.0f - pixels, 200.0f, mods));
}

void pumpMessages()
{
    // Runs the message loop for 30 ms so queued messages are delivered before values and counts
    // are checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}
} // namespace

TEST (FineSliders, ShiftSwitchesStepAndDragDistanceOtherKeysMeanNormal)
{
    mySlider time;
    mySlider2 integration;
    mySlider1 reference;
    configure (time, 20, 7);
    configure (integration, 20, 7);
    configure (reference, 24, 12);
    ASSERT_EQ (250, time.dragBase);
    ASSERT_EQ (250.0f, reference.dragBase);

    // The expected step for the time-type knobs and for the reference knob, with the sensitivity
    // shared by all three.
    struct Case { juce::ModifierKeys mods; double timeInterval, referenceInterval; int sensitivity; };
    const Case cases[] = {
        { shift, 0.25, 0.1, 1000 },
        { juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), 1.0, 1.0, 250 },
        { shift.withFlags (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier), 0.25, 0.1, 1000 },
        { juce::ModifierKeys (juce::ModifierKeys::altModifier), 1.0, 1.0, 250 },
        { none, 1.0, 1.0, 250 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mods.getRawFlags());
        // Both classes go through the same Slider calls by their base pointer.
        for (juce::Slider* knob : { (juce::Slider*) &time, (juce::Slider*) &integration })
        {
            knob->modifierKeysChanged (c.mods);
            EXPECT_EQ (c.timeInterval, knob->getInterval());
            EXPECT_EQ (c.sensitivity, knob->getMouseDragSensitivity());
            // The range must survive each change of interval.
            EXPECT_EQ (0.0, knob->getMinimum());
            EXPECT_EQ (20.0, knob->getMaximum());
        }
        reference.modifierKeysChanged (c.mods);
        EXPECT_EQ (c.referenceInterval, reference.getInterval());
        EXPECT_EQ (c.sensitivity, reference.getMouseDragSensitivity());
        EXPECT_EQ (24.0, reference.getMaximum());
    }
}

TEST (FineSliders, ReferenceDragBaseIsScaledInSinglePrecisionAndTruncated)
{
    mySlider1 reference;
    configure (reference, 24, 12);
    // Shift gives 250.7 × 4 = 1002.8, truncated to 1002. Without shift, 250.7 truncates to 250.
    reference.dragBase = 250.7f;
    reference.modifierKeysChanged (shift);
    EXPECT_EQ (1002, reference.getMouseDragSensitivity());
    reference.modifierKeysChanged (none);
    EXPECT_EQ (250, reference.getMouseDragSensitivity());
}

TEST (FineSliders, FullSweepTakesDragBaseOrFourTimesIt)
{
    mySlider knob;
    configure (knob, 20, 0);
    // 250 px at sensitivity 250 sweeps the whole range, 0 to 20.
    dragUp (knob, 250.0f, none);
    EXPECT_EQ (20.0, knob.getValue());

    knob.setValue (0.0, juce::dontSendNotification);
    knob.modifierKeysChanged (shift);
    // At 1000 px per sweep, 500 px covers half of 20, giving 10.
    dragUp (knob, 500.0f, shift);
    EXPECT_EQ (10.0, knob.getValue());
    knob.setValue (0.0, juce::dontSendNotification);
    dragUp (knob, 1000.0f, shift);
    EXPECT_EQ (20.0, knob.getValue());
}

TEST (FineSliders, FineStepsAndSilentSnapOnRelease)
{
    struct Case { double dragPixels; double fineValue; double snapped; };
    // 1000 px per 20 units in fine mode: 12.5 px per quarter step.
    const Case cases[] = { { 13.0, 7.25, 7.0 }, { 25.0, 7.5, 8.0 }, { 37.0, 7.75, 8.0 }, { -13.0, 6.75, 7.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dragPixels);
        mySlider knob;
        configure (knob, 20, 7);
        CountingListener listener;
        knob.addListener (&listener);

        knob.modifierKeysChanged (shift);
        dragUp (knob, (float) c.dragPixels, shift);
        // Example: 13 px is 1.04 quarter steps, so 7.25. 37 px is 2.96 quarter steps, so 7.75.
        // Each snaps to the nearest whole value on release; 7.5 goes up to 8.
        EXPECT_EQ (c.fineValue, knob.getValue());
        pumpMessages();
        // Only the count taken after the drag is kept, so that the snap below must add nothing to
        // it.
        const int changesWhileDragging = listener.changes;
        EXPECT_GE (changesWhileDragging, 1);

        knob.modifierKeysChanged (none);
        pumpMessages();
        EXPECT_EQ (c.snapped, knob.getValue());
        EXPECT_EQ (changesWhileDragging, listener.changes);
        knob.removeListener (&listener);
    }
}

TEST (FineSliders, ReferenceTakesTenthsWithShift)
{
    mySlider1 reference;
    configure (reference, 24, 12);
    reference.modifierKeysChanged (shift);
    // 1000 px per 24 dB: 12 px is 0.288, which the 0.1 step makes 0.3.
    dragUp (reference, 12.0f, shift);
    // A near comparison, because 12.3 has no exact binary form.
    EXPECT_NEAR (12.3, reference.getValue(), 1e-9);

    reference.modifierKeysChanged (none);
    // Leaving fine mode snaps 12.3 to the whole step 12.
    EXPECT_EQ (12.0, reference.getValue());
}
