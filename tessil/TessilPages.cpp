/*
 * Builds and draws the two pages of Qiv Tessil's window from cached artwork and the layout's
 * boxes. The front page makes both VU movements and keeps a background that composeFaces rebuilds
 * from the LR or MS base image plus the faces of the backlight level. The back page creates its
 * eight controls with their looks, tunes their drag feel, and draws the version and value labels
 * over its image. Its listeners only post command codes to the parent and report a user change;
 * the editor turns these into parameter and setting writes.
 */
#include "TessilPages.h"

#include "TessilArt.h"
#include "TessilLayout.h"
#include "VuFace.h"
#include "VuMeterScale.h"

namespace tessil
{
namespace
{
// ImageCache hands out the cached image for the same data, so a page must not draw into what this
// returns.
juce::Image artImage (const void* data, int size) { return juce::ImageCache::getFromMemory (data, size); }

juce::Rectangle<int> boundsOf (layout::Box b) { return { b.x, b.y, b.w, b.h }; }
} // namespace

//==============================================================================
FrontPanel::FrontPanel()
{
    lrBaseImage = artImage (TessilArt::front_lr_png, TessilArt::front_lr_pngSize);
    msBaseImage = artImage (TessilArt::front_ms_png, TessilArt::front_ms_pngSize);
    faceStrip = vu::loadFaceStrip();
    // Until the editor calls composeFaces, the page shows the LR base image without backlit faces.
    background = lrBaseImage;

    for (auto* meter : { &meterL, &meterR })
        *meter = std::make_unique<vu::COldVuMeter2> (vu::pivotX, vu::pivotY, (float) vu::needleInnerRadius,
                                                     (float) vu::needleOuterRadius, (float) vu::holdInnerRadius,
                                                     (float) vu::holdOuterRadius);
    meterL->setBounds (layout::leftMeterX, layout::metersY, vu::meterWidth, vu::meterHeight);
    addAndMakeVisible (*meterL);
    meterR->setBounds (layout::rightMeterX, layout::metersY, vu::meterWidth, vu::meterHeight);
    addAndMakeVisible (*meterR);

    // The LR/MS switch, the hold selector and the help button come from the base page.
    addSwitchesAndHelp();
}

FrontPanel::~FrontPanel()
{
    // The meters go first, left then right, before the base page's own parts are torn down.
    meterL.reset();
    meterR.reset();
}

void FrontPanel::composeFaces()
{
    // The MS base is used while the LR/MS switch is on, the LR base otherwise.
    const auto& base = lrmsButton->getToggleState() ? msBaseImage : lrBaseImage;
    background = vu::composeFaces (base, faceStrip, backlightLevel,
                                   { { layout::leftMeterX, layout::metersY }, { layout::rightMeterX, layout::metersY } });
    repaint();
}

//==============================================================================
BackPanel::BackPanel()
{
    setSize (540, 167);
    background = artImage (TessilArt::back_png, TessilArt::back_pngSize);

    // Every knob gets this page as its parent and listener, its bounds from the layout box, its
    // maximum and its double-click value.
    const auto setUpKnob = [this] (juce::Slider& knob, FilmStripLook& look, layout::Box bounds, double maximum,
                                   double doubleClickValue)
    { qiv::setUpKnob (*this, knob, look, boundsOf (bounds), maximum, doubleClickValue, *this); };

    // Five positions over the usual drag distance would need a long throw per step; the two
    // few-position knobs take about half of it.
    backlightKnob = std::make_unique<juce::Slider>();
    setUpKnob (*backlightKnob, backlightLook, layout::backlightKnob, 4.0, 2.0);
    // With 0.45, a usual drag distance of 250 pixels becomes 112 pixels for the whole 0 to 4
    // throw.
    backlightKnob->setMouseDragSensitivity ((int) (backlightKnob->getMouseDragSensitivity() * 0.45));

    integrationKnob = std::make_unique<mySlider>();
    setUpKnob (*integrationKnob, knobLook, layout::integrationKnob, 20.0, 10.0);
    // Recorded after setUpKnob so that fine mode scales from the knob's normal drag distance.
    integrationKnob->dragBase = integrationKnob->getMouseDragSensitivity();

    referenceKnob = std::make_unique<mySlider1>();
    setUpKnob (*referenceKnob, referenceLook, layout::referenceKnob, 24.0, 12.0);
    referenceKnob->dragBase = referenceKnob->getMouseDragSensitivity();

    meterTypeButton = std::make_unique<qiv::TwoKeySwitch> (layout::meterTypeKeys);
    qiv::setUpSwitch (*this, *meterTypeButton, meterTypeLook, boundsOf (layout::meterTypeButton), *this);

    midAttenSelector = std::make_unique<juce::Slider>();
    // Range 0 to 2 (M0, M3, M6); a double-click returns to M0.
    setUpKnob (*midAttenSelector, midAttenLook, layout::midAttenSelector, 2.0, 0.0);
    // The horizontal style lets the look's key-row layout map a click to the key under it.
    midAttenSelector->setSliderStyle (juce::Slider::LinearHorizontal);

    holdTimeKnob = std::make_unique<myholdSlider>();
    setUpKnob (*holdTimeKnob, knobLook, layout::holdTimeKnob, 20.0, 10.0);
    holdTimeKnob->dragBase = holdTimeKnob->getMouseDragSensitivity();

    overReferenceKnob = std::make_unique<juce::Slider>();
    // Four positions, 0 to 3; a double-click goes to the top one.
    setUpKnob (*overReferenceKnob, overReferenceLook, layout::overReferenceKnob, 3.0, 3.0);
    overReferenceKnob->setMouseDragSensitivity ((int) (overReferenceKnob->getMouseDragSensitivity() * 0.48));

    overCountKnob = std::make_unique<juce::Slider>();
    setUpKnob (*overCountKnob, overCountLook, layout::overCountKnob, 9.0, 2.0);
}

BackPanel::~BackPanel()
{
    // The controls go before the looks they draw with.
    backlightKnob.reset();
    integrationKnob.reset();
    referenceKnob.reset();
    meterTypeButton.reset();
    midAttenSelector.reset();
    holdTimeKnob.reset();
    overReferenceKnob.reset();
    overCountKnob.reset();
}

void BackPanel::paint (juce::Graphics& g)
{
    // The background is drawn first so that the printed texts sit on top of it.
    paintBackgroundForTexts (g, background);
    drawText (g, versionText, boundsOf (layout::versionBox));
    drawText (g, referenceText, boundsOf (layout::referenceLabel));
    drawText (g, integrationText, boundsOf (layout::integrationLabel));
    drawText (g, holdTimeText, boundsOf (layout::holdTimeLabel));
}

void BackPanel::sliderValueChanged (juce::Slider* slider)
{
    // Without a parent, for example while the page is being built or taken down, there is nowhere
    // to post to.
    if (auto* parent = getParentComponent())
    {
        // Only the three knobs with value labels post their setting's type code; the editor
        // receives it in handleCommandMessage.
        if (slider == integrationKnob.get())
            parent->postCommandMessage (integrationCommand);
        else if (slider == referenceKnob.get())
            parent->postCommandMessage (referenceCommand);
        else if (slider == holdTimeKnob.get())
            parent->postCommandMessage (holdTimeCommand);
    }
    // Each slider change, with or without a command, is reported to the page's owner.
    userChanged();
}

void BackPanel::buttonClicked (juce::Button*)
{
    // The meter type switch is the only button this page sets up with itself as the listener.
    userChanged();
}
} // namespace tessil
