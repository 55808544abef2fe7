#pragma once

#include "MeterPages.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The two pages of the single-needle meters' window (274 x 167): a front page with one needle
// meter, the hold selector, the help button and the turn-over zone at the bottom left; a back
// page that shows the version, turned back by a click anywhere. A product's pages derive from
// these and add their meter (and face), or name their background and version box.
namespace qiv
{
class SingleNeedleFrontPage : public FrontPage
{
public:
    static constexpr int pageWidth = 274;
    static constexpr int pageHeight = 167;

    // The hot zone that flips to the back page, in page coordinates.
    static constexpr FlipZone flipZone { 142, 5, 123 };
    static bool isInFlipZone (juce::Point<int> position) { return flipZone.contains (position); }

protected:
    SingleNeedleFrontPage() : FrontPage (flipZone) { setSize (pageWidth, pageHeight); }

    // Adds the hold selector and the help button at their places, in the product's order; call
    // after adding the meter, so that the controls lie above it. The help button reaches past the
    // page's right edge and is clipped there; its icon, drawn at its top left, stays whole.
    void addHoldSelectorAndHelp() { FrontPage::addHoldSelectorAndHelp (holdBounds(), helpBounds()); }
    void addHelpAndHoldSelector()
    {
        addHelpButton (helpBounds());
        addHoldSelector (holdBounds());
    }

private:
    static juce::Rectangle<int> holdBounds() { return { 167, 142, 87, 24 }; }
    static juce::Rectangle<int> helpBounds() { return { 262, 0, 16, 14 }; }

    JUCE_DECLARE_NON_COPYABLE (SingleNeedleFrontPage)
};

class SingleNeedleBackPage : public BackPage, public juce::Slider::Listener
{
public:
    void sliderValueChanged (juce::Slider*) override {}

    void paint (juce::Graphics& g) override
    {
        paintBackgroundForTexts (g, background);
        drawText (g, versionText, versionBox);
    }

    static constexpr const char* versionText = "v.2.0.1";

    juce::Image background;

protected:
    // The page's picture, and the box its printed recess leaves for the version text.
    SingleNeedleBackPage (const juce::Image& picture, juce::Rectangle<int> versionTextBox)
        : background (picture), versionBox (versionTextBox)
    {
        setSize (SingleNeedleFrontPage::pageWidth, SingleNeedleFrontPage::pageHeight);
    }

private:
    const juce::Rectangle<int> versionBox;

    JUCE_DECLARE_NON_COPYABLE (SingleNeedleBackPage)
};
} // namespace qiv
