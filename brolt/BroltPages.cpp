/*
 * Builds Qiv Brolt's two pages. The front loads its LR and MS artwork and places two needle meters
 * from the shared layout and meter geometry. The back loads its artwork, sets up seven knobs and
 * selectors, and draws the value labels. Moves of the back page's four time and level knobs become
 * command messages posted to the parent editor, which reads the knob and writes the setting. The
 * stepped controls post nothing; the editor's change handler reads them.
 */
#include "BroltPages.h"

#include "BroltArt.h"
#include "BroltLayout.h"
#include "PeakMeterScale.h"

namespace brolt
{
namespace
{
// getFromMemory keeps decoded images in JUCE's image cache, so building a page again does not
// decode the same PNG data again.
juce::Image artImage (const void* data, int size) { return juce::ImageCache::getFromMemory (data, size); }
} // namespace

//==============================================================================
FrontPanel::FrontPanel()
{
    lrBaseImage = artImage (BroltArt::front_lr_png, BroltArt::front_lr_pngSize);
    msBaseImage = artImage (BroltArt::front_ms_png, BroltArt::front_ms_pngSize);
    // The front starts on the LR art; the editor swaps it when the LR/MS parameter selects MS.
    background = lrBaseImage;

    // The same geometry prints the dials into the background, so needles land on their marks.
    using namespace peak;
    using namespace layout;
    // The two meters share pivot height, radii and size; only the pivot X and the left edge
    // differ, both taken from layout.
    meterL = std::make_unique<peak::COldVuMeter2> (leftPivotX, pivotY, needleInnerRadius, needleOuterRadius,
                                             holdInnerRadius, holdOuterRadius);
    meterL->setBounds (leftMeterX, metersY, meterWidth, meterHeight);
    addAndMakeVisible (*meterL);

    meterR = std::make_unique<peak::COldVuMeter2> (rightPivotX, pivotY, needleInnerRadius, needleOuterRadius,
                                             holdInnerRadius, holdOuterRadius);
    meterR->setBounds (rightMeterX, metersY, meterWidth, meterHeight);
    addAndMakeVisible (*meterR);

    addSwitchesAndHelp();
}

FrontPanel::~FrontPanel()
{
    meterL.reset();
    meterR.reset();
}

//==============================================================================
BackPanel::BackPanel()
{
    // The same 540 by 167 size as the editor window, which the back page covers.
    setSize (540, 167);
    background = artImage (BroltArt::back_png, BroltArt::back_pngSize);
    setWantsKeyboardFocus (true);

    const auto setUpKnob = [this] (juce::Slider& knob, FilmStripLook& look, juce::Rectangle<int> bounds,
                                   double maximum, double doubleClickValue)
    { qiv::setUpKnob (*this, knob, look, bounds, maximum, doubleClickValue, *this); };

    referenceKnob = std::make_unique<mySlider1>();
    // A maximum of 24 with a double-click value of 12 puts a double click at mid-range; the time
    // knobs use 20 and 10 the same way.
    setUpKnob (*referenceKnob, referenceLook, { 24, 34, 43, 41 }, 24.0, 12.0);
    // dragBase records the drag sensitivity right after setup; only this knob's field takes a
    // float cast.
    referenceKnob->dragBase = (float) referenceKnob->getMouseDragSensitivity();

    integrationKnob = std::make_unique<mySlider2>();
    setUpKnob (*integrationKnob, knobLook, { 136, 33, 43, 41 }, 20.0, 10.0);
    integrationKnob->dragBase = integrationKnob->getMouseDragSensitivity();

    holdTimeKnob = std::make_unique<mySlider>();
    setUpKnob (*holdTimeKnob, knobLook, { 80, 109, 43, 41 }, 20.0, 10.0);
    holdTimeKnob->dragBase = holdTimeKnob->getMouseDragSensitivity();

    returnTimeKnob = std::make_unique<mySlider>();
    setUpKnob (*returnTimeKnob, knobLook, { 192, 109, 43, 41 }, 20.0, 10.0);
    returnTimeKnob->dragBase = returnTimeKnob->getMouseDragSensitivity();

    // Four positions over the usual drag distance would need a long throw per step; this knob
    // takes about half of it.
    overReferenceKnob = std::make_unique<juce::Slider>();
    setUpKnob (*overReferenceKnob, overReferenceLook, { 418, 33, 43, 41 }, 3.0, 3.0);
    // The product 0.48 times the sensitivity is truncated to whole pixels by the int cast.
    overReferenceKnob->setMouseDragSensitivity ((int) (overReferenceKnob->getMouseDragSensitivity() * 0.48));

    overCountKnob = std::make_unique<juce::Slider>();
    // Range 0 to 9, with a double click landing on 2.
    setUpKnob (*overCountKnob, overCountLook, { 475, 109, 43, 41 }, 9.0, 2.0);

    midAttenSelector = std::make_unique<juce::Slider>();
    // A double click returns this selector to 0; the horizontal style is set after setUpKnob, so
    // it replaces any style set there.
    setUpKnob (*midAttenSelector, midAttenLook, { 200, 34, 70, 67 }, 2.0, 0.0);
    midAttenSelector->setSliderStyle (juce::Slider::LinearHorizontal);
}

BackPanel::~BackPanel()
{
    referenceKnob.reset();
    returnTimeKnob.reset();
    integrationKnob.reset();
    holdTimeKnob.reset();
    overReferenceKnob.reset();
    overCountKnob.reset();
    midAttenSelector.reset();
}

void BackPanel::paint (juce::Graphics& g)
{
    paintBackgroundForTexts (g, background);
    drawText (g, versionText, { 280, 84, 110, 14 });
    drawText (g, referenceText, { 14, 73, 62, 14 });
    drawText (g, integrationText, { 132, 72, 52, 14 });
    drawText (g, returnTimeText, { 187, 147, 52, 14 });
    drawText (g, holdTimeText, { 75, 147, 52, 14 });
}

void BackPanel::sliderValueChanged (juce::Slider* slider)
{
    // With no parent, nothing is posted, but userChanged still runs.
    if (auto* parent = getParentComponent())
    {
        // postCommandMessage delivers later on the message thread, so the editor reads the knob's
        // value when the message arrives, not at the moment of the move.
        if (slider == referenceKnob.get())
            parent->postCommandMessage (referenceCommand);
        else if (slider == returnTimeKnob.get())
            parent->postCommandMessage (returnTimeCommand);
        else if (slider == holdTimeKnob.get())
            parent->postCommandMessage (holdTimeCommand);
        else if (slider == integrationKnob.get())
            parent->postCommandMessage (integrationCommand);
    }
    // Runs for any slider that reports here, including the ones that post no command.
    userChanged();
}
} // namespace brolt
