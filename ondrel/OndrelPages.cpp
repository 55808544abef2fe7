/*
 * Builds Ondrel's two pages. The front loads its picture and face strip, places the meter at the
 * layout's face corner, and adds the help button and hold selector. drawFaceRow composes the
 * chosen row into a new background. The meter subclass turns the raw hold value into a show-hold
 * flag before storing.
 */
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
static_assert (layout::pageWidth == qiv::SingleNeedleFrontPage::pageWidth
               && layout::pageHeight == qiv::SingleNeedleFrontPage::pageHeight);

FrontPanel::FrontPanel()
{
    frontImage = artImage (OndrelArt::front_png, OndrelArt::front_pngSize);
    // The background starts as the loaded picture. drawFaceRow later replaces it, while frontImage
    // stays the base from which every row is composed.
    background = frontImage;
    faceStrip = vu::loadFaceStrip();

    meter = std::make_unique<COldVuMeter2>();
    meter->setBounds (layout::faceX, layout::faceY, vu::meterWidth, vu::meterHeight);
    addAndMakeVisible (*meter);
    addHelpAndHoldSelector();
}

void FrontPanel::drawFaceRow()
{
    background = vu::composeFaces (frontImage, faceStrip, backlightLevel, { { layout::faceX, layout::faceY } });
}

//==============================================================================
BackPanel::BackPanel()
    : qiv::SingleNeedleBackPage (artImage (OndrelArt::back_png, OndrelArt::back_pngSize), { 84, 84, 110, 14 })
{
}
} // namespace ondrel
