#pragma once

// Drawing of the peak programme family's artwork, for the generators that run at build time:
// the printed dial of a meter (with the needle's own scale law and pivot geometry, so that every
// mark lies exactly where the needle stands for its value) and the over LED strip.

#include "ArtworkStyle.h"
#include "PeakMeterScale.h"

#include <cmath>

namespace peak::artwork
{
using namespace artstyle;

inline const juce::String minus = juce::String::fromUTF8 ("\xe2\x88\x92");

inline juce::Point<float> onNeedle (juce::Point<float> meterOrigin, float pivotX, double radius, double theta)
{
    const auto p = peak::needlePoint (pivotX, peak::pivotY, radius, theta);
    return { meterOrigin.x + (float) p.x, meterOrigin.y + (float) p.y };
}

inline double angleOfDb (double db)
{
    return peak::needleAngle (peak::valueOfDecibels (db));
}

inline juce::String dbLabel (int db)
{
    if (db == 0)
        return "0";
    return (db < 0 ? minus : juce::String ("+")) + juce::String (std::abs (db));
}

// Scale marks every dB from -16 to +15 dB relative to the reference (the travel is about -16.1
// to +15.9 dB); longer every 2 dB, labelled every 4 dB from -12 up (the resting needle would
// cover a -16 label).
inline void drawDial (juce::Graphics& g, int meterX, int meterY, float pivotX, const juce::String& channel)
{
    const juce::Point<float> origin ((float) meterX, (float) meterY);
    const juce::Rectangle<float> face (origin.x, origin.y - 4.0f, (float) peak::meterWidth, 121.0f);
    const juce::Point<float> centre = onNeedle (origin, pivotX, 0.0, 0.0);

    // Bezel and face.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff8a8c90), face.getX(), face.getY() - 4.0f,
                                             juce::Colour (0xff1a1b1d), face.getX(), face.getBottom() + 4.0f, false));
    g.fillRoundedRectangle (face.expanded (3.5f), 8.0f);
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (face.expanded (1.0f), 6.5f);

    {
        juce::Graphics::ScopedSaveState save (g);
        juce::Path clip;
        clip.addRoundedRectangle (face, 6.0f);
        g.reduceClipRegion (clip);

        juce::ColourGradient faceFill (juce::Colour (0xff2e2a25), centre.x, centre.y - 105.0f,
                                       juce::Colour (0xff0d0c0b), centre.x - 150.0f, centre.y, true);
        g.setGradientFill (faceFill);
        g.fillRect (face);

        // Top edge shadow under the bezel, and a faint reflection of the glass.
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.55f), 0.0f, face.getY(),
                                                 juce::Colours::transparentBlack, 0.0f, face.getY() + 10.0f, false));
        g.fillRect (face);
        juce::Path glare;
        glare.addEllipse (face.getX() - 40.0f, face.getY() - 70.0f, face.getWidth() + 80.0f, 110.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.05f), 0.0f, face.getY(),
                                                 juce::Colours::transparentWhite, 0.0f, face.getY() + 40.0f, false));
        g.fillPath (glare);

        const double scaleRadius = 108.0;

        // Red zone above the reference: a band just inside the scale line up to the right stop,
        // leaving the marks themselves on the dark face.
        {
            const double from = angleOfDb (0.0), to = peak::rightStopAngle;
            juce::Path band;
            const int steps = 64;
            for (int i = 0; i <= steps; ++i)
            {
                const double t = from + (to - from) * i / steps;
                const auto p = onNeedle (origin, pivotX, scaleRadius - 0.5, t);
                if (i == 0) band.startNewSubPath (p); else band.lineTo (p);
            }
            for (int i = steps; i >= 0; --i)
                band.lineTo (onNeedle (origin, pivotX, scaleRadius - 4.5, from + (to - from) * i / steps));
            band.closeSubPath();
            g.setColour (signalRed);
            g.fillPath (band);
        }

        // Scale line from stop to stop.
        {
            juce::Path arc;
            const int steps = 120;
            for (int i = 0; i <= steps; ++i)
            {
                const double t = peak::leftStopAngle + (peak::rightStopAngle - peak::leftStopAngle) * i / steps;
                const auto p = onNeedle (origin, pivotX, scaleRadius, t);
                if (i == 0) arc.startNewSubPath (p); else arc.lineTo (p);
            }
            g.setColour (ivory);
            g.strokePath (arc, juce::PathStrokeType (1.0f));
        }

        // Marks, each drawn along the very line the needle takes for its value.
        for (int db = -16; db <= 15; ++db)
        {
            const double theta = angleOfDb (db);
            const bool major = db % 4 == 0;
            const bool labelled = major && db > -16;
            const bool medium = db % 2 == 0;
            const double outer = db == 0 ? 119.0 : (major ? 117.0 : (medium ? 115.0 : 113.0));
            const float width = db == 0 ? 2.0f : (major ? 1.5f : 1.0f);
            g.setColour (db > 0 ? juce::Colour (0xffff6a55) : ivory);
            g.drawLine (juce::Line<float> (onNeedle (origin, pivotX, db == 0 ? 104.0 : scaleRadius, theta),
                                           onNeedle (origin, pivotX, outer, theta)), width);

            if (labelled)
            {
                const auto at = onNeedle (origin, pivotX, 95.0, theta);
                g.setColour (db > 0 ? juce::Colour (0xffff6a55) : ivory);
                g.setFont (font (db == 0 ? 12.0f : 10.0f, true));
                g.drawText (dbLabel (db), juce::Rectangle<float> (30.0f, 12.0f).withCentre (at), juce::Justification::centred, false);
            }
        }

        // Reference pointer above the scale.
        {
            const double theta = angleOfDb (0.0);
            const auto tip = onNeedle (origin, pivotX, 121.5, theta);
            const auto left = onNeedle (origin, pivotX, 127.5, theta + 0.022);
            const auto right = onNeedle (origin, pivotX, 127.5, theta - 0.022);
            juce::Path tri;
            tri.addTriangle (tip, left, right);
            g.setColour (ivory);
            g.fillPath (tri);
        }

        // Legends: units, the channel (in the corner right of the right stop, where no needle
        // ever passes), and the over lamp's name.
        engravedText (g, "dB", juce::Rectangle<float> (40.0f, 10.0f).withCentre (centre.translated (0.0f, -76.0f)),
                      font (8.5f), juce::Justification::centred, ivoryDim);
        engravedText (g, channel, juce::Rectangle<float> (24.0f, 20.0f).withCentre ({ origin.x + 233.0f, origin.y + 104.0f }),
                      font (17.0f, true), juce::Justification::centred, ivory);
        engravedText (g, "OVER", juce::Rectangle<float> (origin.x + 205.0f, origin.y + 34.5f, 30.0f, 9.0f),
                      font (7.0f, true), juce::Justification::centred, juce::Colour (0xffff6a55));
        engravedText (g, "PEAK PROGRAMME", juce::Rectangle<float> (origin.x + 10.0f, origin.y - 1.0f, 100.0f, 9.0f),
                      font (6.5f), juce::Justification::centredLeft, ivoryDim.withAlpha (0.8f));

        // The movement's pivot cover rising from the bottom edge.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff262421), centre.x, centre.y - 42.0f,
                                                 juce::Colour (0xff0a0a0a), centre.x, centre.y, false));
        g.fillEllipse (juce::Rectangle<float> (84.0f, 84.0f).withCentre (centre));
        g.setColour (juce::Colours::white.withAlpha (0.07f));
        g.drawEllipse (juce::Rectangle<float> (84.0f, 84.0f).withCentre (centre), 0.8f);
    }
}
} // namespace peak::artwork
