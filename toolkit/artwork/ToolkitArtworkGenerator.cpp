// Build-time generator of the toolkit's film strips (knob, help icon, LR/MS switch, hold and
// M attenuation selectors). Usage: qiv_toolkit_artgen <output folder>

#include "ArtworkStyle.h"

#include <cmath>
#include <iostream>

using namespace artstyle;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// Knob pointer angle of frame n, clockwise from straight up: an even 270 degree sweep.
float knobAngle (int frame)
{
    // Frame 0 points at -135 degrees and frame 50 at +135 degrees, 5.4 degrees per frame. That
    // covers the 51 frames drawn by makeKnobStrip.
    return juce::degreesToRadians (-135.0f + 270.0f * (float) frame / 50.0f);
}

// The angle runs clockwise because screen y grows downward. An angle of 0 gives (cx, cy - r) and
// pi/2 gives (cx + r, cy).
juce::Point<float> polar (juce::Point<float> centre, float radius, float angleFromUp)
{
    return { centre.x + radius * std::sin (angleFromUp), centre.y - radius * std::cos (angleFromUp) };
}

void drawKnob (juce::Graphics& g, juce::Point<float> c, float angle)
{
    // Fixed scale dots around the knob (eleven, every 27 degrees).
    for (int i = 0; i <= 10; ++i)
    {
        // Eleven dots 27 degrees apart cover the same -135..+135 sweep as knobAngle. The two end
        // dots and the centre dot (i = 5, 0 degrees) are drawn 2 px wide; only the end dots are
        // brighter.
        const float a = juce::degreesToRadians (-135.0f + 27.0f * (float) i);
        const auto p = polar (c, 18.3f, a);
        g.setColour (ivory.withAlpha (i == 0 || i == 10 ? 0.95f : 0.7f));
        const float d = (i == 0 || i == 10 || i == 5) ? 2.0f : 1.5f;
        g.fillEllipse (juce::Rectangle<float> (d, d).withCentre (p));
    }

    // Drop shadow.
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    // Offset down and to the right, so the light seems to come from above.
    g.fillEllipse (juce::Rectangle<float> (31.0f, 31.0f).withCentre (c.translated (0.6f, 1.6f)));

    // Knurled skirt.
    const float skirt = 14.5f;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4a4c), c.x, c.y - skirt,
                                             juce::Colour (0xff0e0e0f), c.x, c.y + skirt, false));
    g.fillEllipse (juce::Rectangle<float> (skirt * 2.0f, skirt * 2.0f).withCentre (c));
    for (int i = 0; i < 40; ++i)
    {
        // The ridges are offset by the pointer angle, so the knurling turns with the pointer from
        // frame to frame.
        const float a = angle + 2.0f * pi * (float) i / 40.0f;
        // Gives 1 for a ridge pointing straight up and 0 for one pointing straight down.
        const float lit = 0.5f + 0.5f * std::cos (a - 0.0f);   // ridges facing up catch the light
        g.setColour (juce::Colours::white.withAlpha (0.05f + 0.12f * lit));
        g.drawLine (juce::Line<float> (polar (c, 11.8f, a), polar (c, skirt - 0.4f, a)), 0.7f);
    }
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawEllipse (juce::Rectangle<float> (skirt * 2.0f, skirt * 2.0f).withCentre (c), 0.8f);

    // Brushed aluminium cap: a linear gradient plus fine concentric rings.
    const float cap = 10.8f;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffdcdcdc), c.x - cap, c.y - cap,
                                             juce::Colour (0xff6e6e70), c.x + cap, c.y + cap, false));
    g.fillEllipse (juce::Rectangle<float> (cap * 2.0f, cap * 2.0f).withCentre (c));
    // Radii 1.5, 2.8, ... 10.6, stepping by 1.3 while below the cap radius of 10.8, which makes
    // eight rings.
    for (float r = 1.5f; r < cap; r += 1.3f)
    {
        g.setColour (juce::Colours::black.withAlpha (0.045f));
        g.drawEllipse (juce::Rectangle<float> (r * 2.0f, r * 2.0f).withCentre (c), 0.5f);
    }
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    // One pixel smaller than the cap and nudged up and to the left, so it reads as a highlight on
    // the upper edge.
    g.drawEllipse (juce::Rectangle<float> (cap * 2.0f - 1.0f, cap * 2.0f - 1.0f).withCentre (c.translated (-0.3f, -0.3f)), 0.6f);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawEllipse (juce::Rectangle<float> (cap * 2.0f, cap * 2.0f).withCentre (c), 0.7f);

    // Pointer: a black engraved line on the cap continuing as an ivory line on the skirt.
    g.setColour (juce::Colour (0xff1a1a1a));
    g.drawLine (juce::Line<float> (polar (c, 3.0f, angle), polar (c, cap - 0.5f, angle)), 1.6f);
    g.setColour (ivory);
    g.drawLine (juce::Line<float> (polar (c, cap + 0.6f, angle), polar (c, skirt - 0.3f, angle)), 1.8f);
}

