// What every product's window does alike: a click selects the hold selector key drawn under it,
// a hold needle turned off is wiped, Infinity survives a click before any audio, only a control
// the user moved reaches the host, and a turned page takes the keyboard focus. One table of the
// four products; the stereo windows' LR/MS switch and state element besides.

#include "BroltEditor.h"
#include "GaskelEditor.h"
#include "OndrelEditor.h"
#include "TessilEditor.h"

#include "DesktopWindow.h"
#include "HostTestSupport.h"
#include "LookTestSupport.h"
#include "SettingsStore.h"
#include "WindowTestSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

namespace
{
using qivtest::clickAt;
using qivtest::HostListener;
using qivtest::pump;
using qivtest::renderComponent;

// How a test reaches the parts of one product's window and processor: the stereo products name
// their channels' fields alike, and so do the single-needle ones.
// Where the keyboard focus goes when the back page is turned to: to the page itself, to its first
// control, or nowhere (a back page with no control).
enum class BackFocus
{
    page,
    control,
    none
};

template <typename P, typename E, BackFocus focus>
struct StereoTraits
{
    using Processor = P;
    using Editor = E;
    static constexpr int inputs = 2;
    static constexpr BackFocus backFocus = focus;
    static std::vector<qiv::NeedleMeter*> meters (Editor& e) { return { e.frontPanel->meterL.get(), e.frontPanel->meterR.get() }; }
    static std::vector<double> maxima (Processor& p) { return { p.holdMaxL, p.holdMaxR }; }
    static void setMaxima (Processor& p, double m) { p.holdMaxL = p.holdMaxR = m; }
    static std::vector<double> holds (Processor& p) { return { p.holdL, p.holdR }; }
    static std::vector<float> shownHolds (Processor& p) { return { p.displayHoldL, p.displayHoldR }; }
    static juce::Point<float> turnOverClick() { return { 270.0f, 150.0f }; } // the front page's bottom centre
};

template <typename P, typename E, int numInputs, BackFocus focus>
struct SingleNeedleTraits
{
    using Processor = P;
    using Editor = E;
    static constexpr int inputs = numInputs;
    static constexpr BackFocus backFocus = focus;
    static std::vector<qiv::NeedleMeter*> meters (Editor& e) { return { e.frontPanel->meter.get() }; }
    static std::vector<double> maxima (Processor& p) { return { p.holdMax }; }
    static void setMaxima (Processor& p, double m) { p.holdMax = m; }
    static std::vector<double> holds (Processor& p) { return { p.hold }; }
    static std::vector<float> shownHolds (Processor& p) { return { p.displayHold }; }
    static juce::Point<float> turnOverClick() { return { 60.0f, 150.0f }; } // the front page's bottom left
};

// Only Qiv Brolt's and Qiv Gaskel's back pages want the keyboard focus for themselves; Qiv Ondrel's
// has no control.
using BroltTraits = StereoTraits<brolt::QivBroltAudioProcessor, brolt::QivBroltAudioProcessorEditor, BackFocus::page>;
using TessilTraits = StereoTraits<tessil::QivTessilAudioProcessor, tessil::QivTessilAudioProcessorEditor, BackFocus::control>;
using GaskelTraits =
    SingleNeedleTraits<gaskel::QivGaskelAudioProcessor, gaskel::QivGaskelAudioProcessorEditor, 1, BackFocus::page>;
using OndrelTraits =
    SingleNeedleTraits<ondrel::QivOndrelAudioProcessor, ondrel::QivOndrelAudioProcessorEditor, 2, BackFocus::none>;

template <typename Traits>
class WindowBehaviour : public qivtest::WindowTest<typename Traits::Processor, typename Traits::Editor>
{
protected:
    using Processor = typename Traits::Processor;
    static constexpr int holdIndex = Processor::holdIndex;

    void SetUp() override
    {
        qivtest::clearSettings();
        this->fedChannels = Traits::inputs;
        this->start (Traits::inputs);
    }

