/*
 * Builds Qiv Gaskel's two pages from images held in memory. The front page loads its background
 * and places the needle meter at the layout's position, with the pivot and radii that print the
 * dial into that background, so the needle lands on its marks. It then adds the hold selector and
 * help. The back page passes its image and the version text box to the single-needle back page.
 */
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
static_assert (layout::pageWidth == qiv::SingleNeedleFrontPage::pageWidth
               && layout::pageHeight == qiv::SingleNeedleFrontPage::pageHeight);

FrontPanel::FrontPanel()
{
    background = artImage (GaskelArt::front_png, GaskelArt::front_pngSize);

    // The same geometry prints the dial into the background, so the needles land on their marks.
    meter = std::make_unique<peak::COldVuMeter2> (layout::pivotX, peak::pivotY, peak::needleInnerRadius,
                                                  peak::needleOuterRadius, peak::holdInnerRadius, peak::holdOuterRadius);
    meter->setBounds (layout::meterX, layout::meterY, peak::meterWidth, peak::meterHeight);
    addAndMakeVisible (*meter);
    addHoldSelectorAndHelp();
}

//==============================================================================
BackPanel::BackPanel()
    : qiv::SingleNeedleBackPage (artImage (GaskelArt::back_png, GaskelArt::back_pngSize), { 82, 84, 110, 14 })
{
    setWantsKeyboardFocus (true);
}
} // namespace gaskel
