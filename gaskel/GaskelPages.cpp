#include "GaskelPages.h"

#include "GaskelArt.h"
#include "GaskelLayout.h"
#include "PeakMeterScale.h"

namespace gaskel
{
namespace
{
juce::Image artImage (const void* data, int size) { return juce::ImageCache::getFromMemory (data, size); }
} // namespace

//==============================================================================
FrontPanel::FrontPanel() : qiv::FrontPage (flipZone)
{
    setSize (layout::pageWidth, layout::pageHeight);
    background = artImage (GaskelArt::front_png, GaskelArt::front_pngSize);

    // The same geometry prints the dial into the background, so the needles land on their marks.
    meter = std::make_unique<peak::COldVuMeter2> (layout::pivotX, peak::pivotY, peak::needleInnerRadius,
                                                  peak::needleOuterRadius, peak::holdInnerRadius, peak::holdOuterRadius);
    meter->setBounds (layout::meterX, layout::meterY, peak::meterWidth, peak::meterHeight);
    addAndMakeVisible (*meter);

    // The help button reaches past the page's right edge and is clipped there; its icon, drawn at
    // its top left, stays whole.
    addHoldSelectorAndHelp ({ 167, 142, 87, 24 }, { 262, 0, 16, 14 });
}

FrontPanel::~FrontPanel()
{
    meter.reset();
    holdSelector.reset();
    helpButton.reset();
    manualFile.reset();
}

//==============================================================================
BackPanel::BackPanel()
{
    setSize (layout::pageWidth, layout::pageHeight);
    background = artImage (GaskelArt::back_png, GaskelArt::back_pngSize);
    setWantsKeyboardFocus (true);
}

void BackPanel::mouseDown (const juce::MouseEvent&)
{
    requestFlip();
}

void BackPanel::paint (juce::Graphics& g)
{
    drawBackground (g, background);

    g.setColour (juce::Colour ((juce::uint8) 178, (juce::uint8) 177, (juce::uint8) 177, 0.8f));
    g.setFont (10.0f);
    g.drawFittedText (versionText, { 82, 84, 110, 14 }, juce::Justification::centredBottom, 1, 0.7f);
}
} // namespace gaskel
