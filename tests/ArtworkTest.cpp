/*
 * Decodes the embedded toolkit, peak, Brolt and Gaskel images from memory and checks them by
 * measuring their pixels. The first test cuts each image into frames and requires every frame to
 * have visible pixels and to differ from the one before it. Later tests measure geometry: the
 * transparent columns of the hold selector, the knob pointer's angle in each frame, the LED's red
 * rising from frame to frame, and where each dial mark sits compared with peak::needleAngle. The
 * helpers in the anonymous namespace load an image, cut out one frame and reduce a colour to a
 * single brightness.
 */
#include "BroltArt.h"
#include "BroltLayout.h"
#include "GaskelArt.h"
#include "GaskelLayout.h"
#include "LookTestSupport.h"
#include "PeakArt.h"
#include "PeakMeterScale.h"
#include "ToolkitArt.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A decode that fails gives an invalid image, which the size test catches with isValid before it
// reads any dimension.
juce::Image load (const void* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

juce::Image frameOf (const juce::Image& strip, int index, int frameHeight)
{
    // getClippedImage alone would share pixels with the strip, so createCopy gives each frame its
    // own image. For example, frame 2 of the 41-pixel knob strip is rows 82 to 122.
    return strip.getClippedImage ({ 0, index * frameHeight, strip.getWidth(), frameHeight }).createCopy();
}

bool hasVisiblePixels (const juce::Image& image)
{
    return ! qivtest::isFullyTransparent (image);
}

// Brightness is the largest channel rather than a luminance, so pure red (255, 0, 0) counts as
// 255. Ivory marks and a lit red lamp therefore both read as bright.
int brightness (juce::Colour c)
{
    return juce::jmax (c.getRed(), c.getGreen(), c.getBlue());
}
} // namespace

