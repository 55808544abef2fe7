/*
 * Tests for the needle meter's scale law and its painting. needleAngle and needlePoint turn a
 * linear level into a needle angle and an end point, with stops at 150 and 30 degrees, and
 * clampValue limits levels to 0.16..32. Rendered images are compared with that geometry row by
 * row, the over LED's frame is checked against its state, and the repaint zones are checked. Those
 * zones are computed by repaintZones from the values last drawn and the values given to setValues.
 * A mouse press raises the hold-reset and over-clear requests.
 */
#include "PeakArt.h"
#include "PeakArt.h"
#include "LookTestSupport.h"
#include "PeakMeterScale.h"
#include "PeakNeedleMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using qivtest::RepaintRecorder;

// Converts radians to degrees.
constexpr double degrees = 180.0 / peak::pi;

std::unique_ptr<peak::COldVuMeter2> makeLeftMeter()
{
    using namespace peak;
    // The pivot (126, 149.8), needle radii 3..121 and hold radii 108..121 used by the checks below
    // are the same numbers given here.
    auto meter = std::make_unique<peak::COldVuMeter2> (126.0f, 149.8f, 3.0f, 121.0f, 108.0f, 121.0f);
    meter->setBounds (0, 0, 250, 115);
    return meter;
}

// Alpha-weighted centre (x) of the painted pixels in one row of the given colour family.
double rowCentre (const juce::Image& image, int y, bool red)
{
    double sum = 0.0, weight = 0.0;
    for (int x = 0; x < image.getWidth(); ++x)
    {
        const auto c = image.getPixelAt (x, y);
        // Strong red with little green counts as the red (hold) family; every other pixel counts
        // as the needle.
        const bool isRed = c.getGreen() < 60 && c.getRed() > 150;
        if (c.getAlpha() > 0 && isRed == red)
        {
            sum += c.getAlpha() * (x + 0.5);
            weight += c.getAlpha();
        }
    }
    // Returns -1 when the row has no painted pixel of that family, which makes the caller's check
    // fail.
    return weight > 0.0 ? sum / weight : -1.0;
}

// Where the line through the pivot (with its half-pixel offset) at angle theta crosses the
// middle of pixel row y.
double lineXAtRow (double pivotX, double theta, int y)
{
    const double cx = pivotX + 0.5, cy = 149.8 + 0.5;
    // x = cx + dy / tan(theta). For a vertical needle, tan is infinite and x stays at cx.
    return cx + (cy - (y + 0.5)) / std::tan (theta);
}
} // namespace

TEST (PeakMeterScale, AnglesAndEndPointsFollowTheScaleLaw)
{
    struct Case { double v; double angleDegrees; double x, y; };
    // Each case gives a level, the expected angle in degrees and the end point at radius 121. For
    // example, level 1.0 gives 89.69 degrees and ends at (127.2, 29.3). Every level from 6.25
    // upward sits on the 30-degree stop.
    const Case cases[] = {
        { 0.16, 149.38, 22.4, 88.7 }, { 0.19, 143.78, 28.9, 78.8 }, { 0.5, 112.27, 80.6, 38.3 },
        { 1.0, 89.69, 127.2, 29.3 },  { 1.1, 86.59, 133.7, 29.5 },  { 2.0, 67.11, 173.6, 38.8 },
        { 6.25, 30.0, 231.3, 89.8 },  { 32.0, 30.0, 231.3, 89.8 },  { 1000.0, 30.0, 231.3, 89.8 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.v);
        const double theta = peak::needleAngle (c.v);
        EXPECT_NEAR (c.angleDegrees, theta * degrees, 0.006);
        const auto end = peak::needlePoint (126.0f, 149.8f, 121.0, theta);
        EXPECT_NEAR (c.x, end.x, 0.051);
        EXPECT_NEAR (c.y, end.y, 0.051);
    }

    // The stops are exact limits; 3.75 degrees per dB in between; the reference 0.3 degrees right
    // of vertical.
    EXPECT_EQ (peak::pi / 6.0, peak::needleAngle (6.25));
    EXPECT_EQ (5.0 * peak::pi / 6.0, peak::needleAngle (0.15));
    EXPECT_LT (peak::needleAngle (0.158), 5.0 * peak::pi / 6.0);
    // 10^0.05 is +1 dB in amplitude, and the angle falls as the level rises, so one dB is 3.75
    // degrees.
    EXPECT_NEAR (3.75, (peak::needleAngle (1.0) - peak::needleAngle (std::pow (10.0, 0.05))) * degrees, 1e-9);
    EXPECT_NEAR (90.0 - 0.3, peak::needleAngle (1.0) * degrees, 0.01);
}