    void tick() { this->editor->timerCallback(); }
    auto& p() { return *this->processor; }
    std::vector<qiv::NeedleMeter*> meters() { return Traits::meters (*this->editor); }
};

using Products = ::testing::Types<BroltTraits, TessilTraits, GaskelTraits, OndrelTraits>;
TYPED_TEST_SUITE (WindowBehaviour, Products);

// The brightness of each pixel column of an image.
std::vector<int> columnBrightness (const juce::Image& image)
{
    std::vector<int> sums ((size_t) image.getWidth(), 0);
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
        {
            const auto c = image.getPixelAt (x, y);
            sums[(size_t) x] += (c.getRed() + c.getGreen() + c.getBlue()) * c.getAlpha() / 255;
        }
    return sums;
}

// Which key is drawn lit in each column of a control, found from its pictures alone: column x
// belongs to key k when the picture with k selected is clearly brighter there than every other
// picture (a lit key is a raised, lit face; an unlit one shows the dark well). -1: no key.
std::vector<int> drawnKeys (const std::vector<juce::Image>& pictureOfKey)
{
    std::vector<std::vector<int>> brightness;
    for (auto& picture : pictureOfKey)
        brightness.push_back (columnBrightness (picture));

    std::vector<int> keys (brightness[0].size(), -1);
    for (size_t x = 0; x < keys.size(); ++x)
        for (size_t k = 0; k < brightness.size(); ++k)
        {
            bool brightest = true;
            for (size_t other = 0; other < brightness.size(); ++other)
                if (other != k && brightness[k][x] <= brightness[other][x] + 300)
                    brightest = false;
            if (brightest)
                keys[x] = (int) k;
        }
    return keys;
}

// For a column between keys (or beside the row): the key whose nearest drawn column is nearer
// than any other's, or -1 on a tie.
int nearestKey (const std::vector<int>& keys, int x)
{
    int best = -1, bestDistance = 1 << 20;
    bool tie = false;
    for (int c = 0; c < (int) keys.size(); ++c)
    {
        if (keys[(size_t) c] < 0)
            continue;
        const int d = std::abs (c - x);
        if (d < bestDistance)
        {
            bestDistance = d;
            best = keys[(size_t) c];
            tie = false;
        }
        else if (d == bestDistance && keys[(size_t) c] != best)
            tie = true;
    }
    return tie ? -1 : best;
}

// A full click (press and release) at x on the control's middle row.
void clickColumn (juce::Component& c, int x)
{
    const juce::Point<float> at ((float) x, (float) c.getHeight() / 2.0f);
    c.mouseDown (clickAt (c, at));
    c.mouseUp (clickAt (c, at));
}

// Clicks every column of a control of `count` keys, from every key: a column drawn as part of a
// key selects that key, one between keys the nearer key. showKey (k) selects key k without
// notification, shownKey () says which key is selected. Returns the key drawn in each column
// (-1: none).
template <typename ShowKey, typename ShownKey>
std::vector<int> expectEveryClickSelectsTheKeyDrawnUnderIt (juce::Component& control, int count, ShowKey showKey,
                                                            ShownKey shownKey)
{
    std::vector<juce::Image> pictures;
    for (int k = 0; k < count; ++k)
    {
        showKey (k);
        pictures.push_back (renderComponent (control));
    }
    const auto keys = drawnKeys (pictures);
    for (int k = 0; k < count; ++k)
    {
        EXPECT_GT (std::count (keys.begin(), keys.end(), k), 10) << "key " << k << " is drawn";
        if (std::count (keys.begin(), keys.end(), k) <= 10)
            return keys;
    }

    for (int x = 0; x < control.getWidth(); ++x)
    {
        const int expected = keys[(size_t) x] >= 0 ? keys[(size_t) x] : nearestKey (keys, x);
        if (expected < 0)
            continue;
        for (int from = 0; from < count; ++from)
        {
            showKey (from);
            clickColumn (control, x);
            EXPECT_EQ (shownKey(), expected) << "click at x " << x << " from key " << from;
        }
    }
    return keys;
}

// The middle column of the columns drawn as key k.
int middleColumnOf (const std::vector<int>& keys, int k)
{
    const auto first = std::find (keys.begin(), keys.end(), k);
    const auto last = std::find (keys.rbegin(), keys.rend(), k);
    return (int) ((first - keys.begin()) + (keys.rend() - last - 1)) / 2;
}
} // namespace

TYPED_TEST (WindowBehaviour, AClickSelectsTheHoldSelectorKeyDrawnUnderIt)
{
    auto& selector = *this->front().holdSelector;
    const auto keys = expectEveryClickSelectsTheKeyDrawnUnderIt (
        selector, 3, [&] (int k) { selector.setValue (k, juce::dontSendNotification); },
        [&] {
            EXPECT_EQ (selector.getValue(), std::round (selector.getValue())) << "a click leaves a whole step";
            return (int) selector.getValue();
        });
    pump();

    // What the host hears: a click on a key, from another mode, sets "Hold" to Off 0, Infinity 0.5
    // or On 1, once; a double click anywhere on the selector returns it to Off.
    const auto hostHears = [this] (float from, auto userAction)
    {
        this->p().setParameter (this->holdIndex, from);
        this->tick(); // the selector follows the host
        HostListener host;
        this->p().addListener (&host);
        userAction();
        pump();
        this->p().removeListener (&host);
        return host.changes;
    };
    const float hostValueOfKey[] = { 0.0f, 0.5f, 1.0f };
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE (k);
        const auto heard = hostHears (k == 2 ? 0.0f : 1.0f, [&] { clickColumn (selector, middleColumnOf (keys, k)); });
        ASSERT_EQ (heard.size(), 1);
        EXPECT_EQ (heard[0], std::make_pair ((int) this->holdIndex, hostValueOfKey[k]));
    }
    for (float from : { 1.0f, 0.5f })
    {
        SCOPED_TRACE (from);
        const auto heard = hostHears (from, [&]
        {
            const juce::Point<float> at ((float) middleColumnOf (keys, 2), (float) selector.getHeight() / 2.0f);
            selector.mouseDoubleClick (clickAt (selector, at));
        });
        ASSERT_EQ (heard.size(), 1);
        EXPECT_EQ (heard[0], std::make_pair ((int) this->holdIndex, 0.0f));
        EXPECT_EQ (selector.getValue(), 0.0);
    }
}

