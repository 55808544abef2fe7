// Build-time generator of Qiv Ondrel's own images: the two page backgrounds. The front page's
// face window holds the family's face at backlight level 2, as the window shows it before the
// editor draws the row of the present setting over it.
// Usage: qiv_ondrel_artgen <output folder>

#include "OndrelLayout.h"
#include "PanelArtwork.h"
#include "VuArtwork.h"

#include <functional>

using namespace artstyle;

namespace
{
constexpr int width = ondrel::layout::pageWidth;
constexpr int height = ondrel::layout::pageHeight;
const juce::Rectangle<int> faceArea { ondrel::layout::faceX, ondrel::layout::faceY, 250, 122 };

constexpr const char* productName = "QIV ONDREL";

void drawFrontPanel (juce::Graphics& g)
{
    brushedMetal (g, { 0, 0, width, height }, panelLight, panelDark, 0x0d4e11);
    vu::artwork::drawFaceSurround (g, faceArea);
    vu::artwork::drawFace (g, faceArea.getX(), faceArea.getY(), 2);
    drawSingleNeedleFrontLegends (g, productName, 10.0f, { 5.0f, 143.0f, 118.0f, 13.0f }, "SINGLE-NEEDLE VU METER L+R",
                                  { 5.0f, 155.0f, 118.0f, 9.0f });
}

// The version text's box is (84, 84, 110, 14).
void drawBackPanel (juce::Graphics& g)
{
    drawSingleNeedleBack (g, width, height, 0x0d4e12, productName, "SINGLE-NEEDLE VU METER", 84.0f,
                          "METER SETTINGS FOLLOW QIV TESSIL");
}
} // namespace

int main (int argc, char** argv)
{
    return artstyle::writeArtwork (argc, argv, {
        { "front.png", makeBackground (width, height, drawFrontPanel) },
        { "back.png", makeBackground (width, height, drawBackPanel) },
    });
}