TEST (PeakMeterScale, ClampReplacesNaNAndOutOfRangeValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN, -inf, zero and negative levels become 0.16, and anything above 32 becomes 32.
    const std::pair<float, float> cases[] = {
        { nan, 0.16f }, { -inf, 0.16f }, { -1.0f, 0.16f }, { 0.0f, 0.16f }, { 0.1599f, 0.16f }, { 0.16f, 0.16f },
        { 0.19f, 0.19f }, { 6.25f, 6.25f }, { 32.0f, 32.0f }, { 32.001f, 32.0f }, { inf, 32.0f },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ (out, peak::clampValue (in)) << in;
}

// Checks, row by row, that the painted line of the given colour family is centred on the line
// from the pivot (with its half-pixel offset) at angle theta, between the two radii.
void expectLineOnAngle (const juce::Image& shot, double theta, double inner, double outer, bool red)
{
    int rows = 0;
    for (int y = 0; y < shot.getHeight(); ++y)
    {
        const double radius = (149.8 + 0.5 - (y + 0.5)) / std::sin (theta);
        const double x = lineXAtRow (126.0, theta, y);
        // Only rows inside the radii, with 2 px kept clear of each end, and away from the image
        // edges are checked, so line caps and clipping do not bias the centre.
        if (radius < inner + 2.0 || radius > outer - 2.0 || x < 4.0 || x > 246.0)
            continue;
        ++rows;
        EXPECT_NEAR (x, rowCentre (shot, y, red), 0.12) << "row " << y;
    }
    // At least three checked rows are required, so a nearly horizontal line cannot pass by
    // touching only one or two rows.
    EXPECT_GE (rows, 3);

    // Nothing beyond the outer end.
    const auto beyond = peak::needlePoint (126.0f, 149.8f, outer + 2.5, theta);
    EXPECT_EQ (0, shot.getPixelAt ((int) beyond.x, (int) beyond.y).getAlpha());
}

TEST (PeakNeedleMeter, NeedlesAreDrawnOnTheScaleLawFromThePivot)
{
    struct Case { float level, hold; double needleValue, holdValue; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { 1.0f, 2.0f, 1.0, 2.0 },           // reference, hold right of it
        { 0.5f, 0.19f, 0.5, 0.19 },
        { nan, 1.1f, 0.16, 1.1 },            // clamped to the left
        { -1.0f, 100.0f, 0.16, 6.25 },       // hold clamped, on the right stop
        { 40.0f, 0.0f, 6.25, 0.16 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.level) + " / " + juce::String (c.hold));
        const double needleTheta = peak::needleAngle (c.needleValue);
        const double holdTheta = peak::needleAngle (c.holdValue);

        auto meter = makeLeftMeter();
        // With the hold hidden, only the needle's non-red line is measured. With it shown, the red
        // hold line is measured between radii 108 and 121.
        meter->holdShown = false;
        meter->setValues (c.level, 5.0f, c.hold);   // LED state 5: no LED, only needles
        expectLineOnAngle (qivtest::renderComponent (*meter), needleTheta, 3.0, 121.0, false);

        meter->holdShown = true;
        const auto withHold = qivtest::renderComponent (*meter);
        expectLineOnAngle (withHold, holdTheta, 108.0, 121.0, true);

        // The hold needle starts at radius 108.
        const auto holdInside = peak::needlePoint (126.0f, 149.8f, 104.0, holdTheta);
        EXPECT_EQ (0, withHold.getPixelAt ((int) holdInside.x, (int) holdInside.y).getAlpha());
    }
}

