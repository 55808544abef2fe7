#include "OndrelPages.h"

#include "OndrelArt.h"
#include "OndrelLayout.h"
#include "VuFace.h"
#include "VuMeterScale.h"

namespace ondrel
{
namespace
{
juce::Image artImage (const void* data, int size) { return juce::ImageCache::getFromMemory (data, size); }
} // namespace

//==============================================================================
COldVuMeter2::COldVuMeter2()
    : vu::COldVuMeter2 (vu::pivotX, vu::pivotY, vu::needleInnerRadius, vu::needleOuterRadius, vu::holdInnerRadius,
                        vu::holdOuterRadius)
{
}

bool COldVuMeter2::showsHold (float holdParameter) noexcept
{
    // Truncating a sum that is at least 1 gives at least 1, and nothing below 1 does; comparing
    // the sum keeps NaN and infinity away from an integer conversion.
    return (double) (2.0f * holdParameter) + 0.5 >= 1.0;
}

void COldVuMeter2::setValues (float needle, float hold, float holdParameter, float led)
{
    storeValues (needle, hold, showsHold (holdParameter), led);
}

//==============================================================================
FrontPanel::FrontPanel() : qiv::FrontPage (flipZone)
{
    setSize (layout::pageWidth, layout::pageHeight);
    frontImage = artImage (OndrelArt::front_png, OndrelArt::front_pngSize);
    background = frontImage;
    faceStrip = vu::loadFaceStrip();

    meter = std::make_unique<COldVuMeter2>();
    meter->setBounds (layout::faceX, layout::faceY, vu::meterWidth, vu::meterHeight);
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

void FrontPanel::drawFaceRow()
{
    background = vu::composeFaces (frontImage, faceStrip, backlightLevel, { { layout::faceX, layout::faceY } });
}

//==============================================================================
BackPanel::BackPanel()
{
    setSize (layout::pageWidth, layout::pageHeight);
    background = artImage (OndrelArt::back_png, OndrelArt::back_pngSize);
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
    g.drawFittedText (versionText, { 84, 84, 110, 14 }, juce::Justification::centredBottom, 1, 0.7f);
}
} // namespace ondrel
