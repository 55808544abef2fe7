// Build-time generator of Qiv Brolt's own images: the over LED strip and the three page
// backgrounds. The dials are printed with the needle's own scale law and pivot geometry
// (PeakMeterScale.h), so every mark lies exactly where the needle stands for its value.
// Usage: qiv_brolt_artgen <output folder>

#include "ArtworkStyle.h"
#include "PeakMeterScale.h"

#include <cmath>
#include <iostream>

using namespace artstyle;

namespace
{
const juce::String minus = juce::String::fromUTF8 ("\xe2\x88\x92");

juce::Point<float> onNeedle (juce::Point<float> meterOrigin, float pivotX, double radius, double theta)
{
    const auto p = peakscale::needlePoint (pivotX, peakscale::pivotY, radius, theta);
    return { meterOrigin.x + (float) p.x, meterOrigin.y + (float) p.y };
}

double angleOfDb (double db)
{
    return peakscale::needleAngle (peakscale::valueOfDecibels (db));
}

juce::String dbLabel (int db)
{
    if (db == 0)
        return "0";
    return (db < 0 ? minus : juce::String ("+")) + juce::String (std::abs (db));
}

// Scale marks every dB from -16 to +15 dB relative to the reference (the travel is about -16.1
// to +15.9 dB); longer every 2 dB, labelled every 4 dB from -12 up (the resting needle would
// cover a -16 label).
void drawDial (juce::Graphics& g, int meterX, float pivotX, const juce::String& channel)
{
    const juce::Point<float> origin ((float) meterX, (float) peakscale::metersY);
    const juce::Rectangle<float> face (origin.x, origin.y - 4.0f, (float) peakscale::meterWidth, 121.0f);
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
            const double from = angleOfDb (0.0), to = peakscale::rightStopAngle;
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
                const double t = peakscale::leftStopAngle + (peakscale::rightStopAngle - peakscale::leftStopAngle) * i / steps;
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

// The product's name, letter-spaced, over a smaller line saying what the page is.
void makersPlate (juce::Graphics& g, float nameHeight, juce::Rectangle<float> nameBox, const juce::String& subtitle,
                  juce::Rectangle<float> subtitleBox)
{
    auto brand = font (nameHeight, true);
    brand.setExtraKerningFactor (0.15f);
    engravedText (g, "QIV BROLT", nameBox, brand, juce::Justification::centred, ivory);
    auto sub = font (6.5f);
    sub.setExtraKerningFactor (0.1f);
    engravedText (g, subtitle, subtitleBox, sub, juce::Justification::centred, ivoryDim);
}

void drawFrontPanel (juce::Graphics& g, const juce::String& leftName, const juce::String& rightName)
{
    brushedMetal (g, { 0, 0, 540, 167 }, panelLight, panelDark, 0x5eed01);
    drawDial (g, peakscale::leftMeterX, peakscale::leftPivotX, leftName);
    drawDial (g, peakscale::rightMeterX, peakscale::rightPivotX, rightName);

    // Labels beside the switches, and the maker's plate over the turn-over zone.
    engravedText (g, "MODE", { 98.0f, 146.0f, 40.0f, 14.0f }, font (8.5f, true), juce::Justification::centredLeft, ivoryDim);
    engravedText (g, "HOLD", { 398.0f, 146.0f, 44.0f, 14.0f }, font (8.5f, true), juce::Justification::centredRight, ivoryDim);
    makersPlate (g, 11.0f, { 216.0f, 139.0f, 114.0f, 14.0f }, "STEREO PEAK PROGRAMME METER", { 206.0f, 153.0f, 134.0f, 9.0f });
}

void drawBackPanel (juce::Graphics& g)
{
    brushedMetal (g, { 0, 0, 540, 167 }, juce::Colour (0xff34363a), juce::Colour (0xff232427), 0x5eed02);

    for (auto p : { juce::Point<float> (7.0f, 7.0f), { 533.0f, 7.0f }, { 7.0f, 160.0f }, { 533.0f, 160.0f } })
        screw (g, p, 3.5f, 0.6f);

    auto label = font (8.0f, true);
    label.setExtraKerningFactor (0.08f);
    const auto name = [&] (const juce::String& text, juce::Rectangle<int> control, int aboveBy)
    {
        engravedText (g, text, juce::Rectangle<float> ((float) control.getCentreX() - 40.0f, (float) (control.getY() - aboveBy), 80.0f, 11.0f),
                      label, juce::Justification::centred, ivory);
    };
    name ("REFERENCE", { 24, 34, 43, 41 }, 14);
    name ("INTEGRATION", { 136, 33, 43, 41 }, 14);
    name ("HOLD", { 80, 109, 43, 41 }, 13);
    name ("RETURN", { 192, 109, 43, 41 }, 13);
    name ("OVER REF", { 418, 33, 43, 41 }, 14);
    name ("OVER COUNT", { 475, 109, 43, 41 }, 13);
    name ("M ATTENUATION", { 200, 34, 70, 67 }, 14);

    // Windows for the value labels that the page prints.
    for (auto box : { juce::Rectangle<float> (14, 73, 62, 14), { 132, 72, 52, 14 }, { 187, 147, 52, 14 }, { 75, 147, 52, 14 } })
        recess (g, box.reduced (1.0f, 0.0f), 2.5f, juce::Colour (0xff131416));

    // Legends around the knobs without a value label, at the angles of their knob frames.
    const auto legend = [&] (juce::Rectangle<int> knob, int frame, const juce::String& text, float radius)
    {
        const float a = juce::degreesToRadians (-135.0f + 270.0f * (float) frame / 50.0f);
        const juce::Point<float> c ((float) knob.getX() + 21.5f, (float) knob.getY() + 20.5f);
        const juce::Point<float> p (c.x + radius * std::sin (a), c.y - radius * std::cos (a));
        engravedText (g, text, juce::Rectangle<float> (26.0f, 9.0f).withCentre (p), font (7.0f, true),
                      juce::Justification::centred, ivoryDim);
    };
    const juce::Rectangle<int> overRef (418, 33, 43, 41), overCount (475, 109, 43, 41);
    legend (overRef, 6, "REF+8", 31.0f);
    legend (overRef, 19, minus + "3", 25.0f);
    legend (overRef, 32, minus + "1", 25.0f);
    legend (overRef, 44, "0", 26.0f);
    engravedText (g, "dBFS", { 425.0f, 76.0f, 30.0f, 9.0f }, font (6.5f), juce::Justification::centred, ivoryDim);
    legend (overCount, 2, "1", 25.0f);
    legend (overCount, 12, "3", 25.0f);
    legend (overCount, 33, "7", 24.0f);
    legend (overCount, 48, "10", 26.0f);

    // Maker's plate in the free middle, clear of the version text's box (280, 84, 110, 14).
    makersPlate (g, 12.0f, { 280.0f, 42.0f, 110.0f, 16.0f }, "METER SETTINGS", { 280.0f, 58.0f, 110.0f, 10.0f });
}

juce::Image makeBackground (std::function<void (juce::Graphics&)> draw)
{
    juce::Image image (juce::Image::RGB, 540, 167, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

// Over LED: off, latched (dim red) and over now (bright red with a glow), 20 x 20 each.
juce::Image makeLedStrip()
{
    juce::Image strip (juce::Image::ARGB, 20, 60, true);
    juce::Graphics g (strip);
    const juce::Colour lens[] = { juce::Colour (0xff1c0706), juce::Colour (0xffa41d14), juce::Colour (0xffff4a30) };
    for (int frame = 0; frame < 3; ++frame)
    {
        const juce::Point<float> c (10.0f, 20.0f * (float) frame + 10.0f);
        if (frame == 2)
        {
            g.setGradientFill (juce::ColourGradient (juce::Colour (0x90ff3020), c.x, c.y, juce::Colour (0x00ff3020), c.x + 10.0f, c.y, true));
            g.fillEllipse (juce::Rectangle<float> (20.0f, 20.0f).withCentre (c));
        }
        // Chrome bezel.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd8d8d8), c.x, c.y - 7.0f, juce::Colour (0xff3a3a3a), c.x, c.y + 7.0f, false));
        g.fillEllipse (juce::Rectangle<float> (14.0f, 14.0f).withCentre (c));
        g.setColour (juce::Colours::black);
        g.fillEllipse (juce::Rectangle<float> (11.0f, 11.0f).withCentre (c));
        // Domed lens.
        g.setGradientFill (juce::ColourGradient (lens[frame].brighter (frame == 0 ? 0.2f : (frame == 1 ? 0.25f : 0.8f)), c.x - 1.5f, c.y - 2.0f,
                                                 lens[frame].darker (0.5f), c.x + 5.0f, c.y + 5.0f, true));
        g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (c));
        if (frame == 2)
        {
            g.setColour (juce::Colour (0xffffd0b0));
            g.fillEllipse (juce::Rectangle<float> (3.0f, 3.0f).withCentre (c.translated (-0.5f, -0.5f)));
        }
        g.setColour (juce::Colours::white.withAlpha (frame == 0 ? 0.25f : 0.45f));
        g.fillEllipse (juce::Rectangle<float> (3.0f, 2.0f).withCentre (c.translated (-2.2f, -2.6f)));
    }
    return strip;
}
} // namespace

int main (int argc, char** argv)
{
    return artstyle::writeArtwork (argc, argv, {
        { "over_led.png", makeLedStrip() },
        { "front_lr.png", makeBackground ([] (juce::Graphics& g) { drawFrontPanel (g, "L", "R"); }) },
        { "front_ms.png", makeBackground ([] (juce::Graphics& g) { drawFrontPanel (g, "M", "S"); }) },
        { "back.png", makeBackground (drawBackPanel) },
    });
}
