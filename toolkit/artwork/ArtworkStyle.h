#pragma once

// Drawing helpers shared by the artwork generators, so that the film strips and the page
// backgrounds share one palette, one typeface and one panel finish. Software rendering only:
// the generators run at build time without a display.

#include "SwitchKeys.h"

#include <juce_graphics/juce_graphics.h>

#include <initializer_list>
#include <iostream>
#include <utility>

namespace artstyle
{
// Palette.
inline const juce::Colour panelDark { 0xff2a2b2e };
inline const juce::Colour panelLight { 0xff3b3d41 };
inline const juce::Colour ivory { 0xfff1e8d6 };
inline const juce::Colour ivoryDim { 0xff9d968a };
inline const juce::Colour engraveShadow { 0xc0000000 };
inline const juce::Colour signalRed { 0xffd23a2a };
inline const juce::Colour amber { 0xffffb347 };

inline juce::Font font (float height, bool bold = false)
{
    return juce::Font ("DejaVu Sans", height, bold ? juce::Font::bold : juce::Font::plain);
}

// Horizontally brushed metal: per-row brightness jitter plus a few longer streaks. A fixed seed
// keeps the artwork identical from build to build.
inline void brushedMetal (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour top, juce::Colour bottom,
                          juce::int64 seed)
{
    juce::Random random (seed);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, (float) area.getY(), bottom, 0.0f, (float) area.getBottom(), false));
    g.fillRect (area);

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        const float jitter = random.nextFloat() * 0.06f;
        g.setColour ((random.nextBool() ? juce::Colours::white : juce::Colours::black).withAlpha (jitter));
        g.fillRect (area.getX(), y, area.getWidth(), 1);
    }

    for (int i = 0; i < area.getWidth() * area.getHeight() / 60; ++i)
    {
        const int y = area.getY() + random.nextInt (area.getHeight());
        const int x = area.getX() + random.nextInt (area.getWidth());
        const int length = 8 + random.nextInt (60);
        g.setColour ((random.nextBool() ? juce::Colours::white : juce::Colours::black).withAlpha (0.03f + random.nextFloat() * 0.05f));
        g.fillRect (x, y, length, 1);
    }
}

// Text engraved into the panel: a dark shadow one pixel below, then the text.
inline void engravedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box,
                          const juce::Font& f, juce::Justification justification, juce::Colour colour)
{
    g.setFont (f);
    g.setColour (engraveShadow);
    g.drawText (text, box.translated (0.0f, 1.0f), justification, false);
    g.setColour (colour);
    g.drawText (text, box, justification, false);
}

// A recessed window (value displays, switch wells): dark inside, shadowed top edge, lit bottom edge.
inline void recess (juce::Graphics& g, juce::Rectangle<float> box, float corner, juce::Colour inside)
{
    g.setColour (juce::Colours::white.withAlpha (0.10f));
    g.fillRoundedRectangle (box.translated (0.0f, 1.0f), corner);
    g.setColour (juce::Colours::black.withAlpha (0.75f));
    g.fillRoundedRectangle (box, corner);
    g.setColour (inside);
    g.fillRoundedRectangle (box.reduced (1.0f).withTrimmedTop (0.5f), juce::jmax (0.0f, corner - 1.0f));
}

// A slotted panel screw.
inline void screw (juce::Graphics& g, juce::Point<float> centre, float radius, float slotAngle)
{
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillEllipse (juce::Rectangle<float> (radius * 2.0f + 1.0f, radius * 2.0f + 1.0f).withCentre (centre.translated (0.0f, 0.5f)));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffc8c8c8), centre.x - radius, centre.y - radius,
                                             juce::Colour (0xff505050), centre.x + radius, centre.y + radius, false));
    g.fillEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre));
    juce::Path slot;
    slot.addRectangle (-radius * 0.85f, -0.6f, radius * 1.7f, 1.2f);
    g.setColour (juce::Colour (0xff202020));
    g.fillPath (slot, juce::AffineTransform::rotation (slotAngle).translated (centre));
}

// A row of lit/unlit segments in a recessed well, one of them lit (the LR/MS switch, the hold
// selector, and the products' own switches of the same kind).
inline void drawSegments (juce::Graphics& g, juce::Rectangle<float> well, const juce::StringArray& labels, int active)
{
    recess (g, well, 3.0f, juce::Colour (0xff17181a));
    const auto inner = well.reduced (qiv::KeyRow::wellRim);
    const float w = inner.getWidth() / (float) labels.size();
    for (int i = 0; i < labels.size(); ++i)
    {
        auto seg = juce::Rectangle<float> (inner.getX() + w * (float) i, inner.getY(), w, inner.getHeight()).reduced (0.6f, 0.0f);
        if (i == active)
        {
            // A raised, lit key with a small amber indicator.
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5d5f63), seg.getX(), seg.getY(),
                                                     juce::Colour (0xff34363a), seg.getX(), seg.getBottom(), false));
            g.fillRoundedRectangle (seg, 2.0f);
            g.setColour (juce::Colours::white.withAlpha (0.25f));
            g.drawLine (seg.getX() + 1.5f, seg.getY() + 0.5f, seg.getRight() - 1.5f, seg.getY() + 0.5f, 0.8f);
            g.setColour (amber.withAlpha (0.35f));
            g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre ({ seg.getCentreX(), seg.getY() + 4.0f }));
            g.setColour (amber);
            g.fillEllipse (juce::Rectangle<float> (3.0f, 3.0f).withCentre ({ seg.getCentreX(), seg.getY() + 4.0f }));
            g.setColour (ivory);
        }
        else
        {
            g.setColour (juce::Colour (0xff4a3a22));
            g.fillEllipse (juce::Rectangle<float> (3.0f, 3.0f).withCentre ({ seg.getCentreX(), seg.getY() + 4.0f }));
            g.setColour (ivoryDim.withAlpha (0.75f));
        }
        g.setFont (font (9.0f, true));
        g.drawText (labels[i], seg.withTrimmedTop (7.0f), juce::Justification::centred, false);
    }
}

// The same, for a switch whose keys the control maps clicks to: the well of one frame of the
// strip, frameY down.
inline void drawSegments (juce::Graphics& g, const qiv::KeyRow& row, float frameY, const juce::StringArray& labels, int active)
{
    jassert (labels.size() == row.keys);
    drawSegments (g, { row.wellX, frameY + row.wellY, row.wellWidth, row.wellHeight }, labels, active);
}

// Writes an image as PNG; returns false if the file could not be written.
inline bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out);
}

// A generator's main: writes each named image into the folder given as the only argument.
inline int writeArtwork (int argc, char** argv, std::initializer_list<std::pair<const char*, juce::Image>> images)
{
    if (argc < 2)
    {
        std::cerr << "usage: " << argv[0] << " <output folder>\n";
        return 2;
    }

    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    out.createDirectory();

    for (const auto& [name, image] : images)
    {
        if (! writePng (image, out.getChildFile (name)))
        {
            std::cerr << "cannot write " << name << "\n";
            return 1;
        }
    }
    return 0;
}

// The over LED strip of every meter: off, latched (dim red) and over now (bright red with a glow),
// 20 x 20 each, stacked from the top.
inline juce::Image makeOverLedStrip()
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
} // namespace artstyle