TEST (Artwork, ImagesHaveTheirSizesAndDistinctFrames)
{
    // When frameHeight equals height the image is a single frame, which is the case for the pages.
    // Knob strip: 2091 / 41 = 51 frames, numbered 0 to 50 as in the sweep test. Selectors: 72 / 24
    // and 201 / 67 give 3 frames each.
    struct Case { const char* name; juce::Image image; int width, height, frameHeight; };
    const Case cases[] = {
        { "help icon", load (ToolkitArt::help_icon_png, ToolkitArt::help_icon_pngSize), 11, 22, 11 },
        { "knob strip", load (ToolkitArt::knob_strip_png, ToolkitArt::knob_strip_pngSize), 43, 2091, 41 },
        { "LR/MS switch", load (ToolkitArt::lrms_switch_png, ToolkitArt::lrms_switch_pngSize), 87, 48, 24 },
        { "hold selector", load (ToolkitArt::hold_selector_png, ToolkitArt::hold_selector_pngSize), 86, 72, 24 },
        { "M attenuation selector", load (ToolkitArt::midatten_selector_png, ToolkitArt::midatten_selector_pngSize), 70, 201, 67 },
        { "over LED", load (PeakArt::over_led_png, PeakArt::over_led_pngSize), 20, 60, 20 },
        { "front LR", load (BroltArt::front_lr_png, BroltArt::front_lr_pngSize), 540, 167, 167 },
        { "front MS", load (BroltArt::front_ms_png, BroltArt::front_ms_pngSize), 540, 167, 167 },
        { "back", load (BroltArt::back_png, BroltArt::back_pngSize), 540, 167, 167 },
        { "Gaskel front", load (GaskelArt::front_png, GaskelArt::front_pngSize), 274, 167, 167 },
        { "Gaskel back", load (GaskelArt::back_png, GaskelArt::back_pngSize), 274, 167, 167 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (c.image.isValid());
        EXPECT_EQ (c.width, c.image.getWidth());
        EXPECT_EQ (c.height, c.image.getHeight());
        // This is an ASSERT so the frame loop never runs on a leftover part-frame. The current
        // case stops there.
        ASSERT_EQ (0, c.height % c.frameHeight);

        const int frames = c.height / c.frameHeight;
        for (int i = 0; i < frames; ++i)
        {
            const auto frame = frameOf (c.image, i, c.frameHeight);
            EXPECT_TRUE (hasVisiblePixels (frame)) << "frame " << i;
            if (i > 0)
            {
                // Neighbouring frames must differ in at least one pixel, so a strip that repeats a
                // frame fails here.
                EXPECT_GT (qivtest::countDifferentPixels (frame, frameOf (c.image, i - 1, c.frameHeight)), 0) << "frame " << i;
            }
        }
    }

    // The pages are opaque.
    const auto front = load (BroltArt::front_lr_png, BroltArt::front_lr_pngSize);
    // Samples a grid every 11 rows and 13 columns (16 rows by 42 columns) instead of every pixel.
    // Each sampled alpha must be 255.
    for (int y = 0; y < 167; y += 11)
        for (int x = 0; x < 540; x += 13)
            EXPECT_EQ (255, front.getPixelAt (x, y).getAlpha());
    EXPECT_GT (qivtest::countDifferentPixels (front, load (BroltArt::front_ms_png, BroltArt::front_ms_pngSize)), 0);
}

// The framework's horizontal slider layout indents the hold selector's frame by the thumb radius,
// so the picture must stay within the columns that remain visible.
TEST (Artwork, HoldSelectorPictureFitsTheVisibleColumns)
{
    // The strip is 86 pixels wide, so columns 75 to 85 must be fully transparent in every row of
    // all three frames.
    const auto strip = load (ToolkitArt::hold_selector_png, ToolkitArt::hold_selector_pngSize);
    for (int y = 0; y < strip.getHeight(); ++y)
        for (int x = 75; x < strip.getWidth(); ++x)
            EXPECT_EQ (0, strip.getPixelAt (x, y).getAlpha()) << x << ", " << y;
}

// The knob's pointer turns evenly: frame n points at -135 + 5.4 n degrees (clockwise from up).
TEST (Artwork, KnobFramesSweepEvenly)
{
    // n runs over all 51 frames. Each frame is 41 rows tall, starting at row 41 n.
    const auto strip = load (ToolkitArt::knob_strip_png, ToolkitArt::knob_strip_pngSize);
    for (int n = 0; n <= 50; ++n)
    {
        // Brightness-weighted direction of the ivory pointer on the skirt (radius 11.5 to 14).
        double sx = 0.0, sy = 0.0;
        for (int y = 0; y < 41; ++y)
            for (int x = 0; x < 43; ++x)
            {
                // Offsets are taken from each pixel's centre to the knob centre at (21.5, 20.5)
                // inside the 43 by 41 frame.
                const double dx = x + 0.5 - 21.5, dy = y + 0.5 - 20.5;
                const double r = std::sqrt (dx * dx + dy * dy);
                const auto c = strip.getPixelAt (x, 41 * n + y);
                // Only bright, mostly opaque pixels in the ring from radius 11.5 to 14 count. This
                // leaves out the cap and the dark skirt.
                if (r < 11.5 || r > 14.0 || brightness (c) < 170 || c.getAlpha() < 128)
                    continue;
                // Each kept pixel adds its unit direction, so the sum points along the pointer
                // whatever the pointer's length.
                sx += dx / r;
                sy += dy / r;
            }
        // In screen coordinates y grows downward, so atan2 (sx, -sy) gives 0 for a pointer
        // straight up and 90 for one pointing right. Frame 0 expects -135 degrees and frame 50
        // expects +135, each within 2.5 degrees.
        const double measured = std::atan2 (sx, -sy) * 180.0 / peak::pi;
        EXPECT_NEAR (-135.0 + 5.4 * n, measured, 2.5) << "frame " << n;
    }
}

TEST (Artwork, LedReadsOffDimAndBright)
{
    // Each LED frame is 20 pixels tall. The averages below come from the 6 by 6 block of rows and
    // columns 7 to 12, which is 36 pixels.
    const auto strip = load (PeakArt::over_led_png, PeakArt::over_led_pngSize);
    int previousRed = -1;
    for (int frame = 0; frame < 3; ++frame)
    {
        int red = 0, other = 0;
        for (int y = 7; y < 13; ++y)
            for (int x = 7; x < 13; ++x)
            {
                const auto c = strip.getPixelAt (x, 20 * frame + y);
                red += c.getRed();
                other += juce::jmax (c.getGreen(), c.getBlue());
            }
        red /= 36;
        other /= 36;
        // previousRed starts at -1, so frame 0 only needs a mean red above 49. Each later frame
        // must beat the one before it by more than 50.
        EXPECT_GT (red, previousRed + 50) << "frame " << frame;
        if (frame > 0)
        {
            EXPECT_GT (red, other + 60) << "frame " << frame;   // clearly red when lit
        }
        previousRed = red;
    }
    // Pixel (10, 12) lies in frame 0, the off lamp.
    EXPECT_LT (strip.getPixelAt (10, 12).getRed(), 90);   // the off lamp is dark
}

// Every printed mark of both dials lies on the angle that the needle's scale law gives for its
// value: the mark's brightness-weighted centre, measured along an arc across the marks, matches
// the angle within a fraction of a pixel, and the face is dark halfway between marks.
TEST (Artwork, DialMarksLieOnTheScaleLaw)
{
    struct Dial
    {
        const char* name;
        juce::Image page;
        int meterX, meterY;
        float pivotX;
    };
    const auto lr = load (BroltArt::front_lr_png, BroltArt::front_lr_pngSize);
    const auto ms = load (BroltArt::front_ms_png, BroltArt::front_ms_pngSize);
    const Dial dials[] = {
        { "LR left", lr, brolt::layout::leftMeterX, brolt::layout::metersY, brolt::layout::leftPivotX },
        { "LR right", lr, brolt::layout::rightMeterX, brolt::layout::metersY, brolt::layout::rightPivotX },
        { "MS left", ms, brolt::layout::leftMeterX, brolt::layout::metersY, brolt::layout::leftPivotX },
        { "MS right", ms, brolt::layout::rightMeterX, brolt::layout::metersY, brolt::layout::rightPivotX },
        { "Gaskel", load (GaskelArt::front_png, GaskelArt::front_pngSize), gaskel::layout::meterX,
          gaskel::layout::meterY, gaskel::layout::pivotX },
    };
    for (const auto& [name, page, meterX, meterY, pivotX] : dials)
    {
        {
            // The pivot in page pixels is the meter's origin plus its pivot offset. The +0.5 moves
            // it to a pixel centre.
            const double cx = meterX + pivotX + 0.5, cy = meterY + peak::pivotY + 0.5;
            // This radius places the sampling arc across the printed marks.
            const double radius = 110.5;

            // Covers 32 marks, from -16 dB to +15 dB, on each of the five dials.
            for (int db = -16; db <= 15; ++db)
            {
                SCOPED_TRACE (juce::String (name) + " mark " + juce::String (db));
                // theta is in radians, measured anticlockwise from the right. This is why x uses
                // cos and y subtracts sin.
                const double theta = peak::needleAngle (peak::valueOfDecibels (db));

                // Sample the arc across the mark at a tenth of a pixel, bilinearly.
                double sum = 0.0, weight = 0.0;
                // A span of 2.25 / radius radians is 2.25 pixels along the arc on each side. The
                // loop step of 0.1 / radius radians is 0.1 pixel.
                const double halfSpan = 1.5 / radius * 1.5;   // about 2.2 px either side
                for (double t = theta - halfSpan; t <= theta + halfSpan; t += 0.1 / radius)
                {
                    // Subtracting 0.5 turns the pixel-centre position back into pixel indices,
                    // ready for bilinear weights.
                    const double px = cx + radius * std::cos (t) - 0.5, py = cy - radius * std::sin (t) - 0.5;
                    const int x0 = (int) std::floor (px), y0 = (int) std::floor (py);
                    const double fx = px - x0, fy = py - y0;
                    const double b = (1 - fx) * (1 - fy) * brightness (page.getPixelAt (x0, y0))
                                     + fx * (1 - fy) * brightness (page.getPixelAt (x0 + 1, y0))
                                     + (1 - fx) * fy * brightness (page.getPixelAt (x0, y0 + 1))
                                     + fx * fy * brightness (page.getPixelAt (x0 + 1, y0 + 1));
                    // Only brightness above 60 adds weight, so the dark face between marks cannot
                    // pull the centroid sideways.
                    const double w = juce::jmax (0.0, b - 60.0);
                    sum += w * t;
                    weight += w;
                }
                // Stops this mark before dividing by zero when nothing bright was found on the
                // arc.
                ASSERT_GT (weight, 0.0);
                // The tolerance of 0.2 / radius radians is 0.2 pixel along the arc. The message
                // converts the error back to pixels.
                EXPECT_NEAR (theta, sum / weight, 0.2 / radius) << "mark centre off by " << (sum / weight - theta) * radius << " px";

                // Dark halfway to the neighbouring marks (3.75 degrees apart).
                for (const double side : { -1.0, 1.0 })
                {
                    // 1.875 degrees is half the mark spacing. A single truncated pixel there, with
                    // no interpolation, must read darker than 90.
                    const double t = theta + side * 1.875 * peak::pi / 180.0;
                    EXPECT_LT (brightness (page.getPixelAt ((int) (cx + radius * std::cos (t)), (int) (cy - radius * std::sin (t)))), 90);
                }
            }
        }
    }
}
