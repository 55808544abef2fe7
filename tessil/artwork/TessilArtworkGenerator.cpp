// Build-time generator of Qiv Tessil's own images: the three page backgrounds, the meter type
// switch and the M attenuation selector. The faces in the front backgrounds are the family's,
// drawn at backlight level 2 at the places where the front page puts its meters; the editor
// later draws the lit face of the chosen level over them.
// Usage: qiv_tessil_artgen <output folder>

#include "ArtworkStyle.h"
#include "PanelArtwork.h"
#include "TessilLayout.h"
#include "VuArtwork.h"

#include <cmath>
#include <functional>

using namespace artstyle;

namespace
{
namespace layout = tessil::layout;

inline const juce::String minus = juce::String::fromUTF8 ("\xe2\x88\x92");

juce::Rectangle<int> boxOf (layout::Box b) { return { b.x, b.y, b.w, b.h }; }

constexpr const char* productName = "QIV TESSIL";

void drawFrontPanel (juce::Graphics& g, const juce::String& leftName, const juce::String& rightName)
{
    brushedMetal (g, { 0, 0, 540, 167 }, panelLight, panelDark, 0x7e5511);

    for (int x : { layout::leftMeterX, layout::rightMeterX })
    {
        const juce::Rectangle<int> face (x, layout::metersY, 250, 122);
        vu::artwork::drawFaceSurround (g, face);
        vu::artwork::drawFace (g, face.getX(), face.getY(), 2);
    }

    // Channel names above the faces (the faces themselves are replaced when the backlight changes).
    auto channel = font (8.0f, true);
    channel.setExtraKerningFactor (0.2f);
    engravedText (g, leftName, { (float) layout::leftMeterX, 2.0f, 250.0f, 11.0f }, channel, juce::Justification::centred, ivoryDim);
    engravedText (g, rightName, { (float) layout::rightMeterX, 2.0f, 250.0f, 11.0f }, channel, juce::Justification::centred, ivoryDim);

    // Labels beside the switches, and the maker's plate over the turn-over zone.
    engravedText (g, "MODE", { 98.0f, 146.0f, 40.0f, 14.0f }, font (8.5f, true), juce::Justification::centredLeft, ivoryDim);
    engravedText (g, "HOLD", { 386.0f, 146.0f, 44.0f, 14.0f }, font (8.5f, true), juce::Justification::centredRight, ivoryDim);
    makersPlate (g, productName, 11.0f, { 216.0f, 141.0f, 114.0f, 14.0f }, "STEREO VU METER", { 206.0f, 155.0f, 134.0f, 9.0f });
}

void drawBackPanel (juce::Graphics& g)
{
    brushedMetal (g, { 0, 0, 540, 167 }, juce::Colour (0xff34363a), juce::Colour (0xff232427), 0x7e5512);

    for (auto p : { juce::Point<float> (7.0f, 7.0f), { 533.0f, 7.0f }, { 7.0f, 160.0f }, { 533.0f, 160.0f } })
        screw (g, p, 3.5f, 0.6f);

    auto label = font (8.0f, true);
    label.setExtraKerningFactor (0.08f);
    const auto name = [&] (const juce::String& text, layout::Box control, int aboveBy)
    {
        const auto c = boxOf (control);
        engravedText (g, text, juce::Rectangle<float> ((float) c.getCentreX() - 40.0f, (float) (c.getY() - aboveBy), 80.0f, 11.0f),
                      label, juce::Justification::centred, ivory);
    };
    name ("REFERENCE", layout::referenceKnob, 14);
    name ("INTEGRATION", layout::integrationKnob, 14);
    name ("BACKLIGHT", layout::backlightKnob, 14);
    name ("HOLD", layout::holdTimeKnob, 12);
    name ("METER TYPE", layout::meterTypeButton, 12);
    name ("M ATTEN", layout::midAttenSelector, 12);
    name ("OVER REF", layout::overReferenceKnob, 14);
    name ("OVER COUNT", layout::overCountKnob, 13);

    // Windows for the value labels that the page prints.
    for (auto box : { layout::referenceLabel, layout::integrationLabel, layout::holdTimeLabel })
        recess (g, boxOf (box).toFloat().reduced (1.0f, 0.0f), 2.5f, juce::Colour (0xff131416));

    // Legends around the knobs without a value label, at the angles of their knob frames.
    const auto legend = [&] (layout::Box knob, int frame, const juce::String& text, float radius)
    {
        const float a = juce::degreesToRadians (-135.0f + 270.0f * (float) frame / 50.0f);
        const juce::Point<float> c ((float) knob.x + 21.5f, (float) knob.y + 20.5f);
        const juce::Point<float> p (c.x + radius * std::sin (a), c.y - radius * std::cos (a));
        engravedText (g, text, juce::Rectangle<float> (26.0f, 9.0f).withCentre (p), font (7.0f, true),
                      juce::Justification::centred, ivoryDim);
    };
    // The backlight knob shows frames 15 to 35 for its five levels: the ends are marked, clear
    // of the knob's name above.
    legend (layout::backlightKnob, 15, "DIM", 29.0f);
    legend (layout::backlightKnob, 35, "BRIGHT", 31.0f);
    legend (layout::overReferenceKnob, 6, "REF+8", 31.0f);
    legend (layout::overReferenceKnob, 19, minus + "3", 25.0f);
    legend (layout::overReferenceKnob, 32, minus + "1", 25.0f);
    legend (layout::overReferenceKnob, 44, "0", 26.0f);
    engravedText (g, "dB", { 441.0f, 76.0f, 30.0f, 9.0f }, font (6.5f), juce::Justification::centred, ivoryDim);
    legend (layout::overCountKnob, 2, "1", 25.0f);
    legend (layout::overCountKnob, 12, "3", 25.0f);
    legend (layout::overCountKnob, 33, "7", 24.0f);
    legend (layout::overCountKnob, 48, "10", 26.0f);

    // Maker's plate in the free middle, clear of the version text's box.
    makersPlate (g, productName, 12.0f, { 290.0f, 46.0f, 110.0f, 16.0f }, "METER SETTINGS", { 290.0f, 62.0f, 110.0f, 10.0f });
}

juce::Image makeBackground (std::function<void (juce::Graphics&)> draw)
{
    juce::Image image (juce::Image::RGB, 540, 167, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

// Meter type switch: two lit keys reading A and B, the type in use lit (frame 0 type A, frame 1 type B).
juce::Image makeMeterTypeSwitch()
{
    juce::Image strip (juce::Image::ARGB, 65, 82, true);
    juce::Graphics g (strip);
    for (int frame = 0; frame < 2; ++frame)
        drawSegments (g, layout::meterTypeKeys, 41.0f * (float) frame, { "A", "B" }, frame);
    return strip;
}

// M attenuation selector: three keys M0, M3, M6, the chosen attenuation lit.
juce::Image makeMidAttenSelector()
{
    juce::Image strip (juce::Image::ARGB, 70, 123, true);
    juce::Graphics g (strip);
    for (int frame = 0; frame < 3; ++frame)
        drawSegments (g, layout::midAttenKeys, 41.0f * (float) frame, { "M0", "M3", "M6" }, frame);
    return strip;
}
} // namespace

int main (int argc, char** argv)
{
    return artstyle::writeArtwork (argc, argv, {
        { "front_lr.png", makeBackground ([] (juce::Graphics& g) { drawFrontPanel (g, "LEFT", "RIGHT"); }) },
        { "front_ms.png", makeBackground ([] (juce::Graphics& g) { drawFrontPanel (g, "MID", "SIDE"); }) },
        { "back.png", makeBackground (drawBackPanel) },
        { "meter_type.png", makeMeterTypeSwitch() },
        { "midatten.png", makeMidAttenSelector() },
    });
}
