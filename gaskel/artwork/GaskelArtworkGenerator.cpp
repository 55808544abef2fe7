// Build-time generator of Qiv Gaskel's own images: the two page backgrounds. The dial is printed
// by the family's dial drawing at the place where the front page puts its meter.
// Usage: qiv_gaskel_artgen <output folder>

#include "GaskelLayout.h"
#include "PeakArtwork.h"

#include <iostream>

using namespace artstyle;
using namespace peak::artwork;

namespace
{
constexpr int width = gaskel::layout::pageWidth;
constexpr int height = gaskel::layout::pageHeight;

// The product's name, letter-spaced, over a smaller line saying what the page is.
void makersPlate (juce::Graphics& g, float nameHeight, juce::Rectangle<float> nameBox, const juce::String& subtitle,
                  juce::Rectangle<float> subtitleBox)
{
    auto brand = font (nameHeight, true);
    brand.setExtraKerningFactor (0.15f);
    engravedText (g, "QIV GASKEL", nameBox, brand, juce::Justification::centred, ivory);
    auto sub = font (6.5f);
    sub.setExtraKerningFactor (0.1f);
    engravedText (g, subtitle, subtitleBox, sub, juce::Justification::centred, ivoryDim);
}

void drawFrontPanel (juce::Graphics& g)
{
    brushedMetal (g, { 0, 0, width, height }, panelLight, panelDark, 0x5eed11);
    drawDial (g, gaskel::layout::meterX, gaskel::layout::meterY, gaskel::layout::pivotX, "1");

    // The maker's plate over the turn-over zone (x 5..123 from y 142), the selector's label
    // beside it.
    makersPlate (g, 10.5f, { 5.0f, 140.0f, 118.0f, 14.0f }, "SINGLE-NEEDLE METER", { 5.0f, 154.0f, 118.0f, 9.0f });
    engravedText (g, "HOLD", { 124.0f, 146.0f, 40.0f, 14.0f }, font (8.5f, true), juce::Justification::centredRight, ivoryDim);
}

void drawBackPanel (juce::Graphics& g)
{
    brushedMetal (g, { 0, 0, width, height }, juce::Colour (0xff34363a), juce::Colour (0xff232427), 0x5eed12);

    for (auto p : { juce::Point<float> (7.0f, 7.0f), { (float) width - 7.0f, 7.0f }, { 7.0f, (float) height - 7.0f },
                    { (float) width - 7.0f, (float) height - 7.0f } })
        screw (g, p, 3.5f, 0.6f);

    // Maker's plate above the version text's box (82, 84, 110, 14), and a note of where the
    // settings come from.
    makersPlate (g, 12.0f, { 62.0f, 42.0f, 150.0f, 16.0f }, "SINGLE PEAK PROGRAMME METER", { 52.0f, 58.0f, 170.0f, 10.0f });
    recess (g, { 83.0f, 84.0f, 108.0f, 14.0f }, 2.5f, juce::Colour (0xff131416));
    auto note = font (6.5f);
    note.setExtraKerningFactor (0.08f);
    engravedText (g, "METER SETTINGS FOLLOW QIV BROLT", { 37.0f, 112.0f, 200.0f, 10.0f }, note,
                  juce::Justification::centred, ivoryDim);
}

juce::Image makeBackground (std::function<void (juce::Graphics&)> draw)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}
} // namespace

int main (int argc, char** argv)
{
    return artstyle::writeArtwork (argc, argv, {
        { "front.png", makeBackground (drawFrontPanel) },
        { "back.png", makeBackground (drawBackPanel) },
    });
}
