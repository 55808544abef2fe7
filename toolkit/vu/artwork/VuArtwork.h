#pragma once

// Drawing of the VU family's artwork, for the generators that run at build time: the backlit
// meter face (with the needle's own scale law and pivot geometry, so that every printed mark
// lies exactly where the needle stands for its value), its strip of backlight levels, and the
// window around a face on a panel.

#include "ArtworkStyle.h"
#include "VuMeterScale.h"

#include <cmath>

namespace vu::artwork
{
using namespace artstyle;

inline const juce::String minus = juce::String::fromUTF8 ("\xe2\x88\x92");

// The face's paper at a backlight level: from a dim amber glow (0) to a bright, nearly white
// face (4).
inline juce::Colour paperAt (int level)
{
    const juce::Colour stops[] = { juce::Colour (0xff6e4a1c), juce::Colour (0xffa87a36), juce::Colour (0xffd8ae62),
                                   juce::Colour (0xfff2d9a0), juce::Colour (0xfffff6e2) };
    return stops[juce::jlimit (0, 4, level)];
}

// Print colour: dark ink that stays legible on every paper.
inline juce::Colour inkAt (int level) { return juce::Colour (0xff1a140c).withAlpha (level == 0 ? 0.85f : 0.95f); }
inline juce::Colour redInkAt (int level) { return juce::Colour (0xffc0180c).interpolatedWith (juce::Colour (0xff6a0a04), level == 0 ? 0.4f : 0.0f); }

// A point of the face (face coordinates; the face's top-left is 0/0 and lies at the meter
// component's top-left) on the needle's ray for a value, at a radius from the pivot.
inline juce::Point<float> onNeedle (double value, double radius)
{
    const auto p = vu::needlePoint (vu::pivotX, vu::pivotY, radius, vu::needleAngle (value));
    return { (float) p.x, (float) p.y };
}

inline juce::String vuLabel (int db)
{
    if (db == 0)
        return "0";
    return (db < 0 ? minus : juce::String ("+")) + juce::String (std::abs (db));
}

// One 250 x 122 face at a backlight level, drawn with its top-left at (x, y).
inline void drawFace (juce::Graphics& g, int x, int y, int level)
{
    juce::Graphics::ScopedSaveState save (g);
    g.setOrigin (x, y);
    g.reduceClipRegion (0, 0, 250, 122);

    const float w = 250.0f, h = 122.0f;
    const auto paper = paperAt (level);
    const juce::Point<float> pivot (vu::pivotX + 0.5f, vu::pivotY + 0.5f);

    // Paper lit from behind: brightest around the scale, darker at the corners.
    g.setGradientFill (juce::ColourGradient (paper.brighter (0.12f), pivot.x, pivot.y - 95.0f,
                                             paper.darker (0.55f), pivot.x - 170.0f, pivot.y, true));
    g.fillRect (0.0f, 0.0f, w, h);

    const auto ink = inkAt (level);
    const auto red = redInkAt (level);
    const double scaleRadius = 112.0;

    // Red band above 0 VU, just outside the scale line.
    {
        juce::Path band;
        const int steps = 48;
        for (int i = 0; i <= steps; ++i)
        {
            const double v = 1.0 + (vu::valueOfVu (3.0) - 1.0) * i / steps;
            const auto p = onNeedle (v, scaleRadius + 1.0);
            i == 0 ? band.startNewSubPath (p) : band.lineTo (p);
        }
        for (int i = steps; i >= 0; --i)
            band.lineTo (onNeedle (1.0 + (vu::valueOfVu (3.0) - 1.0) * i / steps, scaleRadius + 6.0));
        band.closeSubPath();
        g.setColour (red);
        g.fillPath (band);
    }

    // The scale line from -20 VU to +3 VU.
    {
        juce::Path arc;
        const int steps = 96;
        const double from = vu::valueOfVu (-20.0), to = vu::valueOfVu (3.0);
        for (int i = 0; i <= steps; ++i)
        {
            const double v = from + (to - from) * i / steps;
            const auto p = onNeedle (v, scaleRadius);
            i == 0 ? arc.startNewSubPath (p) : arc.lineTo (p);
        }
        g.setColour (ink);
        g.strokePath (arc, juce::PathStrokeType (1.1f));
    }

    // VU marks and labels.
    const int marks[] = { -20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3 };
    for (int db : marks)
    {
        const double v = vu::valueOfVu (db);
        const bool major = db == -20 || db == -10 || db == -7 || db == -5 || db == -3 || db == 0 || db == 3 || db == -2 || db == -1 || db == 1 || db == 2;
        const auto colour = db > 0 ? red : ink;
        g.setColour (colour);
        g.drawLine (juce::Line<float> (onNeedle (v, scaleRadius), onNeedle (v, scaleRadius + (major ? 9.0 : 5.0))), db == 0 ? 1.8f : 1.2f);
        const auto c = onNeedle (v, scaleRadius + 16.0);
        g.setFont (font (db == 0 ? 11.0f : 9.5f, true));
        g.drawText (vuLabel (db), juce::Rectangle<float> (26.0f, 12.0f).withCentre (c), juce::Justification::centred, false);
    }

    // Minor marks between -20 and -10 and between -10 and -7.
    for (int db : { -15, -8 })
    {
        g.setColour (ink);
        g.drawLine (juce::Line<float> (onNeedle (vu::valueOfVu (db), scaleRadius), onNeedle (vu::valueOfVu (db), scaleRadius + 5.0)), 1.0f);
    }

    // Percentage scale inside the line.
    for (int percent = 0; percent <= 100; percent += 10)
    {
        const double v = percent / 100.0;
        const bool labelled = percent == 0 || percent == 20 || percent == 40 || percent == 60 || percent == 80 || percent == 100;
        g.setColour (ink.withMultipliedAlpha (0.8f));
        g.drawLine (juce::Line<float> (onNeedle (v, scaleRadius - 1.0), onNeedle (v, scaleRadius - (labelled ? 6.0 : 4.0))), 1.0f);
        if (labelled && percent > 0)
        {
            g.setFont (font (7.0f));
            g.drawText (juce::String (percent), juce::Rectangle<float> (22.0f, 9.0f).withCentre (onNeedle (v, scaleRadius - 12.0)),
                        juce::Justification::centred, false);
        }
    }

    // The legend.
    g.setColour (ink);
    g.setFont (font (20.0f, true));
    g.drawText ("VU", juce::Rectangle<float> (pivot.x - 25.0f, 68.0f, 50.0f, 22.0f), juce::Justification::centred, false);

    // The movement's cover at the bottom edge.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2a2622), pivot.x, pivot.y - 50.0f,
                                             juce::Colour (0xff0b0a09), pivot.x, pivot.y, false));
    g.fillEllipse (juce::Rectangle<float> (110.0f, 100.0f).withCentre (pivot));
}

// The window of a face on a panel: a dark bezel with a bevel around the face rectangle.
inline void drawFaceSurround (juce::Graphics& g, juce::Rectangle<int> face)
{
    const auto f = face.toFloat();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff8a8c90), f.getX(), f.getY() - 4.0f,
                                             juce::Colour (0xff1a1b1d), f.getX(), f.getBottom() + 4.0f, false));
    g.fillRoundedRectangle (f.expanded (4.0f), 6.0f);
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (f.expanded (1.5f), 4.0f);
}

// The strip: five faces stacked from the top, levels 0 to 4, fully opaque.
inline juce::Image makeFaceStrip()
{
    juce::Image strip (juce::Image::RGB, 250, 610, true);
    juce::Graphics g (strip);
    for (int level = 0; level < 5; ++level)
        drawFace (g, 0, 122 * level, level);
    return strip;
}
} // namespace vu::artwork
