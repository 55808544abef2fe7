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

    // Red band above 0 VU on the scale line, the marks printed over it.
    auto arcPath = [] (double fromValue, double toValue, double r)
    {
        juce::Path arc;
        const int steps = 96;
        for (int i = 0; i <= steps; ++i)
        {
            const auto p = onNeedle (fromValue + (toValue - fromValue) * i / steps, r);
            i == 0 ? arc.startNewSubPath (p) : arc.lineTo (p);
        }
        return arc;
    };
    {
        auto band = arcPath (1.0, vu::valueOfVu (3.0), scaleRadius + 2.5);
        g.setColour (red);
        g.strokePath (band, juce::PathStrokeType (5.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    // The VU scale line from -20 to +3, and the percentage scale's line inside it from 0 to 100 %.
    g.setColour (ink);
    g.strokePath (arcPath (vu::valueOfVu (-20.0), vu::valueOfVu (3.0), scaleRadius), juce::PathStrokeType (1.1f));
    g.setColour (ink.withMultipliedAlpha (0.75f));
    g.strokePath (arcPath (0.0, 1.0, scaleRadius - 6.0), juce::PathStrokeType (0.8f));

    // VU marks: long and labelled at the main steps, short in between.
    auto mark = [&] (double db, double length, float thickness)
    {
        const double v = vu::valueOfVu (db);
        g.drawLine (juce::Line<float> (onNeedle (v, scaleRadius - 0.5), onNeedle (v, scaleRadius + length)), thickness);
    };
    g.setColour (ink);
    for (int db : { -20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3 })
    {
        mark (db, 9.0, db == 0 ? 1.8f : 1.3f);
        g.setColour (db > 0 ? red : ink);
        g.setFont (font (db == 0 ? 11.0f : 9.5f, true));
        g.drawText (vuLabel (db), juce::Rectangle<float> (26.0f, 12.0f).withCentre (onNeedle (vu::valueOfVu (db), scaleRadius + 16.0)),
                    juce::Justification::centred, false);
        g.setColour (ink);
    }
    for (double db : { -15.0, -6.0, -4.0, -2.5, -1.5, -0.5, 0.5, 1.5, 2.5 })
        mark (db, 5.0, 1.0f);

    // Percentage marks, pointing inwards from their line.
    for (int percent = 0; percent <= 100; percent += 10)
    {
        const double v = percent / 100.0;
        const bool labelled = percent % 20 == 0;
        g.setColour (ink.withMultipliedAlpha (0.8f));
        g.drawLine (juce::Line<float> (onNeedle (v, scaleRadius - 6.0), onNeedle (v, scaleRadius - (labelled ? 11.0 : 9.0))), 0.9f);
        if (labelled && percent > 0)
        {
            g.setFont (font (7.0f));
            g.drawText (juce::String (percent), juce::Rectangle<float> (22.0f, 9.0f).withCentre (onNeedle (v, scaleRadius - 17.0)),
                        juce::Justification::centred, false);
        }
    }

    // The legend.
    g.setColour (ink);
    g.setFont (font (20.0f, true));
    g.drawText ("VU", juce::Rectangle<float> (pivot.x - 25.0f, 72.0f, 50.0f, 22.0f), juce::Justification::centred, false);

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
