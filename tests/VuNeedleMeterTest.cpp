/*
 * Checks the VU meter's drawing in layers: the scale law that maps a value to a needle angle and
 * end point, then the needle meter component, then display interpolation and the face art. Each
 * component test builds a fresh meter with makeMeter and calls setValues to hand it needle, hold,
 * hold mode and LED state. Some tests then call repaintZones and read the rectangles that a
 * RepaintRecorder, installed as the cached component image, collects. Others render the meter and
 * measure pixels against the scale law. The face tests load the backlight strip and check its
 * rows, its printed marks and how it is composed onto a page.
 */
#include "LookTestSupport.h"
#include "VuArt.h"
#include "VuDisplay.h"
#include "VuFace.h"
#include "VuMeterScale.h"
#include "VuNeedleMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using qivtest::RepaintRecorder;

// Multiplying a radian angle by this gives degrees, so needle angles can be compared with the
// table's degree values.
constexpr double degrees = 180.0 / vu::pi;
const float qnan = std::numeric_limits<float>::quiet_NaN();

// Each test takes a new meter so the previous needle and hold, which repaintZones compares
// against, start from the meter's initial state. The meter is sized to the meter art so rectangles
// and pixels are in its own coordinates. It is made visible because JUCE ignores repaint requests
// from a hidden component, and the recorder would then see nothing.
std::unique_ptr<vu::COldVuMeter2> makeMeter()
{
    auto meter = std::make_unique<vu::COldVuMeter2> (vu::pivotX, vu::pivotY, vu::needleInnerRadius, vu::needleOuterRadius,
                                                     vu::holdInnerRadius, vu::holdOuterRadius);
    meter->setBounds (0, 0, vu::meterWidth, vu::meterHeight);
    meter->setVisible (true);
    return meter;
}


} // namespace

TEST (VuMeterScale, AnglesAndEndPointsFollowTheScaleLaw)
{
    // angleDegrees and the end point are expected values for v. The tolerances, 0.006 degrees and
    // 0.051 pixels, allow for those values being rounded to two and one decimals.
    struct Case { double v; double angleDegrees; double x, y; };
    const Case cases[] = {
        { -0.05, 139.66, 26.4, 68.8 }, { 0.0, 136.50, 31.3, 63.3 },  { 0.05, 134.89, 33.9, 60.6 },
        { 0.5, 110.93, 80.6, 30.3 },   { 1.0, 77.75, 156.9, 24.6 },  { 1.1, 70.63, 172.9, 29.1 },
        { 1.44, 45.50, 222.4, 59.9 },  { 1.5, 40.93, 229.7, 67.7 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.v);
        const double theta = vu::needleAngle (c.v);
        EXPECT_NEAR (c.angleDegrees, theta * degrees, 0.006);
        // The end point is taken at radius 134 from the pivot (128, 155), the needle's outer end.
        const auto end = vu::needlePoint (128.0, 155.0, 134.0, theta);
        EXPECT_NEAR (c.x, end.x, 0.051);
        EXPECT_NEAR (c.y, end.y, 0.051);
    }

    // Everything from 1.5 up is drawn on the last position.
    for (const float v : { 1.5f, 2.0f, 3.0f })
        EXPECT_EQ (vu::needleAngle (1.5), vu::needleAngle (vu::limitForDrawing (v)));
    // Values below the scale, here -1, are drawn at the scale's left rest, -0.05.
    EXPECT_EQ (-0.05f, vu::limitForDrawing (-1.0f));
}