TYPED_TEST (WindowBehaviour, AnInfinityClickBeforeAnyAudioKeepsFiniteMaximaThatRiseWithAudio)
{
    // A project saved in Infinity, opened, and a meter clicked before playback starts.
    typename TypeParam::Processor saved;
    saved.setParameter (this->holdIndex, 0.5f);
    juce::MemoryBlock state;
    saved.getStateInformation (state);

    this->editor.reset();
    this->processor = std::make_unique<typename TypeParam::Processor>();
    this->processor->setPlayConfigDetails (TypeParam::inputs, 2, 48000.0, 480);
    this->processor->prepareToPlay (48000.0, 480);
    this->processor->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_EQ (this->p().holdMode.load(), 1.0f);
    this->open();

    this->tick();
    this->meters()[0]->mouseDown (clickAt (*this->meters()[0], { 100.0f, 40.0f }));
    this->tick();
    this->tick();
    for (double m : TypeParam::maxima (this->p()))
        EXPECT_TRUE (std::isfinite (m)) << m;

    this->feed (0.5f, 10);
    this->tick();
    for (double m : TypeParam::maxima (this->p()))
        EXPECT_GT (m, 0.1);
}

// What the user sees of an Infinity maximum that is not a finite number: the hold needle shows a
// finite maximum on the scale, restarted from the hold shown now and kept again.
TYPED_TEST (WindowBehaviour, AMaximumThatIsNotANumberIsDroppedOnEveryChannel)
{
    this->p().setParameter (this->holdIndex, 0.5f);
    this->feed (0.25f, 10);
    // Every channel's maximum finite, above the scale's rest, and shown by the hold needle.
    const auto expectShownOnTheScale = [this] (const char* when)
    {
        const auto maxima = TypeParam::maxima (this->p());
        const auto shown = TypeParam::shownHolds (this->p());
        for (size_t i = 0; i < maxima.size(); ++i)
        {
            EXPECT_TRUE (std::isfinite (maxima[i])) << when << ", channel " << i << ": " << maxima[i];
            EXPECT_GT (maxima[i], 0.05) << when << ", channel " << i;
            EXPECT_EQ (shown[i], (float) maxima[i]) << when << ", channel " << i;
        }
        return maxima;
    };
    for (double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity() })
    {
        SCOPED_TRACE (bad);
        TypeParam::setMaxima (this->p(), bad);
        this->tick();
        expectShownOnTheScale ("restarted"); // from the hold shown now
        this->feed (0.5f, 10);
        this->tick();
        const auto risen = expectShownOnTheScale ("risen");
        this->feed (0.0f, 10);
        this->tick();
        const auto after = expectShownOnTheScale ("after the audio");
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_GE (after[i], risen[i]); // and kept again: it never falls
    }
}

TYPED_TEST (WindowBehaviour, AHoldNeedleTurnedOffIsRepaintedAway)
{
    for (bool fromHost : { true, false })
    {
        SCOPED_TRACE (fromHost ? "from the host" : "from the selector");
        // In Infinity the hold needle stays up on the scale while the needle comes to rest, so
        // the bands the needle itself crosses lie far from the hold needle.
        this->p().setParameter (this->holdIndex, 0.5f);
        this->feed (0.5f, 10);
        this->tick();
        this->feed (0.0f, 800);
        this->tick();
        this->tick();

        std::vector<qivtest::RepaintRecorder*> recorders;
        for (auto* m : this->meters())
        {
            ASSERT_TRUE (m->holdShown);
            recorders.push_back (new qivtest::RepaintRecorder());
            m->setCachedComponentImage (recorders.back());
            recorders.back()->areas.clear(); // installing it repaints
        }
        const auto wholeMeterRepainted = [&] (size_t i)
        {
            for (auto a : recorders[i]->areas)
                if (a == juce::Rectangle<int> (-1, -1, -1, -1) || a.contains (this->meters()[i]->getLocalBounds()))
                    return true;
            return false;
        };

        if (fromHost)
        {
            this->p().setParameter (this->holdIndex, 0.0f);
        }
        else
        {
            this->front().holdSelector->setValue (0.0, juce::sendNotificationSync);
            pump();
        }
        this->tick();
        for (size_t i = 0; i < recorders.size(); ++i)
        {
            EXPECT_FALSE (this->meters()[i]->holdShown);
            EXPECT_TRUE (wholeMeterRepainted (i)) << "meter " << i;
        }

        // Later ticks repaint only the bands again.
        for (auto* r : recorders)
            r->areas.clear();
        this->tick();
        for (size_t i = 0; i < recorders.size(); ++i)
            EXPECT_FALSE (wholeMeterRepainted (i)) << "meter " << i;

        for (auto* m : this->meters())
            m->setCachedComponentImage (nullptr);
    }
}

