/*
 * Shared behaviour of the meter windows' pages. A page never acts on its own: it sets a public
 * flag (flipRequest or userChanging) and then broadcasts a change message, and the listener reads
 * the flags when that message arrives. Back pages flip on any click. Front pages flip only inside
 * their hot zone, and they listen to their own controls, so every slider move or button click
 * becomes a user-change report. The free set-up functions give each control its look, bounds,
 * listener and visibility in one place.
 */
#include "MeterPages.h"

#include "UserManual.h"

namespace qiv
{
void PanelPage::requestFlip()
{
    // The flag is set before the broadcast so that it is already true when the listener handles
    // the message.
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
    // Full opacity, whatever the context held before; the image is stretched to the page's whole
    // bounds.
    g.setOpacity (1.0f);
    g.drawImage (image, getLocalBounds().toFloat());
}

void BackPage::mouseDown (const juce::MouseEvent&)
{
    requestFlip();
}

void BackPage::paintBackgroundForTexts (juce::Graphics& g, const juce::Image& image)
{
    drawBackground (g, image);
    // The colour (80 % alpha) and the font stay set in g for the drawText calls that follow, so
    // this must run before them.
    g.setColour (juce::Colour ((juce::uint8) 178, (juce::uint8) 177, (juce::uint8) 177, 0.8f));
    g.setFont (10.0f);
}

void BackPage::drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box)
{
    // At most one line; text that is too wide is first squeezed horizontally, down to 70 %.
    g.drawFittedText (text, box, juce::Justification::centredBottom, 1, 0.7f);
}

FrontPage::FrontPage (FlipZone zone) : hotZone (zone) {}

FrontPage::~FrontPage()
{
    // Destroys the controls here, while the looks they are attached to are still alive.
    holdSelector.reset();
    helpButton.reset();
    manualFile.reset();
}

void FrontPage::addHoldSelector (juce::Rectangle<int> bounds)
{
    holdSelector = std::make_unique<juce::Slider>();
    // The page is both the slider's parent and its listener, so moving it reaches
    // sliderValueChanged.
    setUpHoldSelector (*this, *holdSelector, holdLook, bounds, *this);
}

void FrontPage::addHelpButton (juce::Rectangle<int> bounds)
{
    helpButton = std::make_unique<juce::ToggleButton> (juce::String());
    setUpHelpButton (*this, *helpButton, helpLook, bounds, *this);

    // The stored path is read again each time a help button is added.
    manualFile = manualFileFromStore();
}

void FrontPage::addHoldSelectorAndHelp (juce::Rectangle<int> holdBounds, juce::Rectangle<int> helpBounds)
{
    addHoldSelector (holdBounds);
    addHelpButton (helpBounds);
}

void FrontPage::mouseDown (const juce::MouseEvent& e)
{
    // With the stereo zone {142, 216, 329}, a click at (250, 150) flips and one at (100, 150) does
    // not.
    if (hotZone.contains (e.getPosition()))
        requestFlip();
}

void FrontPage::paint (juce::Graphics& g)
{
    drawBackground (g, background);
}

void FrontPage::buttonClicked (juce::Button* button)
{
    // Every button, the help button included, reports a user change before anything else happens.
    userChanged();

    if (button == helpButton.get() && manualFile != nullptr)
        openManual (*manualFile);
}

void FrontPage::sliderValueChanged (juce::Slider*)
{
    userChanged();
}

// The static zone exists before the base is built, so it can be passed to the base's constructor.
StereoFrontPage::StereoFrontPage() : FrontPage (flipZone)
{
    setSize (540, 167);
}

StereoFrontPage::~StereoFrontPage()
{
    // The switch goes before lrmsLook, which it uses.
    lrmsButton.reset();
}

void StereoFrontPage::addSwitchesAndHelp()
{
    // Held as a ToggleButton pointer but built as a TwoKeySwitch, so mouseUp follows the key under
    // the click.
    lrmsButton = std::make_unique<TwoKeySwitch> (lrmsSwitchKeys);
    setUpSwitch (*this, *lrmsButton, lrmsLook, { 8, 142, 87, 24 }, *this);

    addHoldSelectorAndHelp ({ 433, 142, 87, 24 }, { 528, 0, 16, 14 });
}

void setUpKnob (juce::Component& page, juce::Slider& knob, FilmStripLook& look, juce::Rectangle<int> bounds,
                double maximum, double doubleClickValue, juce::Slider::Listener& listener)
{
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    look.attachTo (knob);
    knob.setBounds (bounds);
    // Whole steps; followSettingText widens the step only briefly.
    knob.setRange (0.0, maximum, 1.0);
    knob.setDoubleClickReturnValue (true, doubleClickValue);
    knob.addListener (&listener);
    page.addAndMakeVisible (knob);
}

bool followSettingText (juce::Slider& knob, juce::String& label, const juce::String& text, double maximum,
                        double fineInterval, double value)
{
    if (text == label)
        return false;
    // For example, with maximum 10, fine interval 0.1 and value 3.4, the knob takes 3.4 and then
    // snaps to 3 when the step returns to 1.
    knob.setRange (0.0, maximum, fineInterval);
    knob.setValue (value, juce::dontSendNotification);
    knob.setRange (0.0, maximum, 1.0);
    label = text;
    return true;
}

void TwoKeySwitch::mouseUp (const juce::MouseEvent& e)
{
    // The key index under the click: 1 is the second key, the one lit when the switch is on.
    const bool clickedOn = keys.keyAt (e.position.x) == 1;
    if (clickedOn != getToggleState())
    {
        juce::ToggleButton::mouseUp (e);
        return;
    }

    // The lit key: the button reports the click without turning over.
    const juce::Component::SafePointer<TwoKeySwitch> self (this);
    // With toggling off, the base mouseUp still sends the click to listeners but leaves the state
    // as it is. A listener may delete the switch during that click, hence the SafePointer.
    setClickingTogglesState (false);
    juce::ToggleButton::mouseUp (e);
    if (self != nullptr)
        setClickingTogglesState (true);
}

void setUpSwitch (juce::Component& page, juce::ToggleButton& button, FilmStripLook& look,
                  juce::Rectangle<int> bounds, juce::Button::Listener& listener)
{
    look.attachTo (button);
    button.setBounds (bounds);
    button.setClickingTogglesState (true);
    button.addListener (&listener);
    page.addAndMakeVisible (button);
}

void setUpHoldSelector (juce::Component& page, juce::Slider& selector, SliderHoldLook& look,
                        juce::Rectangle<int> bounds, juce::Slider::Listener& listener)
{
    selector.setSliderStyle (juce::Slider::LinearHorizontal);
    selector.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    look.attachTo (selector);
    selector.setBounds (bounds);
    // Three positions: 0, 1 and 2.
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
    // A relative or empty path gives an empty File, never a null pointer.
    return std::make_unique<juce::File> (juce::File::isAbsolutePath (manualPath) ? juce::File (manualPath) : juce::File());
}

void openManual (const juce::File& manual)
{
    UserManual::open (manual);
}
} // namespace qiv