juce::Image makeKnobStrip()
{
    // The strip is 43 px wide and 41 px per frame, so 51 frames make it 2091 px tall. Each centre
    // (21.5, 41n + 20.5) sits in the middle of its cell.
    juce::Image strip (juce::Image::ARGB, 43, 41 * 51, true);
    juce::Graphics g (strip);
    for (int n = 0; n < 51; ++n)
        drawKnob (g, { 21.5f, 41.0f * (float) n + 20.5f }, knobAngle (n));
    return strip;
}

juce::Image makeHelpIcon()
{
    // Two 11 px cells stacked vertically: frame 0 is the unlit grey disc and frame 1 is the lit
    // amber one.
    juce::Image icon (juce::Image::ARGB, 11, 22, true);
    juce::Graphics g (icon);
    for (int frame = 0; frame < 2; ++frame)
    {
        const bool lit = frame == 1;
        // A 10 px disc inset by half a pixel in its 11 px cell.
        const juce::Rectangle<float> disc (0.5f, 11.0f * (float) frame + 0.5f, 10.0f, 10.0f);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.fillEllipse (disc);
        g.setGradientFill (juce::ColourGradient (lit ? amber.brighter (0.3f) : juce::Colour (0xff5a5c60), disc.getCentreX(), disc.getY(),
                                                 lit ? amber.darker (0.4f) : juce::Colour (0xff2c2d30), disc.getCentreX(), disc.getBottom(), false));
        g.fillEllipse (disc.reduced (0.7f));
        // Dark glyph on amber, ivory on grey, so the mark keeps its contrast in both frames.
        g.setColour (lit ? juce::Colour (0xff1c1408) : ivory);
        g.setFont (font (9.0f, true));
        g.drawText ("?", disc.translated (0.0f, 0.3f), juce::Justification::centred, false);
    }
    return icon;
}

juce::Image makeLrMsSwitch()
{
    juce::Image strip (juce::Image::ARGB, 87, 48, true);
    juce::Graphics g (strip);
    // The frame number is also the last argument, so frame 0 goes with "LR" and frame 1 with "MS".
    // Frames are 24 px apart, making 48 px in all.
    for (int frame = 0; frame < 2; ++frame)
        drawSegments (g, qiv::lrmsSwitchKeys, 24.0f * (float) frame, { "LR", "MS" }, frame);
    return strip;
}

// The selector frame is drawn 12 px into the control (see SliderHoldLook), so only the strip's
// left 75 columns are ever visible; the picture stays inside them.
juce::Image makeHoldSelector()
{
    juce::Image strip (juce::Image::ARGB, 86, 72, true);
    juce::Graphics g (strip);
    // The labels run OFF, INF, ON, but the frames must show Off, On, Infinity. So frame 1 passes
    // index 2 ("ON") and frame 2 passes index 1 ("INF").
    const int activeOfFrame[] = { 0, 2, 1 };   // frames show Off, On, Infinity
    for (int frame = 0; frame < 3; ++frame)
        drawSegments (g, qiv::holdSelectorKeys, 24.0f * (float) frame, { "OFF", "INF", "ON" }, activeOfFrame[frame]);
    return strip;
}

