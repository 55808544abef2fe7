// Build-time generator of Qiv Ondrel's own images: the two page backgrounds. The front page's
// face window holds the family's face at backlight level 2, as the window shows it before the
// editor draws the row of the present setting over it.
// Usage: qiv_ondrel_artgen <output folder>

#include "OndrelLayout.h"
#include "VuArtwork.h"

#include <functional>

using namespace artstyle;

namespace
{
constexpr int width = ondrel::layout::pageWidth;
constexpr int height = ondrel::layout::pageHeight;
const juce::Rectangle<int> faceArea { ondrel::layout::faceX, ondrel::layout::faceY, 250, 122 };

// The product's name, letter-spaced, over a smaller line saying what the page is.
void makersPlate (juce::Graphics& g, float nameHeight, juce::Rectangle<float> nameBox, const juce::String& subtitle,
                  juce::Rectangle<float> subtitleBox)
{
    auto brand = font (nameHeight, true);
    brand.setExtraKerningFactor (0.15f);
    engravedText (g, "QIV ONDREL", nameBox, brand, juce::Justification::centred, ivory);
    auto sub = font (6.5f);
    sub.setExtraKerningFactor (0.1f);
    engravedText (g, subtitle, subtitleBox, sub, juce::Justification::centred, ivoryDim);
}

void drawFrontPanel (juce::Graphics& g)
{
    brushedMetal (g, { 0, 0, width, height }, panelLight, panelDark, 0x0d4e11);
    vu::artwork::drawFaceSurround (g, faceArea);
    vu::artwork::drawFace (g, faceArea.getX(), faceArea.getY(), 2);

    // The maker's plate over the turn-over zone (x 5..123 from y 142), the selector's label
    // beside it.
    makersPlate (g, 10.0f, { 5.0f, 143.0f, 118.0f, 13.0f }, "SINGLE-NEEDLE VU METER L+R", { 5.0f, 155.0f, 118.0f, 9.0f });
    engravedText (g, "HOLD", { 124.0f, 146.0f, 40.0f, 14.0f }, font (8.5f, true), juce::Justification::centredRight, ivoryDim);
}

void drawBackPanel (juce::Graphics& g)
{
    brushedMetal (g, { 0, 0, width, height }, juce::Colour (0xff34363a), juce::Colour (0xff232427), 0x0d4e12);

    for (auto p : { juce::Point<float> (7.0f, 7.0f), { (float) width - 7.0f, 7.0f }, { 7.0f, (float) height - 7.0f },
                    { (float) width - 7.0f, (float) height - 7.0f } })
        screw (g, p, 3.5f, 0.6f);

    // Maker's plate above the version text's box (84, 84, 110, 14), and a note of where the
    // settings come from.
    makersPlate (g, 12.0f, { 64.0f, 42.0f, 150.0f, 16.0f }, "SINGLE-NEEDLE VU METER", { 54.0f, 58.0f, 170.0f, 10.0f });
    recess (g, { 85.0f, 84.0f, 108.0f, 14.0f }, 2.5f, juce::Colour (0xff131416));
    auto note = font (6.5f);
    note.setExtraKerningFactor (0.08f);
    engravedText (g, "METER SETTINGS FOLLOW QIV TESSIL", { 39.0f, 112.0f, 200.0f, 10.0f }, note,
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
