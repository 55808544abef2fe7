#pragma once

#include "FilmStripLooks.h"
#include "SingleNeedlePages.h"
#include "VuNeedleMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ondrel
{
// The family's VU needle meter with Tessil's geometry, fed the raw "Hold" value instead of the
// hold mode: the hold needle shows from 0.25 on (the value where the mode turns to Infinity).
class COldVuMeter2 : public vu::COldVuMeter2
{
public:
    COldVuMeter2();

    void setValues (float needle, float hold, float holdParameter, float led);

    // Whether a "Hold" value shows the hold needle: round (2 v) ≥ 1, 2 v in single precision;
    // NaN hides it.
    static bool showsHold (float holdParameter) noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE (COldVuMeter2)
};

// The two faces of Qiv Ondrel's window. The pages hold no meter logic: they raise flags that say
// what the user did and broadcast a change message; the editor does the rest, including choosing
// the backlit face row.

// Front: the needle meter over its backlit face, the hold selector, the help button, and a hot
// zone at the bottom left that turns the panel over.
class FrontPanel : public qiv::SingleNeedleFrontPage
{
public:
    FrontPanel();

    // Records the face row the editor chose; nothing else (the editor draws it and repaints).
    void setBacklightLevel (int level) { backlightLevel = level; }

    // Makes `background` the front picture with face row `backlightLevel` in its window: a new
    // picture of the page's own, so the framework's cached front picture stays as loaded.
    void drawFaceRow();

    std::unique_ptr<COldVuMeter2> meter;
    juce::Image frontImage; // the front picture as loaded, without a face row
    juce::Image faceStrip;  // the family's face, one row per backlight level
    int backlightLevel = 2;

private:
    JUCE_DECLARE_NON_COPYABLE (FrontPanel)
};

// Back: the version; a click anywhere turns the panel back.
class BackPanel : public qiv::SingleNeedleBackPage
{
public:
    BackPanel();

private:
    JUCE_DECLARE_NON_COPYABLE (BackPanel)
};
} // namespace ondrel