TEST (PeakNeedleMeter, NeedleColourAndHiddenHold)
{
    auto meter = makeLeftMeter();
    meter->holdShown = false;
    meter->setValues (1.0f, 7.0f, 1.0f);
    const auto shot = qivtest::renderComponent (*meter);

    // A vertical-ish needle: its most covered pixel in a row carries the needle colour.
    juce::Colour strongest;
    for (int x = 110; x < 140; ++x)
        if (shot.getPixelAt (x, 60).getAlpha() > strongest.getAlpha())
            strongest = shot.getPixelAt (x, 60);
    EXPECT_EQ (229, strongest.getRed());
    EXPECT_EQ (218, strongest.getGreen());
    EXPECT_EQ (202, strongest.getBlue());
    EXPECT_EQ (255, strongest.getAlpha());

    // With the hold hidden nothing red is drawn where the hold needle would be.
    for (int y = 28; y < 45; ++y)
        for (int x = 110; x < 140; ++x)
            EXPECT_FALSE (shot.getPixelAt (x, y).getRed() > 240 && shot.getPixelAt (x, y).getGreen() < 40);
}

TEST (PeakNeedleMeter, LedShowsTheFrameOfItsState)
{
    const auto strip = juce::ImageCache::getFromMemory (PeakArt::over_led_png, PeakArt::over_led_pngSize);
    struct Case { float led; int state; int sourceY; };
    // The LED state is the level truncated toward zero. NaN gives state 2, and 1e30 gives
    // 1000000000. States 1, 0 and -1 show the 20-pixel strip frames at rows 40, 20 and 0, and any
    // other state shows nothing.
    const Case cases[] = {
        { 1.0f, 1, 40 }, { 1.9f, 1, 40 }, { 0.0f, 0, 20 }, { 0.9f, 0, 20 }, { -0.5f, 0, 20 },
        { -1.0f, -1, 0 }, { -1.7f, -1, 0 }, { 2.0f, 2, -1 }, { -2.0f, -2, -1 },
        { std::numeric_limits<float>::quiet_NaN(), 2, -1 }, { 1.0e30f, 1000000000, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.led);
        auto meter = makeLeftMeter();
        meter->holdShown = false;
        meter->setValues (0.16f, c.led, 0.16f);
        EXPECT_EQ (c.state, meter->ledState);

        // The LED occupies the 20 x 20 box at (210, 14).
        const auto box = qivtest::renderComponent (*meter).getClippedImage ({ 210, 14, 20, 20 }).createCopy();
        if (c.sourceY < 0)
            EXPECT_TRUE (qivtest::isFullyTransparent (box));
        else
            EXPECT_EQ (0, qivtest::countDifferentPixels (box, qivtest::expectedFrame (strip, c.sourceY, 20, 20, 20, 20)));
    }
}

TEST (PeakNeedleMeter, StartsNearTheLeftStopWithTheLedOffAndNoRequests)
{
    auto meter = makeLeftMeter();
    // A new meter has the LED off (state -1), no pending requests and a transparent background.
    EXPECT_EQ (-1, meter->ledState);
    EXPECT_FALSE (meter->holdResetRequest);
    EXPECT_FALSE (meter->overClearRequest);
    EXPECT_FALSE (meter->isOpaque());

    meter->holdShown = false;
    const auto shot = qivtest::renderComponent (*meter);
    // The needle starts at 0.19, so a point on that line at radius 100 is already painted.
    const auto at = peak::needlePoint (126.0f, 149.8f, 100.0, peak::needleAngle (0.19));
    EXPECT_GT (shot.getPixelAt ((int) at.x, (int) at.y).getAlpha(), 100);
}

namespace
{
const juce::Rectangle<int> ledBox { 210, 14, 20, 20 };
// left, middle and right are the zones that cover the needle in each level band, and full covers
// all of them. The hold's right zone is 5 px wider than the needle's.
const juce::Rectangle<int> left { 20, 28, 120, 87 }, middle { 70, 28, 110, 87 }, full { 18, 28, 217, 87 };
const juce::Rectangle<int> rightNeedle { 120, 28, 110, 87 }, rightHold { 120, 28, 115, 87 };

struct ZoneFixture : ::testing::Test
{
    void SetUp() override
    {
        meter = makeLeftMeter();
        recorder = new RepaintRecorder();
        // The recorder stands in as the cached image, so repaint requests land in its areas list
        // and no pixels need comparing.
        meter->setCachedComponentImage (recorder);   // the meter owns it
        // A component must be visible before JUCE passes repaint requests on.
        meter->setVisible (true);
    }

