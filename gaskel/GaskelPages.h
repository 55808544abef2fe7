#pragma once

#include "FilmStripLooks.h"
#include "MeterPages.h"
#include "PeakNeedleMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace gaskel
{
// The two faces of Qiv Gaskel's window. The pages hold no meter logic: they raise flags that say
// what the user did and broadcast a change message; the editor does the rest.

// Front: the needle meter, the hold selector, the help button, and a hot zone at the bottom left
// that turns the panel over.
class FrontPanel : public qiv::FrontPage
{
public:
    FrontPanel();
    ~FrontPanel() override;

    // The hot zone that flips to the back page, in page coordinates.
    static constexpr qiv::FlipZone flipZone { 142, 5, 123 };
    static bool isInFlipZone (juce::Point<int> position) { return flipZone.contains (position); }

    std::unique_ptr<peak::COldVuMeter2> meter;

private:
    JUCE_DECLARE_NON_COPYABLE (FrontPanel)
};

// Back: the version; a click anywhere turns the panel back.
class BackPanel : public qiv::PanelPage, public juce::Slider::Listener
{
public:
    BackPanel();

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void sliderValueChanged (juce::Slider*) override {}

    static constexpr const char* versionText = "v.2.0.1";

    juce::Image background;

private:
    JUCE_DECLARE_NON_COPYABLE (BackPanel)
};
} // namespace gaskel
