#include "Products.h"

#include "BroltEditor.h"
#include "BroltProcessor.h"
#include "GaskelEditor.h"
#include "GaskelProcessor.h"
#include "OndrelEditor.h"
#include "OndrelProcessor.h"
#include "OndrelSettings.h"
#include "PeakMeterSettings.h"
#include "SettingsStore.h"
#include "TessilEditor.h"
#include "TessilProcessor.h"
#include "VuMeterSettings.h"

#include <cmath>
#include <type_traits>

namespace qivrel
{
namespace
{
// A product's real window on the message thread. The window's own timer is stopped so that the
// test decides when a tick runs; messages the pages post are delivered by pumping the message
// loop after each step.
template <typename Processor, typename Editor>
class ProductWindow : public MessageThreadActor
{
public:
    explicit ProductWindow (Processor& p) : processor (p), editor (dynamic_cast<Editor*> (p.createEditor()))
    {
        jassert (editor != nullptr);
        editor->stopTimer();
    }

    ~ProductWindow() override { editor.reset(); }

    void step (juce::Random& random) override
    {
        act (random);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

protected:
    // The tick and the user actions of one step.
    virtual void act (juce::Random& random) = 0;

    // Over to the back page and back again, as two clicks on the pages' flip zones.
    void flipToTheBackAndBack()
    {
        editor->frontPanel->flipRequest = true;
        editor->changeListenerCallback (nullptr);
        editor->backPanel->flipRequest = true;
        editor->changeListenerCallback (nullptr);
    }

    Processor& processor;
    std::unique_ptr<Editor> editor;
};

// Brolt's window: its display tick, clicks on the meters, the control synchronisation and the
// page flips that save the settings, as a user would cause them.
class BroltWindow final : public ProductWindow<brolt::QivBroltAudioProcessor, brolt::QivBroltAudioProcessorEditor>
{
public:
    using ProductWindow::ProductWindow;

private:
    void act (juce::Random& random) override
    {
        editor->timerCallback();

        auto& front = *editor->frontPanel;
        switch (random.nextInt (40))
        {
            case 0: front.meterL->holdResetRequest = front.meterL->overClearRequest = true; break;
            case 1: front.lrmsButton->triggerClick(); break;
            case 2: front.holdSelector->setValue (random.nextInt (3)); break;
            case 3: editor->backPanel->overCountKnob->setValue (random.nextInt (10)); break;
            case 4: editor->backPanel->referenceKnob->setValue (random.nextInt (25)); break;
            case 5: flipToTheBackAndBack(); break; // saves the settings
            default: break;
        }
    }
};

// Tessil's window: its display tick, clicks on the meters, the controls (the knobs post their
// commands, the backlight composes the faces), host automation, and the page flips that save the
// settings.
class TessilWindow final : public ProductWindow<tessil::QivTessilAudioProcessor, tessil::QivTessilAudioProcessorEditor>
{
public:
    using ProductWindow::ProductWindow;

private:
    void act (juce::Random& random) override
    {
        editor->timerCallback();

        auto& front = *editor->frontPanel;
        auto& back = *editor->backPanel;
        switch (random.nextInt (40))
        {
            case 0: front.meterR->holdResetRequest = front.meterR->overClearRequest = true; break;
            case 1: front.lrmsButton->triggerClick(); break;
            case 2: front.holdSelector->setValue (random.nextInt (3)); break;
            case 3: back.backlightKnob->setValue (random.nextInt (5)); break;
            case 4: back.integrationKnob->setValue (random.nextInt (21)); break;
            case 5: back.referenceKnob->setValue (random.nextInt (25)); break;
            case 6: back.meterTypeButton->triggerClick(); break;
            case 7: back.overCountKnob->setValue (random.nextInt (10)); break;
            case 8: processor.setParameter (tessil::QivTessilAudioProcessor::holdIndex, random.nextFloat()); break;
            case 9: flipToTheBackAndBack(); break; // saves the settings
            default: break;
        }
    }
};

// A follower's window (Gaskel's, Ondrel's): its display tick with the poller, brought to its
// periodic reload far more often than every 1501st tick so that the store is read while the audio
// runs; clicks on the meter, the hold selector, and the page flips that reload.
template <typename Processor, typename Editor>
class FollowerWindow final : public ProductWindow<Processor, Editor>
{
public:
    using ProductWindow<Processor, Editor>::ProductWindow;

private:
    void act (juce::Random& random) override
    {
        auto& window = *this->editor;
        if (window.poller.ownsPoller && random.nextInt (8) == 0)
            window.poller.pollTicks = 1500; // the next tick reloads
        window.timerCallback();

        auto& front = *window.frontPanel;
        switch (random.nextInt (30))
        {
            case 0: front.meter->holdResetRequest = front.meter->overClearRequest = true; break;
            case 1: front.holdSelector->setValue (random.nextInt (3)); break;
            case 2: this->flipToTheBackAndBack(); break; // reloads
            default: break;
        }
    }
};

using GaskelWindow = FollowerWindow<gaskel::QivGaskelAudioProcessor, gaskel::QivGaskelAudioProcessorEditor>;
using OndrelWindow = FollowerWindow<ondrel::QivOndrelAudioProcessor, ondrel::QivOndrelAudioProcessorEditor>;

juce::String tessilKeyPath()
{
    return tessil::settings().storePath (vu::referenceType).upToLastOccurrenceOf ("\\", false, false);
}

// Every stored setting of types first..last in 0..1, every derived value finite.
template <typename Settings, size_t numDerived>
void checkStoredAndDerived (juce::StringArray& problems, const Settings& s, int first, int last,
                            const std::pair<const char*, double> (&derived)[numDerived])
{
    for (int type = first; type <= last; ++type)
    {
        const float v = s.getStoredValue (type);
        if (! (v >= 0.0f && v <= 1.0f))
            problems.add ("stored setting " + juce::String (type) + " = " + juce::String (v));
    }
    for (auto& [name, value] : derived)
        if (! std::isfinite (value))
            problems.add (juce::String (name) + " = " + juce::String (value));
}

juce::String checkVuMeterSettings (const vu::Settings& s = tessil::settings())
{
    juce::StringArray problems;
    const std::pair<const char*, double> derived[] = {
        { "refGain", s.refGain.load() },         { "invRefGain", s.invRefGain.load() },
        { "integrationMs", s.integrationMs.load() }, { "holdTimeMs", s.holdTimeMs.load() },
        { "overCountLimit", s.overCountLimit.load() }, { "overReference", s.overReference.load() },
    };
    checkStoredAndDerived (problems, s, vu::firstType, vu::lastType, derived);

    // The needle filters divide by the integration time; the hold law spans 100 ms to 10 s.
    const double integration = s.integrationMs.load(), hold = s.holdTimeMs.load();
    if (! (integration >= 61.8 && integration <= 1980.5))
        problems.add ("integrationMs " + juce::String (integration));
    if (! (hold >= 99.9 && hold <= 10000.1))
        problems.add ("holdTimeMs " + juce::String (hold));
    return problems.joinIntoString ("; ");
}

juce::String broltKeyPath()
{
    return brolt::settings().storePath (peak::referenceType).upToLastOccurrenceOf ("\\", false, false);
}

juce::String checkPeakMeterSettings (const peak::Settings& s, int lastType)
{
    juce::StringArray problems;
    const std::pair<const char*, double> derived[] = {
        { "refGain", s.refGain.load() },           { "invRefGain", s.invRefGain.load() },
        { "integrationMs", s.integrationMs.load() }, { "attackCoef", s.attackCoef.load() },
        { "holdTimeMs", s.holdTimeMs.load() },     { "holdSamples", s.holdSamples.load() },
        { "returnTimeMs", s.returnTimeMs.load() }, { "releaseCoef", s.releaseCoef.load() },
        { "overCountLimit", s.overCountLimit.load() }, { "overReference", s.overReference.load() },
    };
    checkStoredAndDerived (problems, s, peak::firstType, lastType, derived);

    // The ballistics divide nothing by these, but a coefficient outside 0..1 would make the
    // needle overshoot or run away.
    for (auto coef : { s.attackCoef.load(), s.releaseCoef.load() })
        if (! (coef > 0.0 && coef <= 1.0))
            problems.add ("coefficient " + juce::String (coef));

    return problems.joinIntoString ("; ");
}

// Stereo products publish levelL/levelR..., one-needle products level, hold and overCount.
template <typename P, typename = void>
struct HasTwoNeedles : std::false_type
{
};
template <typename P>
struct HasTwoNeedles<P, std::void_t<decltype (&P::levelL)>> : std::true_type
{
};

// What a row takes from the product's classes alone: its processor, its window, and the
// published values of its needles (two channels, or one needle reported as the left channel).
template <typename Processor, typename Window>
Product rowOf (const char* name, std::vector<Layout> layouts, bool levelMaySwingBelowRest)
{
    Product row;
    row.name = name;
    row.layouts = std::move (layouts);
    row.create = [] { return std::make_unique<Processor>(); };
    row.readMeters = [levelMaySwingBelowRest] (juce::AudioProcessor& ap)
    {
        auto& p = static_cast<Processor&> (ap);
        MeterReadout m;
        if constexpr (HasTwoNeedles<Processor>::value)
            m = MeterReadout { p.levelL, p.levelR, p.holdL, p.holdR, p.overCountL, p.overCountR };
        else
        {
            m.levelL = p.level;
            m.holdL = p.hold;
            m.overCountL = p.overCount;
        }
        m.levelMaySwingBelowRest = levelMaySwingBelowRest;
        return m;
    };
    row.makeMessageThreadActor = [] (juce::AudioProcessor& ap) -> std::unique_ptr<MessageThreadActor>
    { return std::make_unique<Window> (static_cast<Processor&> (ap)); };
    return row;
}

// The settings of types first..last that a user changes through the product's processor, and
// how they are saved.
template <typename Processor>
void userChangesSettings (Product& row, int first, int last, void (*save)())
{
    for (int type = first; type <= last; ++type)
        row.settingTypes.push_back (type);
    row.setMeterSetting = [] (juce::AudioProcessor& ap, int type, float value)
    { static_cast<Processor&> (ap).setMeterSetting (type, value); };
    row.saveSettings = save;
}

std::vector<Product> makeProducts()
{
    std::vector<Product> table;

    {
        auto brolt = rowOf<brolt::QivBroltAudioProcessor, BroltWindow> ("Qiv Brolt", { { 2, 2 }, { 1, 1 }, { 1, 2 } }, false);
        userChangesSettings<brolt::QivBroltAudioProcessor> (brolt, peak::firstType, peak::lastType, brolt::saveMeterDefaults);
        brolt.forgetSettings = [] { brolt::settings().clear(); };
        brolt.settingsFile = [] { return SettingsStore::fileForKey (broltKeyPath()); };
        brolt.loadSettingsAndCheck = [] (double sampleRate)
        {
            brolt::settings().load (sampleRate);
            return checkPeakMeterSettings (brolt::settings(), peak::lastType);
        };
        table.push_back (std::move (brolt));
    }

    {
        // Follows Brolt's stored settings and has none a user changes through it.
        auto gaskel = rowOf<gaskel::QivGaskelAudioProcessor, GaskelWindow> ("Qiv Gaskel", { { 2, 2 }, { 1, 1 }, { 1, 2 } }, false);
        gaskel.forgetSettings = [] { gaskel::settings().clear(); };
        gaskel.settingsFile = [] { return SettingsStore::fileForKey (broltKeyPath()); };
        gaskel.loadSettingsAndCheck = [] (double sampleRate)
        {
            auto& s = gaskel::settings();
            s.applyStored (s.readStored(), sampleRate);
            return checkPeakMeterSettings (s, peak::overReferenceType);
        };
        table.push_back (std::move (gaskel));
    }

    {
        auto tessil = rowOf<tessil::QivTessilAudioProcessor, TessilWindow> ("Qiv Tessil", { { 2, 2 }, { 1, 2 }, { 1, 1 } }, true);
        userChangesSettings<tessil::QivTessilAudioProcessor> (tessil, vu::firstType, vu::lastType, tessil::saveMeterDefaults);
        tessil.forgetSettings = [] { tessil::settings().clear(); };
        tessil.settingsFile = [] { return SettingsStore::fileForKey (tessilKeyPath()); };
        tessil.loadSettingsAndCheck = [] (double)
        {
            tessil::settings().load();
            return checkVuMeterSettings();
        };
        table.push_back (std::move (tessil));
    }

    {
        // Follows Tessil's stored settings and has none a user changes through it.
        auto ondrel = rowOf<ondrel::QivOndrelAudioProcessor, OndrelWindow> ("Qiv Ondrel", { { 2, 2 }, { 1, 1 }, { 1, 2 } }, true);
        ondrel.forgetSettings = [] { ondrel::settings().clear(); };
        ondrel.settingsFile = [] { return SettingsStore::fileForKey (tessilKeyPath()); };
        ondrel.loadSettingsAndCheck = [] (double)
        {
            auto& s = ondrel::settings();
            s.applyStored (s.readStored());
            return checkVuMeterSettings (s);
        };
        table.push_back (std::move (ondrel));
    }

    return table;
}
} // namespace

const std::vector<Product>& products()
{
    static const std::vector<Product> table = makeProducts();
    return table;
}

bool setLayout (juce::AudioProcessor& p, Layout layout)
{
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (layout.inputs));
    buses.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (layout.outputs));
    return p.setBusesLayout (buses) && p.getTotalNumInputChannels() == layout.inputs
           && p.getTotalNumOutputChannels() == layout.outputs;
}

bool isFiniteAndAtOrAboveRest (const MeterReadout& m)
{
    for (double v : { m.levelL, m.levelR, m.holdL, m.holdR, m.overCountL, m.overCountR })
        if (! std::isfinite (v))
            return false;
    const bool levelsAtOrAboveRest = m.levelMaySwingBelowRest || (m.levelL >= 0.0 && m.levelR >= 0.0);
    return levelsAtOrAboveRest && m.holdL >= 0.0 && m.holdR >= 0.0 && m.overCountL >= 0.0 && m.overCountR >= 0.0;
}

juce::String describe (const MeterReadout& m)
{
    return "level " + juce::String (m.levelL) + "/" + juce::String (m.levelR) + ", hold " + juce::String (m.holdL) + "/"
           + juce::String (m.holdR) + ", over " + juce::String (m.overCountL) + "/" + juce::String (m.overCountR);
}
} // namespace qivrel
