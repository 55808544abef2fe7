#include "MeterPages.h"

#include "UserManual.h"

namespace qiv
{
void PanelPage::requestFlip()
{
    flipRequest = true;
    sendChangeMessage();
}

void PanelPage::userChanged()
{
    userChanging = true;
    sendChangeMessage();
}

void PanelPage::drawBackground (juce::Graphics& g, const juce::Image& image)
{
    g.setOpacity (1.0f);
    g.drawImage (image, getLocalBounds().toFloat());
}

FrontPage::FrontPage (FlipZone zone) : hotZone (zone) {}

FrontPage::~FrontPage()
{
    holdSelector.reset();
    helpButton.reset();
    manualFile.reset();
}

void FrontPage::addHoldSelectorAndHelp (juce::Rectangle<int> holdBounds, juce::Rectangle<int> helpBounds)
{
    holdSelector = std::make_unique<juce::Slider>();
    setUpHoldSelector (*this, *holdSelector, holdLook, holdBounds, *this);

    helpButton = std::make_unique<juce::ToggleButton> (juce::String());
    setUpHelpButton (*this, *helpButton, helpLook, helpBounds, *this);

    manualFile = manualFileFromStore();
}

void FrontPage::mouseDown (const juce::MouseEvent& e)
{
    if (hotZone.contains (e.getPosition()))
        requestFlip();
}

void FrontPage::paint (juce::Graphics& g)
{
    drawBackground (g, background);
}

void FrontPage::buttonClicked (juce::Button* button)
{
    userChanged();

    if (button == helpButton.get() && manualFile != nullptr)
        openManual (*manualFile);
}

void FrontPage::sliderValueChanged (juce::Slider*)
{
    userChanged();
}

void setUpHoldSelector (juce::Component& page, juce::Slider& selector, SliderHoldLook& look,
                        juce::Rectangle<int> bounds, juce::Slider::Listener& listener)
{
    selector.setSliderStyle (juce::Slider::LinearHorizontal);
    selector.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    look.attachTo (selector);
    selector.setBounds (bounds);
    selector.setRange (0.0, 2.0, 1.0);
    selector.setDoubleClickReturnValue (true, 0.0);
    selector.addListener (&listener);
    page.addAndMakeVisible (selector);
}

void setUpHelpButton (juce::Component& page, juce::ToggleButton& button, ButtonHelpLook& look,
                      juce::Rectangle<int> bounds, juce::Button::Listener& listener)
{
    look.attachTo (button);
    button.setBounds (bounds);
    button.addListener (&listener);
    page.addAndMakeVisible (button);
}

std::unique_ptr<juce::File> manualFileFromStore()
{
    const auto manualPath = UserManual::readManualPath();
    return std::make_unique<juce::File> (juce::File::isAbsolutePath (manualPath) ? juce::File (manualPath) : juce::File());
}

void openManual (const juce::File& manual)
{
    UserManual::open (manual);
}
} // namespace qiv
