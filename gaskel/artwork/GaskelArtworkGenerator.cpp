// Build-time generator of Qiv Gaskel's own images: the two page backgrounds. The dial is printed
// by the family's dial drawing at the place where the front page puts its meter.
// Usage: qiv_gaskel_artgen <output folder>

#include "GaskelLayout.h"
#include "PanelArtwork.h"
#include "PeakArtwork.h"

#include <iostream>

using namespace artstyle;
using namespace peak::artwork;

namespace
{
constexpr int width = gaskel::layout::pageWidth;
constexpr int height = gaskel::layout::pageHeight;

constexpr const char* productName = "QIV GASKEL";

void drawFrontPanel (juce::Graphics& g)
{
    brushedMetal (g, { 0, 0, width, height }, panelLight, panelDark, 0x5eed11);
    drawDial (g, gaskel::layout::meterX, gaskel::layout::meterY, gaskel::layout::pivotX, "1");
    drawSingleNeedleFrontLegends (g, productName, 10.5f, { 5.0f, 140.0f, 118.0f, 14.0f }, "SINGLE-NEEDLE METER",
                                  { 5.0f, 154.0f, 118.0f, 9.0f });
}

// The version text's box is (82, 84, 110, 14).
void drawBackPanel (juce::Graphics& g)
{
    drawSingleNeedleBack (g, width, height, 0x5eed12, productName, "SINGLE PEAK PROGRAMME METER", 82.0f,
                          "METER SETTINGS FOLLOW QIV BROLT");
}
} // namespace

int main (int argc, char** argv)
{
    return artstyle::writeArtwork (argc, argv, {
        { "front.png", makeBackground (width, height, drawFrontPanel) },
        { "back.png", makeBackground (width, height, drawBackPanel) },
    });
}