    // Areas come back in order: the needle zone, then the LED box, then the hold zone when the
    // hold is shown. The LED level -1 keeps the LED state fixed.
    std::vector<juce::Rectangle<int>> step (float level, float hold, bool holdShown)
    {
        recorder->areas.clear();
        meter->holdShown = holdShown;
        meter->setValues (level, -1.0f, hold);
        EXPECT_TRUE (recorder->areas.empty()) << "setValues must not repaint";
        meter->repaintZones();
        return recorder->areas;
    }

    std::unique_ptr<peak::COldVuMeter2> meter;
    RepaintRecorder* recorder = nullptr;
};

using Zones = std::vector<juce::Rectangle<int>>;
} // namespace

TEST_F (ZoneFixture, NeedleZoneDependsOnTheNewAndTheDrawnValue)
{
    // The first call compares with the initial 0.19.
    EXPECT_EQ ((Zones { left, ledBox }), step (0.4f, 0.4f, false));
    EXPECT_EQ ((Zones { full, ledBox }), step (0.6f, 0.6f, false));      // 0.4 -> 0.6
    EXPECT_EQ ((Zones { middle, ledBox }), step (0.8f, 0.8f, false));    // 0.6 -> 0.8
    EXPECT_EQ ((Zones { middle, ledBox }), step (0.9f, 0.9f, false));
    EXPECT_EQ ((Zones { full, ledBox }), step (1.3f, 1.3f, false));      // 0.9 -> 1.3
    EXPECT_EQ ((Zones { rightNeedle, ledBox }), step (1.1f, 1.1f, false));
    EXPECT_EQ ((Zones { full, ledBox }), step (1.0f, 1.0f, false));      // 1.1 -> 1.0
    EXPECT_EQ ((Zones { middle, ledBox }), step (0.5f, 0.5f, false));    // 0.5 is in the middle band
    EXPECT_EQ ((Zones { full, ledBox }), step (0.49f, 0.49f, false));
    EXPECT_EQ ((Zones { left, ledBox }), step (-5.0f, 0.0f, false));     // clamped to 0.16
    EXPECT_EQ ((Zones { full, ledBox }), step (100.0f, 1.0f, false));    // clamped to 32
}

TEST_F (ZoneFixture, HoldZoneIsWiderOnTheRightAndTracksWhileHidden)
{
    // The hold zone follows the same band rule, judged on the hold value drawn last and the new
    // hold value.
    EXPECT_EQ ((Zones { left, ledBox, left }), step (0.3f, 0.3f, true));
    // Hidden: no hold zone, but the hold value is still recorded as drawn.
    EXPECT_EQ ((Zones { full, ledBox }), step (2.0f, 3.0f, false));
    // Shown again: compares 3.0 with 3.0 (not with 0.3), the wider right zone.
    EXPECT_EQ ((Zones { rightNeedle, ledBox, rightHold }), step (2.5f, 3.0f, true));
    EXPECT_EQ ((Zones { rightNeedle, ledBox, full }), step (2.5f, 0.7f, true));
    EXPECT_EQ ((Zones { rightNeedle, ledBox, middle }), step (2.5f, 0.6f, true));
}

TEST_F (ZoneFixture, LedBoxIsRepaintedEvenWithoutALed)
{
    recorder->areas.clear();
    meter->holdShown = false;
    // LED state 2 draws nothing, yet the LED box is still added to the repaint zones.
    meter->setValues (0.19f, 2.0f, 0.19f);
    meter->repaintZones();
    EXPECT_EQ ((Zones { left, ledBox }), recorder->areas);
}

TEST (PeakNeedleMeter, AnyMouseButtonRaisesBothRequests)
{
    // Left, right and middle buttons are each tried, and each one raises both requests.
    for (const auto button : { juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::rightButtonModifier,
                               juce::ModifierKeys::middleButtonModifier })
    {
        SCOPED_TRACE (button);
        auto meter = makeLeftMeter();
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { 240.0f, 100.0f },
                                  juce::ModifierKeys (button), juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                  meter.get(), meter.get(), now, { 240.0f, 100.0f }, now, 1, false);
        meter->mouseDown (e);
        EXPECT_TRUE (meter->holdResetRequest);
        EXPECT_TRUE (meter->overClearRequest);

        // The requests stay until the editor clears them.
        meter->setValues (1.0f, -1.0f, 1.0f);
        meter->repaintZones();
        // repaintZones and setValues leave the flags set; only outside code clears them.
        EXPECT_TRUE (meter->holdResetRequest && meter->overClearRequest);
    }
}