TYPED_TEST (WindowBehaviour, AHelpClickKeepsTheHeldPeakAndTellsTheHostNothing)
{
    for (float hold : { 1.0f, 0.5f })
    {
        SCOPED_TRACE (hold);
        this->p().setParameter (this->holdIndex, hold);
        this->tick();
        pump();
        this->feed (0.5f, 20);
        this->tick();
        this->feed (0.05f, 40);
        this->tick();
        const auto holds = TypeParam::holds (this->p());
        const auto maxima = TypeParam::maxima (this->p());
        ASSERT_GT (holds[0], 0.2);

        HostListener host;
        this->p().addListener (&host);
        this->front().helpButton->triggerClick();
        pump();
        this->p().removeListener (&host);

        EXPECT_TRUE (host.changes.isEmpty());
        EXPECT_EQ (TypeParam::holds (this->p()), holds);
        EXPECT_EQ (TypeParam::maxima (this->p()), maxima);
        EXPECT_EQ (this->p().getParameter (this->holdIndex), hold);
    }

    // A real change of the selector still reaches the host, once.
    HostListener host;
    this->p().addListener (&host);
    this->front().holdSelector->setValue (2.0, juce::sendNotificationSync);
    pump();
    this->p().removeListener (&host);
    ASSERT_EQ (host.changes.size(), 1);
    EXPECT_EQ (host.changes[0], std::make_pair ((int) this->holdIndex, 1.0f));
}

// Where the keyboard focus really is after each turn of the panel: on the page turned to (the
// page itself where it wants the focus, else its first control that does, else nowhere), and
// never on the page turned away. Focus needs the window on a desktop, and that needs a display: without one
// the test is skipped; ctest runs it again under Xvfb (see tests/CMakeLists.txt).
TYPED_TEST (WindowBehaviour, TurningAPageOverTakesTheKeyboardFocus)
{
    if (! qivtest::displayReachable())
        GTEST_SKIP() << "no display: the keyboard focus needs the window on a desktop";

    auto& front = this->front();
    auto& back = this->back();
    auto& window = *this->editor;
    qivtest::showOnDesktop (window);
    ASSERT_NE (window.getPeer(), nullptr);
    const auto focused = [] { return juce::Component::getCurrentlyFocusedComponent(); };

    for (int turn = 0; turn < 2; ++turn)
    {
        SCOPED_TRACE (turn);
        front.mouseDown (clickAt (front, TypeParam::turnOverClick()));
        pump();
        ASSERT_TRUE (back.isVisible());
        EXPECT_FALSE (front.hasKeyboardFocus (true)); // a hidden page never keeps it
        switch (TypeParam::backFocus)
        {
            case BackFocus::page: EXPECT_EQ (focused(), &back); break;
            case BackFocus::control:
                EXPECT_TRUE (back.hasKeyboardFocus (true));
                EXPECT_NE (focused(), &back);
                break;
            case BackFocus::none: EXPECT_EQ (focused(), nullptr); break;
        }

        back.mouseDown (clickAt (back, { 10.0f, 10.0f }));
        pump();
        ASSERT_TRUE (front.isVisible());
        ASSERT_NE (focused(), nullptr);
        EXPECT_TRUE (front.hasKeyboardFocus (true)) << focused()->getName();
        EXPECT_NE (focused(), &front); // the front page wants no focus itself: one of its controls has it
        EXPECT_FALSE (back.hasKeyboardFocus (true));
    }
    window.removeFromDesktop();
}

//==============================================================================
// The stereo windows: the LR/MS switch's keys, its reading of a host's 0.5, and the state element.
template <typename Traits>
class StereoWindowBehaviour : public WindowBehaviour<Traits>
{
protected:
    static constexpr int lrmsIndex = Traits::Processor::lrmsIndex;
};

// The over settings' types in each family.
template <typename Traits>
struct OverTypes;
template <>
struct OverTypes<BroltTraits>
{
    static constexpr int reference = peak::overReferenceType, count = peak::overCountType;
};
template <>
struct OverTypes<TessilTraits>
{
    static constexpr int reference = vu::overReferenceType, count = vu::overCountType;
};

using StereoProducts = ::testing::Types<BroltTraits, TessilTraits>;
TYPED_TEST_SUITE (StereoWindowBehaviour, StereoProducts);

TYPED_TEST (StereoWindowBehaviour, AClickSelectsTheLrMsKeyDrawnUnderIt)
{
    auto& button = *this->front().lrmsButton;
    expectEveryClickSelectsTheKeyDrawnUnderIt (
        button, 2, [&] (int k) { button.setToggleState (k == 1, juce::dontSendNotification); },
        [&] { return button.getToggleState() ? 1 : 0; });
    pump();
    EXPECT_EQ (this->p().getParameterText (this->lrmsIndex), button.getToggleState() ? " MS " : " LR ");

    // The keyboard (or a host's accessibility client) still turns it over.
    const bool before = button.getToggleState();
    button.triggerClick();
    pump();
    EXPECT_NE (button.getToggleState(), before);
}