TEST (VuNeedleMeter, SetValuesClampsAndDecidesTheHoldNeedle)
{
    // stored* is what setValues should keep after clamping; shown is the expected holdShown. From
    // the rows: a mode of 1 or more shows the hold needle, while 0.99 and NaN do not. A NaN needle
    // is kept at -0.5 and a NaN hold at -0.05. Values below -0.05 are raised to -0.05, and a hold
    // is capped at 3.0, so 3.5 and +infinity both become 3.0.
    struct Case { float needle, hold, mode; float storedNeedle, storedHold; bool shown; };
    const Case cases[] = {
        { 0.5f, 0.7f, 0.0f, 0.5f, 0.7f, false },  { 0.5f, 0.7f, 1.0f, 0.5f, 0.7f, true },
        { 0.5f, 0.7f, 2.0f, 0.5f, 0.7f, true },   { 0.5f, 0.7f, 0.99f, 0.5f, 0.7f, false },
        { qnan, qnan, qnan, -0.5f, -0.05f, false },  { -1.0f, -0.06f, 1.0f, -0.05f, -0.05f, true },
        { 3.0f, 3.5f, 1.0f, 3.0f, 3.0f, true },   { 2.0f, 1.7f, 1.0f, 2.0f, 1.7f, true },
        { -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), 2.0f, -0.05f, 3.0f, true },
    };
    for (const auto& c : cases)
    {
        auto meter = makeMeter();
        meter->setValues (c.needle, c.hold, c.mode, 0.5f);
        EXPECT_EQ (c.shown, meter->holdShown);
        // The LED state is kept as given; 0.5 is not rounded.
        EXPECT_EQ (0.5f, meter->ledState);

        // What is stored decides the repaint bands: compare the bands of the stored value with
        // those of the expected one.
        meter->setCachedComponentImage (new RepaintRecorder);
        // The component owns the recorder once it is installed, so the test only borrows the
        // pointer back.
        auto* recorder = dynamic_cast<RepaintRecorder*> (meter->getCachedComponentImage());
        meter->repaintZones();
        // The stored values cannot be read directly, so a reference meter given the expected
        // values must produce the same repaint rectangles. This tells values apart only as finely
        // as the bands do.
        auto reference = makeMeter();
        reference->setValues (c.storedNeedle, c.storedHold, c.mode, 0.5f);
        reference->setCachedComponentImage (new RepaintRecorder);
        auto* referenceRecorder = dynamic_cast<RepaintRecorder*> (reference->getCachedComponentImage());
        reference->repaintZones();
        EXPECT_EQ (referenceRecorder->areas, recorder->areas) << c.needle << " / " << c.hold;
    }
}

TEST (VuNeedleMeter, RepaintsTheBandsTheNeedlesCrossed)
{
    struct Case { float from, to; juce::Rectangle<int> band; };
    // The four needle bands in meter coordinates: low spans x 20 to 140, middle 70 to 180, high
    // 130 to 230, and all covers the three together.
    const juce::Rectangle<int> low { 20, 20, 120, 96 }, middle { 70, 20, 110, 96 }, high { 130, 20, 100, 96 },
        all { 20, 20, 220, 96 };
    const Case cases[] = {
        { 0.4f, 0.6f, all },    { 0.6f, 0.8f, middle }, { 0.9f, 1.3f, all },   { 1.2f, 1.4f, high },
        { 0.1f, 0.3f, low },    { 1.1f, 1.2f, high },   // the float nearest 1.1 lies above 1.1
        { qnan, 0.2f, low },     // a NaN needle is stored at -0.5
        { 2.0f, 3.0f, high },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + juce::String (c.to));
        auto meter = makeMeter();
        auto* recorder = new RepaintRecorder;
        meter->setCachedComponentImage (recorder);
        // The first call sets the 'from' position, and clearing the areas leaves only what the
        // move to 'to' repaints. Mode 0 hides the hold needle and LED state -1 draws no LED.
        meter->setValues (c.from, 0.0f, 0.0f, -1.0f);
        meter->repaintZones();
        recorder->areas.clear();
        meter->setValues (c.to, 0.0f, 0.0f, -1.0f);
        meter->repaintZones();
        // Exactly one needle band, then the LED box. The box is requested even though the LED is
        // off. For example, 0.6 to 0.8 repaints only middle, while 0.4 to 0.6 repaints all.
        const std::vector<juce::Rectangle<int>> expected { c.band, { 181, 90, 20, 20 } };
        EXPECT_EQ (expected, recorder->areas);
    }
}