// M attenuation: a three-position rotary switch with a pointer knob and lit legends.
juce::Image makeMidAttenSelector()
{
    // Three frames of 67 px make 201 px. Each centre is at (35, 67 * frame + 42).
    juce::Image strip (juce::Image::ARGB, 70, 201, true);
    juce::Graphics g (strip);
    const char* labels[] = { "M0", "M3", "M6" };
    // Angles in degrees clockwise from straight up: M0 upper left, M3 at the top, M6 upper right.
    const float positions[] = { -50.0f, 0.0f, 50.0f };
    for (int frame = 0; frame < 3; ++frame)
    {
        const juce::Point<float> c (35.0f, 67.0f * (float) frame + 42.0f);
        {
            // A faint glow behind the selected legend.
            const auto p = polar (c, 27.0f, juce::degreesToRadians (positions[frame]));
            g.setColour (amber.withAlpha (0.18f));
            g.fillRoundedRectangle (juce::Rectangle<float> (21.0f, 11.0f).withCentre (p), 3.0f);
        }
        for (int i = 0; i < 3; ++i)
        {
            const float a = juce::degreesToRadians (positions[i]);
            // The selected position's tick and legend are drawn in ivory; the other two are
            // dimmed.
            g.setColour (i == frame ? ivory : ivoryDim.withAlpha (0.6f));
            g.drawLine (juce::Line<float> (polar (c, 17.0f, a), polar (c, 20.0f, a)), 1.4f);
            const auto p = polar (c, 27.0f, a);
            g.setFont (font (9.5f, true));
            g.drawText (labels[i], juce::Rectangle<float> (22.0f, 11.0f).withCentre (p), juce::Justification::centred, false);
        }
        // Pointer knob: a round base with a tapered bar.
        const float angle = juce::degreesToRadians (positions[frame]);
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.fillEllipse (juce::Rectangle<float> (29.0f, 29.0f).withCentre (c.translated (0.6f, 1.6f)));
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff505154), c.x, c.y - 14.0f,
                                                 juce::Colour (0xff111112), c.x, c.y + 14.0f, false));
        g.fillEllipse (juce::Rectangle<float> (28.0f, 28.0f).withCentre (c));
        juce::Path bar;
        // The bar is built about the origin pointing up (negative y). It tapers from 9 px wide at
        // its base, y = 9, to 4.4 px near the tip, which the curve rounds off at about y = -15.
        bar.startNewSubPath (-4.5f, 9.0f);
        bar.lineTo (-2.2f, -14.5f);
        bar.quadraticTo (0.0f, -16.0f, 2.2f, -14.5f);
        bar.lineTo (4.5f, 9.0f);
        bar.closeSubPath();
        // Rotation comes before translation, so the bar turns about its own base centre and is
        // then moved to c. JUCE's clockwise rotation matches polar, so the ivory line at 240 lies
        // along the bar.
        const auto t = juce::AffineTransform::rotation (angle).translated (c);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff6a6b6f), c.x - 5.0f, c.y - 10.0f,
                                                 juce::Colour (0xff1c1c1e), c.x + 5.0f, c.y + 10.0f, false));
        g.fillPath (bar, t);
        g.setColour (juce::Colours::black.withAlpha (0.8f));
        // The same transform as the fill, so the outline traces the filled bar exactly.
        g.strokePath (bar, juce::PathStrokeType (0.7f), t);
        g.setColour (ivory);
        g.drawLine (juce::Line<float> (polar (c, 4.0f, angle), polar (c, 13.5f, angle)), 1.6f);
    }
    return strip;
}
} // namespace

int main (int argc, char** argv)
{
    // Every image is built while the argument list is assembled, before writeArtwork runs. Each
    // file name is paired with its strip.
    return artstyle::writeArtwork (argc, argv, {
        { "help_icon.png", makeHelpIcon() },
        { "knob_strip.png", makeKnobStrip() },
        { "lrms_switch.png", makeLrMsSwitch() },
        { "hold_selector.png", makeHoldSelector() },
        { "midatten_selector.png", makeMidAttenSelector() },
    });
}