TYPED_TEST (StereoWindowBehaviour, TheSwitchAndTheTextShowWhatIsMetered)
{
    this->fedChannels = 1; // a left-only signal: its side is as loud as its mid
    for (float value : { 0.0f, 0.49f, 0.5f, 0.5001f, 0.75f, 1.0f })
    {
        SCOPED_TRACE (value);
        this->p().setParameter (this->lrmsIndex, value);
        this->p().releaseResources();
        this->p().prepareToPlay (48000.0, 480);
        this->feed (0.5f, 20);
        this->tick();
        const bool metersMidSide = this->p().levelR > 0.01;
        EXPECT_EQ (this->front().lrmsButton->getToggleState(), metersMidSide);
        EXPECT_EQ (this->p().getParameterText (this->lrmsIndex), metersMidSide ? " MS " : " LR ");
        EXPECT_EQ (metersMidSide, value > 0.5f);
    }
}

// The over knobs show the step that is metered, also for hand-written values next to a half step
// (3 v or 9 v just below n + 0.5 in double, where single precision would round up to n + 0.5).
TYPED_TEST (StereoWindowBehaviour, TheOverKnobsShowTheStepThatIsMetered)
{
    struct Case
    {
        float stored;
        double referenceStep, countStep;
    };
    const Case cases[] = {
        { 0.0f, 0, 0 },         { 0.333f, 1, 3 },       { 0.5f, 2, 5 },
        { 0.833333313f, 2, 7 }, { 0.611111104f, 2, 5 }, { 1.0f, 3, 9 },
    };
    auto& s = this->p().meterSettings;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        this->p().setMeterSetting (OverTypes<TypeParam>::reference, c.stored);
        this->p().setMeterSetting (OverTypes<TypeParam>::count, c.stored);
        this->tick();
        EXPECT_EQ (this->back().overReferenceKnob->getValue(), c.referenceStep);
        EXPECT_EQ (this->back().overCountKnob->getValue(), c.countStep);
        EXPECT_EQ (s.overReference.load(), c.referenceStep / 3.0);   // what the meter uses
        EXPECT_EQ (s.overCountLimit.load(), c.countStep + 1.0);
    }
}

TYPED_TEST (StereoWindowBehaviour, TheStateElementListsHoldBeforeLrMs)
{
    this->p().setParameter (this->holdIndex, 1.0f);
    this->p().setParameter (this->lrmsIndex, 1.0f);
    juce::MemoryBlock state;
    this->p().getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getNumAttributes(), 2);
    EXPECT_EQ (xml->getAttributeName (0), "hold");
    EXPECT_EQ (xml->getAttributeName (1), "LRMS");
}

// Qiv Tessil's back page has two switches of the same kind: the meter type and the M attenuation.
TEST (TessilBackPage, AClickSelectsTheSwitchKeyDrawnUnderIt)
{
    qivtest::clearSettings();
    tessil::BackPanel back;
    auto& type = *back.meterTypeButton;
    expectEveryClickSelectsTheKeyDrawnUnderIt (
        type, 2, [&] (int k) { type.setToggleState (k == 1, juce::dontSendNotification); },
        [&] { return type.getToggleState() ? 1 : 0; });
    auto& midAtten = *back.midAttenSelector;
    expectEveryClickSelectsTheKeyDrawnUnderIt (
        midAtten, 3, [&] (int k) { midAtten.setValue (k, juce::dontSendNotification); },
        [&] { return (int) midAtten.getValue(); });
}

