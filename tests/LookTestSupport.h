#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <vector>

namespace qivtest
{
// Records the areas that a component asks to repaint, and stops them there.
struct RepaintRecorder : juce::CachedComponentImage
{
    std::vector<juce::Rectangle<int>> areas;
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { areas.push_back ({ -1, -1, -1, -1 }); return false; }
    bool invalidate (const juce::Rectangle<int>& area) override { areas.push_back (area); return false; }
    void releaseResources() override {}
};

// Paints a component (and its children) into a fresh transparent ARGB image of its size.
inline juce::Image renderComponent (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

// What copying the strip's rectangle (0, sourceY, frameWidth, frameHeight) unscaled to (destX,
// destY) of a transparent canvas gives; parts outside the strip or the canvas are left out.
// Pixels are copied as stored (premultiplied), so the result can be compared byte for byte.
inline juce::Image expectedFrame (const juce::Image& strip, int sourceY, int frameWidth, int frameHeight,
                                  int canvasWidth, int canvasHeight, int destX = 0, int destY = 0)
{
    juce::Image image (juce::Image::ARGB, canvasWidth, canvasHeight, true);
    const juce::Image source = strip.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x)
        {
            const int dx = destX + x, dy = destY + y;
            if (x < source.getWidth() && sourceY + y < source.getHeight() && dx >= 0 && dy >= 0 && dx < canvasWidth && dy < canvasHeight)
                std::memcpy (to.getPixelPointer (dx, dy), from.getPixelPointer (x, sourceY + y), 4);
        }
    return image;
}

// Number of pixels whose stored values differ (-1 if the sizes differ).
inline int countDifferentPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return -1;
    const juce::Image ca = a.convertedToFormat (juce::Image::ARGB), cb = b.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData da (ca, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (cb, juce::Image::BitmapData::readOnly);
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (std::memcmp (da.getPixelPointer (x, y), db.getPixelPointer (x, y), 4) != 0)
                ++n;
    return n;
}

inline bool isFullyTransparent (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}
} // namespace qivtest
