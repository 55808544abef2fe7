// Build-time generator of Qiv Brolt's own images: the three page backgrounds. The dials are
// printed by the family's dial drawing at the places where the front page puts its meters.
// Usage: qiv_brolt_artgen <output folder>

#include "BroltLayout.h"
#include "PanelArtwork.h"
#include "PeakArtwork.h"

#include <cmath>
#include <iostream>

using namespace artstyle;
using namespace peak::artwork;

namespace
{
constexpr const char* productName = "QIV BROLT";

void drawFrontPanel (juce::Graphics& g, const juce::String& leftName, const juce::String& rightName)
{
    brushedMetal (g, { 0, 0, 540, 167 }, panelLight, panelDark, 0x5eed01);
    drawDial (g, brolt::layout::leftMeterX, brolt::layout::metersY, brolt::layout::leftPivotX, leftName);
    drawDial (g, brolt::layout::rightMeterX, brolt::layout::metersY, brolt::layout::rightPivotX, rightName);

    // Labels beside the switches, and the maker's plate over the turn-over zone.
    engravedText (g, "MODE", { 98.0f, 146.0f, 40.0f, 14.0f }, font (8.5f, true), juce::Justification::centredLeft, ivoryDim);
    engravedText (g, "HOLD", { 398.0f, 146.0f, 44.0f, 14.0f }, font (8.5f, true), juce::Justification::centredRight, ivoryDim);
    makersPlate (g, productName, 11.0f, { 216.0f, 139.0f, 114.0f, 14.0f }, "STEREO PEAK PROGRAMME METER", { 206.0f, 153.0f, 134.0f, 9.0f });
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
    makersPlate (g, productName, 12.0f, { 280.0f, 42.0f, 110.0f, 16.0f }, "METER SETTINGS", { 280.0f, 58.0f, 110.0f, 10.0f });
}

juce::Image makeBackground (std::function<void (juce::Graphics&)> draw)
{
    juce::Image image (juce::Image::RGB, 540, 167, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

} // namespace

int main (int argc, char** argv)
{
    return artstyle::writeArtwork (argc, argv, {
        { "front_lr.png", makeBackground ([] (juce::Graphics& g) { drawFrontPanel (g, "L", "R"); }) },
        { "front_ms.png", makeBackground ([] (juce::Graphics& g) { drawFrontPanel (g, "M", "S"); }) },
        { "back.png", makeBackground (drawBackPanel) },
    });
}
