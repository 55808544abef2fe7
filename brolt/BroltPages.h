#pragma once

#include "FilmStripLooks.h"
#include "FineSliders.h"
#include "MeterPages.h"
#include "PeakMeterSettings.h"
#include "PeakNeedleMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace brolt
{
// The two faces of Qiv Brolt's window. The pages hold no meter logic: they build and draw their
// controls, raise flags that say what the user did and broadcast a change message; the editor
// does the rest.

// What the back page's knobs post to the editor: the type code of the setting they changed.
enum CommandId
{
    referenceCommand = peak::referenceType,
    integrationCommand = peak::integrationType,
    holdTimeCommand = peak::holdTimeType,
    returnTimeCommand = peak::returnTimeType
};

// Front: the two needle meters, the LR/MS switch, the hold selector, the help button, and a hot
// zone at the bottom centre that turns the panel over.
class FrontPanel : public qiv::StereoFrontPage
{
public:
    FrontPanel();
    ~FrontPanel() override;

    std::unique_ptr<peak::COldVuMeter2> meterL;
    std::unique_ptr<peak::COldVuMeter2> meterR;

private:
    JUCE_DECLARE_NON_COPYABLE (FrontPanel)
};

// Back: the seven meter settings, the value labels of the four time and level knobs and the
// version; a click anywhere else turns the panel back.
class BackPanel : public qiv::BackPage, public juce::Slider::Listener
{
public:
    BackPanel();
    ~BackPanel() override;

    void paint (juce::Graphics&) override;
    void sliderValueChanged (juce::Slider*) override;

    static constexpr const char* versionText = "v.2.0.1";

    Slider1Look knobLook;
    Slider2Look overReferenceLook;
    Slider3Look overCountLook;
    SliderRefLook referenceLook;
    SliderMidAttenLook midAttenLook;

    std::unique_ptr<mySlider1> referenceKnob;
    std::unique_ptr<mySlider> returnTimeKnob;
    std::unique_ptr<mySlider2> integrationKnob;
    std::unique_ptr<mySlider> holdTimeKnob;
    std::unique_ptr<juce::Slider> overReferenceKnob;
    std::unique_ptr<juce::Slider> overCountKnob;
    std::unique_ptr<juce::Slider> midAttenSelector;
    juce::Image background;
    juce::String integrationText;
    juce::String referenceText;
    juce::String returnTimeText;
    juce::String holdTimeText;

private:
    JUCE_DECLARE_NON_COPYABLE (BackPanel)
};
} // namespace brolt