TEST (VuNeedleMeter, HoldBandOnlyWhileShownAndComparedWithTheLastCall)
{
    auto meter = makeMeter();
    auto* recorder = new RepaintRecorder;
    meter->setCachedComponentImage (recorder);

    // The first call compares with the initial 0.05; the hold band follows the needle's.
    recorder->areas.clear();
    meter->setValues (0.2f, 1.3f, 1.0f, -1.0f);
    meter->repaintZones();
    using R = juce::Rectangle<int>;
    // The needle band is low (0.05 to 0.2), the hold band is all (0.05 to 1.3), then the LED box.
    EXPECT_EQ ((std::vector<R> { { 20, 20, 120, 96 }, { 20, 20, 220, 96 }, { 181, 90, 20, 20 } }), recorder->areas);

    // Hidden: no hold band, though the hold value still becomes the drawn one.
    recorder->areas.clear();
    meter->setValues (0.2f, 1.2f, 0.0f, -1.0f);
    meter->repaintZones();
    // The needle band is still sent with the needle unmoved at 0.2.
    EXPECT_EQ ((std::vector<R> { { 20, 20, 120, 96 }, { 181, 90, 20, 20 } }), recorder->areas);

    recorder->areas.clear();
    meter->setValues (0.2f, 1.4f, 2.0f, -1.0f);
    meter->repaintZones();
    // The hold band is high because the new hold 1.4 is compared with the 1.2 stored by the hidden
    // call, not with the earlier 1.3.
    EXPECT_EQ ((std::vector<R> { { 20, 20, 120, 96 }, { 130, 20, 100, 96 }, { 181, 90, 20, 20 } }), recorder->areas);
}

// The painted needle (black) and hold needle (red) lie on the scale law's line from the pivot.
TEST (VuNeedleMeter, NeedlesAreDrawnOnTheScaleLawFromThePivot)
{
    struct Case { float needle, hold; double drawnNeedle, drawnHold; };
    const Case cases[] = {
        { 1.0f, 1.3f, 1.0, 1.3 }, { 0.5f, 0.05f, 0.5, 0.05 }, { qnan, 2.5f, -0.05, 1.5 }, { -1.0f, 0.8f, -0.05, 0.8 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.needle) + " / " + juce::String (c.hold));
        auto meter = makeMeter();
        meter->setValues (c.needle, c.hold, 1.0f, 5.0f); // LED state 5 draws no LED
        const auto shot = qivtest::renderComponent (*meter);

        for (const bool red : { false, true })
        {
            const double theta = vu::needleAngle (red ? c.drawnHold : c.drawnNeedle);
            // Radial extent of each needle from the pivot: the black needle runs from 3 to 134 and
            // the red hold only from 121 to 134.
            const double inner = red ? 121.0 : 3.0, outer = 134.0;
            int rows = 0;
            for (int y = 0; y < shot.getHeight(); ++y)
            {
                // Pixel-centre geometry: row y's centre lies 155.5 - (y + 0.5) above the pivot.
                // The needle line reaches that height at radius dy / sin(theta), at x = 128.5 + dy
                // / tan(theta).
                const double radius = (155.5 - (y + 0.5)) / std::sin (theta);
                const double x = 128.5 + (155.5 - (y + 0.5)) / std::tan (theta);
                // Rows within 2 pixels of a needle's ends, or near the image's sides, are skipped,
                // where antialiasing would bend the centroid.
                if (radius < inner + 2.0 || radius > outer - 2.0 || x < 4.0 || x > 246.0)
                    continue;
                double sum = 0.0, weight = 0.0;
                for (int px = 0; px < shot.getWidth(); ++px)
                {
                    const auto p = shot.getPixelAt (px, y);
                    const bool isRed = p.getRed() > 150 && p.getGreen() < 60;
                    // The alpha-weighted centroid counts only pixels of this needle's colour
                    // within 8 pixels of the expected x.
                    if (p.getAlpha() > 0 && isRed == red && std::abs (px + 0.5 - x) < 8.0)
                    {
                        sum += p.getAlpha() * (px + 0.5);
                        weight += p.getAlpha();
                    }
                }
                if (weight < 200.0) // crossing the other needle
                    continue;
                ++rows;
                EXPECT_NEAR (x, sum / weight, 0.35) << "row " << y << (red ? " hold" : " needle");
            }
            // At least three measured rows keep the check from passing with nothing measured.
            EXPECT_GE (rows, 3);
        }
    }

    // The needle is opaque black, the hold needle red 220.
    auto meter = makeMeter();
    meter->setValues (1.0f, 0.5f, 2.0f, 5.0f);
    const auto shot = qivtest::renderComponent (*meter);
    juce::Colour strongest;
    // At row 60 the needle at 1.0 (77.75 degrees) crosses near x = 128.5 + 95.5 / tan(77.75
    // degrees) ≈ 149, inside 130 to 170. The hold at 0.5 leans left of the pivot, outside that
    // range.
    for (int x = 130; x < 170; ++x)
        if (shot.getPixelAt (x, 60).getAlpha() > strongest.getAlpha())
            strongest = shot.getPixelAt (x, 60);
    // The most opaque pixel there must be fully opaque pure black.
    EXPECT_EQ (juce::Colour (0xff000000), strongest);
}

