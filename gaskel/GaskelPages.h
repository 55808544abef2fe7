#pragma once

#include "FilmStripLooks.h"
#include "SingleNeedlePages.h"
#include "PeakNeedleMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace gaskel
{
// The two faces of Qiv Gaskel's window. The pages hold no meter logic: they raise flags that say
// what the user did and broadcast a change message; the editor does the rest.

// Front: the needle meter, the hold selector, the help button, and a hot zone at the bottom left
// that turns the panel over.
class FrontPanel : public qiv::SingleNeedleFrontPage
{
public:
    FrontPanel();

    std::unique_ptr<peak::COldVuMeter2> meter;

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
} // namespace gaskel
