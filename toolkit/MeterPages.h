#pragma once

#include "FilmStripLooks.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Parts that the front and back pages of every meter window share. The pages hold no meter
// logic: they build and draw their controls, raise flags that say what the user did and
// broadcast a change message; the editor does the rest and clears the flags.
namespace qiv
{
class PanelPage : public juce::Component, public juce::ChangeBroadcaster
{
public:
    bool flipRequest = false;   // the user asked to turn the panel over
    bool userChanging = false;  // the user is operating a control

protected:
    PanelPage() = default;

    // Flags and tells the editor.
    void requestFlip();
    void userChanged();

    // Paints an image over the whole page at full opacity.
    void drawBackground (juce::Graphics& g, const juce::Image& image);

private:
    JUCE_DECLARE_NON_COPYABLE (PanelPage)
};

// What every back page does alike: a click anywhere but on a control turns the panel back, and
// its printed texts (the version, the value labels) share one colour, font and placing.
class BackPage : public PanelPage
{
public:
    void mouseDown (const juce::MouseEvent&) override;

protected:
    BackPage() = default;

    // Paints the background and readies the graphics for the page's texts.
    void paintBackgroundForTexts (juce::Graphics& g, const juce::Image& image);

    // One printed text, centred at the bottom of its box.
    static void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box);

private:
    JUCE_DECLARE_NON_COPYABLE (BackPage)
};

// The area of a front page whose click turns the panel over: from minY down, and from minX to
// maxX inclusive.
struct FlipZone
{
    int minY, minX, maxX;

    bool contains (juce::Point<int> p) const noexcept { return p.y >= minY && p.x >= minX && p.x <= maxX; }
};

// What every front page does alike: its background, the hold selector and the help button with
// the user manual, a report for every control the user operates, and the hot zone that turns
// the panel over. A product's front page adds its meters and its own switches.
class FrontPage : public PanelPage, public juce::Button::Listener, public juce::Slider::Listener
{
public:
    ~FrontPage() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;

    // Looks first: they must outlive the controls that use them.
    SliderHoldLook holdLook;
    ButtonHelpLook helpLook;

    juce::Image background;
    std::unique_ptr<juce::Slider> holdSelector;
    std::unique_ptr<juce::File> manualFile;
    std::unique_ptr<juce::ToggleButton> helpButton;

protected:
    explicit FrontPage (FlipZone hotZone);

    // Adds the hold selector, or the help button (and finds the manual), at its place; or both,
    // the selector first.
    void addHoldSelector (juce::Rectangle<int> bounds);
    void addHelpButton (juce::Rectangle<int> bounds);
    void addHoldSelectorAndHelp (juce::Rectangle<int> holdBounds, juce::Rectangle<int> helpBounds);

private:
    const FlipZone hotZone;

    JUCE_DECLARE_NON_COPYABLE (FrontPage)
};

// The front page of both stereo windows (540 x 167): besides what every front page has, the LR/MS
// switch with the base images of its two states, and the hot zone at the bottom centre. The
// product adds its two meters first, then the switches (addSwitchesAndHelp), so the controls lie
// over the meters.
class StereoFrontPage : public FrontPage
{
public:
    ~StereoFrontPage() override;

    // The hot zone that flips to the back page, in page coordinates.
    static constexpr FlipZone flipZone { 142, 216, 329 };
    static bool isInFlipZone (juce::Point<int> position) { return flipZone.contains (position); }

    // Looks first: they must outlive the controls that use them.
    ButtonLook1 lrmsLook;

    juce::Image lrBaseImage;
    juce::Image msBaseImage;
    std::unique_ptr<juce::ToggleButton> lrmsButton;

protected:
    StereoFrontPage();

    // Adds the LR/MS switch at the bottom left, the hold selector at the bottom right and the
    // help button in the top right corner.
    void addSwitchesAndHelp();

private:
    JUCE_DECLARE_NON_COPYABLE (StereoFrontPage)
};

// A back page's settings knob drawn from its film strip: a vertical drag turns it from 0 to
// maximum in whole steps, a double click returns it to doubleClickValue.
void setUpKnob (juce::Component& page, juce::Slider& knob, FilmStripLook& look, juce::Rectangle<int> bounds,
                double maximum, double doubleClickValue, juce::Slider::Listener& listener);

// Brings a back page's knob and its value label to a setting whose text is now text, but only
// when that text differs from the label: a knob the user has just set (perhaps to a fine position
// with Shift) keeps its place. The value is set in the fine range and the range then returns to
// whole steps, so the slider itself snaps it to the nearest whole position. True when the knob
// and label changed (the caller repaints the label).
bool followSettingText (juce::Slider& knob, juce::String& label, const juce::String& text, double maximum,
                        double fineInterval, double value);

// A switch of two keys drawn from its film strip (off: the first key lit, on: the second), its
// frame at the control's origin. A click selects the key under it: on the unlit key it turns
// the switch over, on the lit key it leaves it as it is (the listener still hears of the click).
// Anything else that clicks it (the keyboard, accessibility) turns it over.
class TwoKeySwitch : public juce::ToggleButton
{
public:
    explicit TwoKeySwitch (const KeyRow& keyRow) : keys (keyRow) {}

    void mouseUp (const juce::MouseEvent&) override;

private:
    const KeyRow keys;

    JUCE_DECLARE_NON_COPYABLE (TwoKeySwitch)
};

// A switch drawn from its film strip; a click toggles it.
void setUpSwitch (juce::Component& page, juce::ToggleButton& button, FilmStripLook& look,
                  juce::Rectangle<int> bounds, juce::Button::Listener& listener);

// The hold selector (Off, Infinity, On) drawn from its film strip: positions 0 to 2 in whole
// steps, a double click returns it to Off.
void setUpHoldSelector (juce::Component& page, juce::Slider& selector, SliderHoldLook& look,
                        juce::Rectangle<int> bounds, juce::Slider::Listener& listener);

// The help button drawn from its film strip; a click opens the user manual (see openManual).
void setUpHelpButton (juce::Component& page, juce::ToggleButton& button, ButtonHelpLook& look,
                      juce::Rectangle<int> bounds, juce::Button::Listener& listener);

// The user manual named by the shared settings, read whenever a window opens, so a newly
// installed manual is found at the next opening; an empty file when none is stored.
std::unique_ptr<juce::File> manualFileFromStore();

// Opens the manual, if it names an existing file (see UserManual).
void openManual (const juce::File& manual);
} // namespace qiv