TEST (VuNeedleMeter, LedFrameUnderTheNeedles)
{
    const auto strip = juce::ImageCache::getFromMemory (VuArt::over_led_png, VuArt::over_led_pngSize);
    ASSERT_EQ (20, strip.getWidth());
    ASSERT_EQ (60, strip.getHeight());

    // The LED strip stacks three 20 by 20 frames. State 1 takes the frame at y 40, 0 the one at
    // 20, and -1 the one at 0. The states 0.5, NaN and 2 (marked -1) draw nothing.
    const std::pair<float, int> cases[] = { { 1.0f, 40 }, { 0.0f, 20 }, { -1.0f, 0 }, { 0.5f, -1 }, { qnan, -1 }, { 2.0f, -1 } };
    for (const auto& [state, sourceY] : cases)
    {
        SCOPED_TRACE (state);
        auto meter = makeMeter();
        meter->setValues (-0.05f, -0.05f, 0.0f, state); // needles far left of the LED
        // The LED box lies at (181, 90), 20 by 20, in the meter.
        const auto box = qivtest::renderComponent (*meter).getClippedImage ({ 181, 90, 20, 20 }).createCopy();
        if (sourceY < 0)
            EXPECT_TRUE (qivtest::isFullyTransparent (box));
        else
            EXPECT_EQ (0, qivtest::countDifferentPixels (box, qivtest::expectedFrame (strip, sourceY, 20, 20, 20, 20)));
    }

    // A needle crossing the LED box is drawn over it: the needle at 1.5 does.
    auto meter = makeMeter();
    // The needle at 1.5 passes through the LED box. The opaque black pixels counted there show it
    // is painted over the lit frame.
    meter->setValues (1.5f, 0.0f, 0.0f, 1.0f);
    const auto shot = qivtest::renderComponent (*meter);
    int black = 0;
    for (int y = 90; y < 110; ++y)
        for (int x = 181; x < 201; ++x)
            if (shot.getPixelAt (x, y) == juce::Colour (0xff000000))
                ++black;
    EXPECT_GT (black, 5);
}

TEST (VuNeedleMeter, AnyClickRaisesBothRequests)
{
    for (const auto mods : { juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::rightButtonModifier })
    {
        auto meter = makeMeter();
        // This is a single, undragged press at (10, 10) with the meter as both the event and the
        // originating component. Only the button in the modifiers differs.
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { 10.0f, 10.0f }, juce::ModifierKeys (mods),
                                  0.0f, 0.0f, 0.0f, 0.0f, 0.0f, meter.get(), meter.get(), juce::Time::getCurrentTime(),
                                  { 10.0f, 10.0f }, juce::Time::getCurrentTime(), 1, false);
        meter->mouseDown (e);
        EXPECT_TRUE (meter->holdResetRequest);
        EXPECT_TRUE (meter->overClearRequest);
    }
}