// The Standalone application shows the framework's notice of a muted input across the top of a
// window as wide as ours: the narrow windows grow there, with the pages in the middle, and stay
// as they are in hosts.
TYPED_TEST (WindowBehaviour, TheStandaloneWindowIsWideEnoughForTheFrameworksNotice)
{
    const int pageWidth = this->front().getWidth();
    EXPECT_EQ (this->editor->getWidth(), pageWidth); // in a host

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    typename TypeParam::Processor standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (standalone.wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    auto window = this->openEditor (standalone);
    pump();

    const int width = std::max (pageWidth, 400);
    EXPECT_EQ (window->getWidth(), width);
    EXPECT_EQ (window->getHeight(), 167);
    for (juce::Component* page : { (juce::Component*) window->frontPanel.get(), (juce::Component*) window->backPanel.get() })
        EXPECT_EQ (page->getBounds(), juce::Rectangle<int> ((width - pageWidth) / 2, 0, pageWidth, 167));
}

//==============================================================================
// The single-needle windows, which follow the settings their sibling saves: their pages and hit
// targets, the hold selector and its host parameter, the display tick, the page flips, the
// polling role of one window per process, and a second process saving through the real store.
namespace
{
// What a follower's tests need to know of its product and its sibling.
template <typename Traits>
struct Follower;

template <>
struct Follower<GaskelTraits>
{
    static const char* keyPath() { return peak::keyPath; }
    static constexpr const char* holdName = "broltHold";
    static constexpr int holdType = peak::holdTimeType;
    static double holdMs() { return gaskel::settings().holdTimeMs.load(); }
    static juce::Rectangle<int> meterBounds() { return { 12, 16, 250, 115 }; }
    static std::vector<juce::Component*> children (gaskel::FrontPanel& f)
    {
        return { f.meter.get(), f.holdSelector.get(), f.helpButton.get() };
    }
    static constexpr float overLevel = 1.0f;       // over the +8 dB over level
    static constexpr float overNeedleAbove = 1.0f; // where that needle stands at least

    // Brolt in another process saves one value through the real store, at once.
    static void siblingSaves (int type, const char* value)
    {
        const auto go = qivtest::privateConfigHome().getChildFile ("go-" + juce::String (type));
        go.create();
        const juce::StringArray command { QIV_STORE_CONTENTION_HELPER, "meter", juce::String (type), value, go.getFullPathName() };
        qivtest::runToSuccess (command);
    }
};

template <>
struct Follower<OndrelTraits>
{
    static const char* keyPath() { return vu::keyPath; }
    static constexpr const char* holdName = "vuHold";
    static constexpr int holdType = vu::holdTimeType;
    static double holdMs() { return ondrel::settings().holdTimeMs.load(); }
    static juce::Rectangle<int> meterBounds() { return { 12, 16, 250, 116 }; }
    static std::vector<juce::Component*> children (ondrel::FrontPanel& f)
    {
        return { f.meter.get(), f.helpButton.get(), f.holdSelector.get() };
    }
    static constexpr float overLevel = 1.2f; // over full scale
    static constexpr float overNeedleAbove = 0.2f;

    // Tessil in another process saves one value through its settings code and the real store.
    static void siblingSaves (int type, const char* value)
    {
        qivtest::runToSuccess ({ QIV_TESSIL_SETTINGS_HELPER, juce::String (type), value });
    }
};

template <typename Traits>
class FollowerWindowBehaviour : public WindowBehaviour<Traits>
{
protected:
    using F = Follower<Traits>;
    using Editor = typename Traits::Editor;

    static void store (const char* valueName, const juce::String& text)
    {
        qivtest::storeValue (F::keyPath(), valueName, text);
    }
    static double holdMs() { return F::holdMs(); }

    // After a first window took the polling role: the owner closes, the other window takes the
    // role at its next tick and counts from the next, and a window opened then finds the role taken.
    void thePollingRolePassesOnWhenTheOwnerCloses (Editor& second)
    {
        this->editor.reset();
        store (F::holdName, "1");
        second.timerCallback();
        EXPECT_TRUE (second.poller.ownsPoller);
        for (int tick = 1; tick <= 1500; ++tick)
            second.timerCallback();
        EXPECT_EQ (holdMs(), 100.0);
        second.timerCallback();
        EXPECT_DOUBLE_EQ (holdMs(), 10000.0);

        auto third = this->openEditor (*this->processor);
        EXPECT_FALSE (third->poller.ownsPoller);
    }
};

using Followers = ::testing::Types<GaskelTraits, OndrelTraits>;
TYPED_TEST_SUITE (FollowerWindowBehaviour, Followers);
} // namespace

TYPED_TEST (FollowerWindowBehaviour, WindowAndPageLayout)
{
    auto& front = this->front();
    auto& back = this->back();
    EXPECT_EQ (this->editor->getBounds(), juce::Rectangle<int> (0, 0, 274, 167));
    EXPECT_EQ (front.getBounds(), juce::Rectangle<int> (0, 0, 274, 167));
    EXPECT_EQ (back.getBounds(), juce::Rectangle<int> (0, 0, 274, 167));
    EXPECT_TRUE (front.isVisible());
    EXPECT_FALSE (back.isVisible());
    EXPECT_TRUE (front.isOpaque() && back.isOpaque());

    EXPECT_EQ (front.meter->getBounds(), TestFixture::F::meterBounds());
    EXPECT_EQ (front.holdSelector->getBounds(), juce::Rectangle<int> (167, 142, 87, 24));
    EXPECT_EQ (front.holdSelector->getMaximum(), 2.0);
    EXPECT_EQ (front.helpButton->getBounds(), juce::Rectangle<int> (262, 0, 16, 14));

    // The help button is clipped at the page's edge; its 11 x 11 icon stays inside the page.
    EXPECT_EQ (front.getLocalBounds().getIntersection (front.helpButton->getBounds()).getWidth(), 12);
    EXPECT_EQ (front.getComponentAt (272, 5), front.helpButton.get());

    std::vector<juce::Component*> children;
    for (auto* c : front.getChildren())
        children.push_back (c);
    EXPECT_EQ (children, TestFixture::F::children (front));
}

// The front page's turn-over zone (y from 142, x 5..123), a click on the meter raising its
// requests without a flip, and any click on the back page, with any button, flipping back.
TYPED_TEST (FollowerWindowBehaviour, FlipZoneAndClickTargets)
{
    using FrontPanel = std::remove_reference_t<decltype (this->front())>;
    auto& front = this->front();
    auto& back = this->back();
    const std::pair<juce::Point<int>, bool> clicks[] = {
        { { 5, 142 }, true },  { { 123, 166 }, true },  { { 60, 150 }, true },
        { { 4, 150 }, false }, { { 124, 150 }, false }, { { 60, 141 }, false },
    };
    for (auto& [point, flips] : clicks)
    {
        EXPECT_EQ (FrontPanel::isInFlipZone (point), flips) << point.toString();
        EXPECT_EQ (front.getComponentAt (point), &front) << point.toString(); // the page itself gets it
        front.flipRequest = false;
        front.mouseDown (clickAt (front, point.toFloat()));
        EXPECT_EQ (front.flipRequest, flips) << point.toString();
    }
    front.flipRequest = false;
    pump();

    ASSERT_EQ (front.getComponentAt (100, 60), front.meter.get());
    front.meter->mouseDown (clickAt (*front.meter, { 80.0f, 40.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (front.meter->holdResetRequest && front.meter->overClearRequest);
    EXPECT_FALSE (front.flipRequest);

    back.mouseDown (clickAt (back, { 200.0f, 20.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (back.flipRequest);
}

TYPED_TEST (FollowerWindowBehaviour, OpeningWithHoldBetweenModesShowsInfinityAndLeavesTheHostsValue)
{
    this->editor.reset();
    HostListener host;
    this->p().addListener (&host);
    this->p().setParameter (0, 0.3f);
    this->open();
    EXPECT_EQ (this->front().holdSelector->getValue(), 1.0);
    pump();
    // The selector shows the mode the value selects; opening the window is no change of it.
    EXPECT_EQ (this->p().getParameter (0), 0.3f);
    EXPECT_TRUE (host.changes.isEmpty());
    this->p().removeListener (&host);
}

// (The double click that returns the selector to Off: AClickSelectsTheHoldSelectorKeyDrawnUnderIt;
// a help click with the selector at On keeping the held peak: AHelpClickKeepsTheHeldPeakAndTellsTheHostNothing.)
TYPED_TEST (FollowerWindowBehaviour, SelectorFollowsTheParameterExceptWhileTheUserIsChangingIt)
{
    auto& front = this->front();
    this->p().setParameter (0, 1.0f);
    this->tick();
    EXPECT_EQ (front.holdSelector->getValue(), 2.0);

    // The user drags to Off: until the change callback has run, the tick leaves the selector alone.
    front.holdSelector->setValue (0.0, juce::sendNotificationSync); // the page flags userChanging and broadcasts
    EXPECT_TRUE (front.userChanging);
    this->p().setParameter (0, 0.5f);
    this->tick();
    EXPECT_EQ (front.holdSelector->getValue(), 0.0);

    pump(); // the change callback: the selector's Off becomes the parameter, the flag clears
    EXPECT_FALSE (front.userChanging);
    EXPECT_EQ (this->p().getParameter (0), 0.0f);
    EXPECT_FALSE (front.flipRequest || this->back().isVisible()); // moving the selector never flips

    this->p().setParameter (0, 1.0f);
    this->tick();
    EXPECT_EQ (front.holdSelector->getValue(), 2.0);
}

TYPED_TEST (FollowerWindowBehaviour, TickShowsNeedleHoldAndOverLed)
{
    auto& p = this->p();
    auto& meter = *this->front().meter;
    p.setParameter (0, 1.0f); // On
    this->feed (TestFixture::F::overLevel, 3); // long enough to reach the over count of 3
    this->tick();
    EXPECT_EQ (meter.ledState, 1);
    EXPECT_EQ (p.overCount, 0.0); // consumed
    EXPECT_TRUE (meter.holdShown);
    EXPECT_GT (p.displayLevel, TestFixture::F::overNeedleAbove);
    EXPECT_EQ (p.displayLevel, (float) p.level); // a rising needle jumps

    this->feed (TestFixture::F::overLevel, 1); // a continuous over lights it again
    this->tick();
    EXPECT_EQ (meter.ledState, 1);

    this->feed (0.0f, 1);
    this->tick();
    EXPECT_EQ (meter.ledState, 0); // latched
    EXPECT_TRUE (this->editor->overLatch);
    meter.overClearRequest = true;
    this->tick();
    EXPECT_EQ (meter.ledState, -1); // at once on the click
    EXPECT_TRUE (this->editor->overLatch);
    this->tick();
    EXPECT_FALSE (this->editor->overLatch); // the latch drops on the following tick

    // Off hides the hold needle.
    p.setParameter (0, 0.0f);
    this->tick();
    EXPECT_FALSE (meter.holdShown);
}

TYPED_TEST (FollowerWindowBehaviour, TickSkipsTheMeterWhileTheAudioThreadHoldsTheLockButSyncsAndPolls)
{
    auto& p = this->p();
    this->feed (0.5f, 10);
    p.setParameter (0, 1.0f);
    this->editor->poller.pollTicks = 1500; // the next tick reloads
    this->store (TestFixture::F::holdName, "0");

    qivtest::AudioThreadHoldingTheLock audio (p);
    p.displayLevel = -123.0f;
    p.overCount = 5.0;
    this->tick(); // returns at once: the reload needs no lock
    EXPECT_EQ (p.displayLevel, -123.0f);
    EXPECT_EQ (p.overCount, 5.0);
    EXPECT_EQ (this->front().holdSelector->getValue(), 2.0);
    EXPECT_EQ (this->holdMs(), 100.0);

    audio.release();
    this->tick();
    EXPECT_NE (p.displayLevel, -123.0f);
}

TYPED_TEST (FollowerWindowBehaviour, FlippingBackFromTheBackPageReloadsTheSettings)
{
    auto& front = this->front();
    auto& back = this->back();
    front.mouseDown (clickAt (front, { 60.0f, 150.0f }));
    pump();
    EXPECT_TRUE (back.isVisible());
    EXPECT_FALSE (front.isVisible());
    EXPECT_FALSE (front.flipRequest);

    this->store (TestFixture::F::holdName, "1"); // the sibling saves while our back page is up
    EXPECT_EQ (this->holdMs(), 1000.0);
    back.mouseDown (clickAt (back, { 10.0f, 10.0f }));
    pump();
    EXPECT_TRUE (front.isVisible());
    EXPECT_FALSE (back.isVisible());
    EXPECT_FALSE (back.flipRequest);
    EXPECT_DOUBLE_EQ (this->holdMs(), 10000.0);
}

TYPED_TEST (FollowerWindowBehaviour, OnlyOneWindowPollsAndTheRolePassesOnWhenItCloses)
{
    typename TypeParam::Processor secondProcessor;
    auto second = this->openEditor (secondProcessor);
    EXPECT_TRUE (this->editor->poller.ownsPoller);
    EXPECT_FALSE (second->poller.ownsPoller);

    // The owner reloads on its 1501st tick and not before; the other window never does.
    this->store (TestFixture::F::holdName, "0");
    for (int tick = 1; tick <= 1500; ++tick)
    {
        this->tick();
        second->timerCallback();
    }
    EXPECT_EQ (this->holdMs(), 1000.0);
    this->tick();
    EXPECT_EQ (this->holdMs(), 100.0);

    this->thePollingRolePassesOnWhenTheOwnerCloses (*second);
}

// The sibling in another process saves through the real store; the follower here follows and
// never writes.
TYPED_TEST (FollowerWindowBehaviour, TheOpenWindowsPollPicksUpWhatTheSiblingSavedAndNothingWritesTheStore)
{
    using FollowerProcessor = typename TypeParam::Processor;
    using Sibling = Follower<TypeParam>;
    this->editor.reset(); // no window of the fixture's: the one opened here takes the polling role
    this->processor.reset();
    const auto keyFile = SettingsStore::fileForKey (Sibling::keyPath());

    // Nothing stored: a follower with its window opened, brought to reload at once, and closed
    // creates no file (a follower only reads the store).
    {
        FollowerProcessor p;
        auto e = this->openEditor (p);
        pump();
        e->poller.pollTicks = 1500;
        e->timerCallback();
    }
    EXPECT_FALSE (keyFile.exists());

    FollowerProcessor p;
    auto e = this->openEditor (p);
    EXPECT_EQ (this->holdMs(), 1000.0);

    Sibling::siblingSaves (Sibling::holdType, "0");
    ASSERT_TRUE (keyFile.existsAsFile());
    for (int tick = 1; tick <= 1500; ++tick)
        e->timerCallback();
    EXPECT_EQ (this->holdMs(), 1000.0); // not before the 1501st tick
    e->timerCallback();
    EXPECT_EQ (this->holdMs(), 100.0);

    // A further follower whose window flips to the back page and back, and the polling window
    // reloading, leave the sibling's settings file as it was.
    juce::MemoryBlock before;
    ASSERT_TRUE (keyFile.loadFileAsData (before));
    const auto modified = keyFile.getLastModificationTime();
    {
        FollowerProcessor another;
        auto window = this->openEditor (another);
        pump();
        window->frontPanel->flipRequest = true;
        window->changeListenerCallback (nullptr);
        window->backPanel->flipRequest = true;
        window->changeListenerCallback (nullptr);
    }
    e->poller.pollTicks = 1500;
    e->timerCallback();
    e.reset();
    juce::MemoryBlock after;
    ASSERT_TRUE (keyFile.loadFileAsData (after));
    EXPECT_EQ (after, before);
    EXPECT_EQ (keyFile.getLastModificationTime(), modified);
}
