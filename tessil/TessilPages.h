#pragma once

#include "FilmStripLooks.h"
#include "FineSliders.h"
#include "MeterPages.h"
#include "TessilLooks.h"
#include "VuMeterSettings.h"
#include "VuNeedleMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tessil
{
// The two faces of Qiv Tessil's window. The pages hold no meter logic: they build and draw their
// controls, raise flags that say what the user did and broadcast a change message; the editor
// does the rest, including the composition of the backlit faces into the front background.

// What the back page's knobs post to the editor: the type code of the setting they changed.
enum CommandId
{
    integrationCommand = vu::integrationType, // 6
    referenceCommand = vu::referenceType,     // 5
    holdTimeCommand = vu::holdTimeType        // 8
};

// Front: the two VU movements over their backlit faces, the LR/MS switch, the hold selector, the
// help button, and a hot zone at the bottom centre that turns the panel over.
class FrontPanel : public qiv::StereoFrontPage
{
public:
    FrontPanel();
    ~FrontPanel() override;

    // Only stores the level; the editor composes the faces when it applies it.
    void setBacklightLevel (int level) { backlightLevel = level; }

    // Builds the background from the base image of the present LR/MS state with the face row of
    // the present backlight level drawn into both face rectangles, and repaints the page. The
    // result is the page's own copy: the cached base images stay as loaded, so every window of
    // the process may show its own level and mode.
    void composeFaces();

    std::unique_ptr<vu::COldVuMeter2> meterL;
    std::unique_ptr<vu::COldVuMeter2> meterR;
    juce::Image faceStrip;
    int backlightLevel = 2;

private:
    JUCE_DECLARE_NON_COPYABLE (FrontPanel)
};

// Back: the eight meter settings, the value labels of the reference, integration and hold time
// knobs and the version; a click anywhere else turns the panel back.
class BackPanel : public qiv::BackPage, public juce::Slider::Listener, public juce::Button::Listener
{
public:
    BackPanel();
    ~BackPanel() override;

    void paint (juce::Graphics&) override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;

    static constexpr const char* versionText = "v.2.0.1";

    // Looks first: they must outlive the controls that use them.
    Slider1Look backlightLook;
    ButtonLook meterTypeLook;
    SliderMidAttenLook midAttenLook;
    SliderRefLook referenceLook;
    SliderUniLook knobLook;
    SliderRefLedLook overReferenceLook;
    SliderOverLedLook overCountLook;

    std::unique_ptr<juce::Slider> backlightKnob;
    std::unique_ptr<mySlider> integrationKnob;
    std::unique_ptr<mySlider1> referenceKnob;
    std::unique_ptr<juce::ToggleButton> meterTypeButton;
    std::unique_ptr<juce::Slider> midAttenSelector;
    std::unique_ptr<myholdSlider> holdTimeKnob;
    std::unique_ptr<juce::Slider> overReferenceKnob;
    std::unique_ptr<juce::Slider> overCountKnob;
    juce::Image background;
    juce::String integrationText;
    juce::String referenceText;
    juce::String holdTimeText;

private:
    JUCE_DECLARE_NON_COPYABLE (BackPanel)
};
} // namespace tessil