TEST (VuDisplay, NeedleAndHoldInterpolation)
{
    // Rising: the block-end value at once; falling: a straight line, beyond the end for f > 1.
    EXPECT_EQ (0.8f, vu::interpolateNeedle (0.8f, 0.2f, 0.1f));
    // Falling from 0.8 to 0.2 at f = 0.25 gives 0.75 × 0.8 + 0.25 × 0.2 = 0.65.
    EXPECT_EQ ((1.0f - 0.25f) * 0.8f + 0.25f * 0.2f, vu::interpolateNeedle (0.2f, 0.8f, 0.25f));
    // At f = 2 the line runs past the end: -1 × 0.3 + 2 × 0.2 = 0.1.
    EXPECT_FLOAT_EQ (0.1f, vu::interpolateNeedle (0.2f, 0.3f, 2.0f));
    EXPECT_TRUE (std::isnan (vu::interpolateNeedle (qnan, 0.3f, 0.5f)));

    // Infinity: the shown hold follows the maximum upwards and stays when the hold falls.
    double maximum = -0.05;
    // Here the fourth argument is true, the Infinity case. A value of 0.6 above the maximum -0.05
    // is shown, and the maximum is raised to it in place.
    EXPECT_EQ (0.6f, vu::interpolateHold (0.6f, 0.5f, 0.5f, true, maximum, false));
    EXPECT_EQ ((double) 0.6f, maximum);
    EXPECT_EQ (0.6f, vu::interpolateHold (0.3f, 0.6f, 0.5f, true, maximum, false));
    EXPECT_EQ (0.6f, vu::interpolateHold (qnan, 0.6f, 0.5f, true, maximum, false));
    // With the fourth argument false and f = 1, the result is the block's value 0.3, not the kept
    // maximum 0.6.
    EXPECT_EQ (0.3f, vu::interpolateHold (0.3f, 0.6f, 1.0f, false, maximum, false));

    // A maximum outside the meter's range is dropped only where asked for.
    for (const double bad : { 3.0, 7.0, -0.05, std::numeric_limits<double>::quiet_NaN() })
    {
        double kept = bad, dropped = bad;
        // With the last argument true, any of these maxima is replaced by the current hold, 0.4.
        vu::interpolateHold (0.4f, 0.4f, 0.0f, true, dropped, true);
        EXPECT_EQ ((double) 0.4f, dropped) << bad;
        const float shown = vu::interpolateHold (0.4f, 0.4f, 0.0f, true, kept, false);
        // Only 3 and 7 exceed 0.4, so only they must come back unchanged. For -0.05 and NaN,
        // nothing is checked of the shown hold.
        if (bad > 0.4)
        {
            EXPECT_EQ ((float) bad, shown);
        }
    }
}

TEST (VuFace, StripRowsAreOpaqueAndBrightenWithTheBacklight)
{
    const auto strip = vu::loadFaceStrip();
    ASSERT_EQ (250, strip.getWidth());
    // 610 rows are five faces of 122 rows each, one per backlight step.
    ASSERT_EQ (610, strip.getHeight());

    int previous = -1;
    for (int row = 0; row < 5; ++row)
    {
        double sum = 0.0;
        for (int y = 0; y < 122; ++y)
            for (int x = 0; x < 250; ++x)
            {
                const auto c = strip.getPixelAt (x, row * 122 + y);
                ASSERT_EQ (255, c.getAlpha());
                sum += (c.getRed() + c.getGreen() + c.getBlue()) / 3.0;
            }
        const int mean = (int) (sum / (250 * 122));
        // Each face's mean grey must exceed the previous one's by more than 15.
        EXPECT_GT (mean, previous + 15) << "row " << row;
        previous = mean;
    }

    // The dimmest face is amber (red well above blue), the brightest nearly white.
    const auto dim = strip.getPixelAt (60, 20), bright = strip.getPixelAt (60, 4 * 122 + 20);
    EXPECT_GT (dim.getRed() - dim.getBlue(), 40);
    EXPECT_GT (juce::jmin (bright.getRed(), bright.getGreen(), bright.getBlue()), 180);
}

