/*
 * Loads the backlit face strip and builds page backgrounds from it: backlightRowFor turns a 0..1
 * setting into a strip row, and composeFaces draws that row onto a copy of a base picture at each
 * given face origin.
 */
#include "VuFace.h"

#include "VuArt.h"

namespace vu
{
juce::Image loadFaceStrip()
{
    return juce::ImageCache::getFromMemory (VuArt::face_strip_png, VuArt::face_strip_pngSize);
}

int backlightRowFor (double backlightSetting) noexcept
{
    // Setting 0.375 gives r = 2.0 and row 2; 0.875 gives 4.0 and row 4; 1.2 gives 5.3, held at row
    // 4.
    const double r = backlightSetting * 4.0 + 0.5;
    if (! (r >= 0.0)) // also NaN
        return 0;
    return r >= (double) faceLevels ? faceLevels - 1 : (int) r;
}

juce::Image composeFaces (const juce::Image& base, const juce::Image& strip, int row,
                          std::initializer_list<juce::Point<int>> faceOrigins)
{
    if (! base.isValid())
        return {};

    auto background = base.createCopy();
    if (! strip.isValid())
        return background;

    row = juce::jlimit (0, faceLevels - 1, row);
    juce::Graphics g (background);
    g.setOpacity (1.0f);
    for (auto origin : faceOrigins)
        g.drawImage (strip, origin.x, origin.y, faceWidth, faceHeight, 0, row * faceHeight, faceWidth, faceHeight, false);
    return background;
}
} // namespace vu
