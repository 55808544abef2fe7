#pragma once

// The parts of the page backgrounds that every product prints alike: the maker's plate, the
// picture a page is drawn into, and the single-needle meters' panel (the legends of the front
// page's lower strip and the whole back page). Each product's generator adds its own dial or
// face and names itself.

#include "ArtworkStyle.h"

#include <functional>

namespace artstyle
{
// The product's name, letter-spaced, over a smaller line saying what the page is.
inline void makersPlate (juce::Graphics& g, const juce::String& productName, float nameHeight,
                         juce::Rectangle<float> nameBox, const juce::String& subtitle, juce::Rectangle<float> subtitleBox)
{
    auto brand = font (nameHeight, true);
    brand.setExtraKerningFactor (0.15f);
    engravedText (g, productName, nameBox, brand, juce::Justification::centred, ivory);
    auto sub = font (6.5f);
    sub.setExtraKerningFactor (0.1f);
    engravedText (g, subtitle, subtitleBox, sub, juce::Justification::centred, ivoryDim);
}

// A page background of the given size, opaque, drawn by `draw`.
inline juce::Image makeBackground (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

// The single-needle front page's lower strip: the maker's plate over the turn-over zone
// (x 5..123 from y 142), the hold selector's label beside it.
inline void drawSingleNeedleFrontLegends (juce::Graphics& g, const juce::String& productName, float nameHeight,
                                          juce::Rectangle<float> nameBox, const juce::String& subtitle,
                                          juce::Rectangle<float> subtitleBox)
{
    makersPlate (g, productName, nameHeight, nameBox, subtitle, subtitleBox);
    engravedText (g, "HOLD", { 124.0f, 146.0f, 40.0f, 14.0f }, font (8.5f, true), juce::Justification::centredRight, ivoryDim);
}

// The single-needle back page: dark brushed metal with a screw in each corner, the maker's plate
// above the version text's box (versionX, 84, 110, 14), its recess, and a note of where the
// settings come from, all centred on that box.
inline void drawSingleNeedleBack (juce::Graphics& g, int width, int height, juce::int64 seed, const juce::String& productName,
                                  const juce::String& subtitle, float versionX, const juce::String& settingsNote)
{
    brushedMetal (g, { 0, 0, width, height }, juce::Colour (0xff34363a), juce::Colour (0xff232427), seed);

    for (auto p : { juce::Point<float> (7.0f, 7.0f), { (float) width - 7.0f, 7.0f }, { 7.0f, (float) height - 7.0f },
                    { (float) width - 7.0f, (float) height - 7.0f } })
        screw (g, p, 3.5f, 0.6f);

    makersPlate (g, productName, 12.0f, { versionX - 20.0f, 42.0f, 150.0f, 16.0f }, subtitle,
                 { versionX - 30.0f, 58.0f, 170.0f, 10.0f });
    recess (g, { versionX + 1.0f, 84.0f, 108.0f, 14.0f }, 2.5f, juce::Colour (0xff131416));
    auto note = font (6.5f);
    note.setExtraKerningFactor (0.08f);
    engravedText (g, settingsNote, { versionX - 45.0f, 112.0f, 200.0f, 10.0f }, note, juce::Justification::centred, ivoryDim);
}
} // namespace artstyle