// Each printed VU mark lies where the needle stands for its value.
TEST (VuFace, ScaleMarksLieOnTheScaleLaw)
{
    const auto strip = vu::loadFaceStrip();
    // The printed marks are measured on a radius of 120 around the pivot's pixel centre.
    const double cx = 128.5, radius = 120.0;
    auto level = [&strip] (double px, double py)
    {
        // Bilinear sample of r + g + b.
        const int x0 = (int) std::floor (px), y0 = (int) std::floor (py);
        const double fx = px - x0, fy = py - y0;
        auto at = [&strip] (int x, int y) { const auto c = strip.getPixelAt (x, y); return c.getRed() + c.getGreen() + c.getBlue(); };
        return (1 - fx) * (1 - fy) * at (x0, y0) + fx * (1 - fy) * at (x0 + 1, y0) + (1 - fx) * fy * at (x0, y0 + 1)
               + fx * fy * at (x0 + 1, y0 + 1);
    };
    for (int row : { 0, 2, 4 })
    {
        // Each face in the strip has its pivot 122 rows below the previous one.
        const double cy = 155.5 + row * 122;
        for (int db : { -20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3 })
        {
            SCOPED_TRACE ("row " + juce::String (row) + " mark " + juce::String (db));
            const double theta = vu::needleAngle (vu::valueOfVu (db));

            // Across the mark, at a twentieth of a pixel: the printed mark is the part darker
            // than the paper around it.
            std::vector<std::pair<double, double>> samples;
            double paper = 0.0;
            // Samples along the arc, 2.5 pixels to each side of the expected angle, in steps of
            // 0.05 pixels of arc length.
            for (double t = theta - 2.5 / radius; t <= theta + 2.5 / radius; t += 0.05 / radius)
            {
                // The -0.5 turns pixel-centre coordinates into the pixel-index coordinates the
                // bilinear sampler uses.
                const double b = level (cx + radius * std::cos (t) - 0.5, cy - radius * std::sin (t) - 0.5);
                samples.emplace_back (t, b);
                paper = juce::jmax (paper, b);
            }
            double sum = 0.0, weight = 0.0;
            for (const auto& [t, b] : samples)
            {
                // Only samples more than 20 below the brightest sample, the paper, count toward
                // the mark's centroid. Each is weighted by how much darker it is.
                const double w = juce::jmax (0.0, paper - b - 20.0);
                sum += w * t;
                weight += w;
            }
            ASSERT_GT (weight, 0.0);
            // The mark centre must be within a quarter pixel of arc from where the needle stands
            // for that value.
            EXPECT_NEAR (theta, sum / weight, 0.25 / radius) << "mark centre off by " << (sum / weight - theta) * radius << " px";
        }
    }
}

TEST (VuFace, CompositionDrawsOneRowIntoACopy)
{
    const auto strip = vu::loadFaceStrip();
    juce::Image base (juce::Image::ARGB, 540, 167, true);
    base.clear (base.getBounds(), juce::Colours::darkgrey);
    const auto untouched = base.createCopy();

    for (int row : { 0, 4 })
    {
        // Two faces are drawn, each 250 wide: the first spans x 12 to 261 and the second starts at
        // 277.
        const auto page = vu::composeFaces (base, strip, row, { { 12, 16 }, { 277, 16 } });
        const auto expected = strip.getClippedImage ({ 0, row * 122, 250, 122 }).createCopy();
        for (auto origin : { juce::Point<int> (12, 16), juce::Point<int> (277, 16) })
            EXPECT_EQ (0, qivtest::countDifferentPixels (page.getClippedImage ({ origin.x, origin.y, 250, 122 }).createCopy(), expected));
        // (5, 5) and (270, 100) lie outside both faces, so they keep the base's grey.
        EXPECT_EQ (juce::Colours::darkgrey, page.getPixelAt (5, 5));
        EXPECT_EQ (juce::Colours::darkgrey, page.getPixelAt (270, 100));
    }
    // composeFaces must draw into a copy, so the base stays as it was.
    EXPECT_EQ (0, qivtest::countDifferentPixels (base, untouched)) << "the base picture was drawn into";

    // An invalid base yields an invalid image. An invalid strip yields an unchanged copy of the
    // base.
    EXPECT_FALSE (vu::composeFaces (juce::Image(), strip, 2, { { 12, 16 } }).isValid());
    const auto plain = vu::composeFaces (base, juce::Image(), 2, { { 12, 16 } });
    EXPECT_EQ (0, qivtest::countDifferentPixels (plain, untouched));
}

TEST (VuFace, BacklightRows)
{
    // The boundaries: 0.124 still gives row 0 and 0.125 gives row 1. Settings above 1, below 0 or
    // NaN give rows 4, 0 and 0.
    const std::pair<double, int> cases[] = { { 0.0, 0 }, { 0.124, 0 }, { 0.125, 1 }, { 0.25, 1 }, { 0.5, 2 },
                                             { 0.75, 3 }, { 1.0, 4 }, { 1.7, 4 }, { -0.3, 0 }, { std::nan (""), 0 } };
    for (const auto& [setting, row] : cases)
        EXPECT_EQ (row, vu::backlightRowFor (setting)) << setting;
}
