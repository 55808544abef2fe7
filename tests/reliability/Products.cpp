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

namespace qivrel
{
namespace
{
// Brolt's real window on the message thread: its display tick, clicks on the meters, the
// control synchronisation and the page flips that save the settings, as a user would cause them.
// The window's own timer is stopped so that the test decides when a tick runs; messages the
// pages post are delivered by pumping the message loop.
class BroltWindow final : public MessageThreadActor
{
public:
    explicit BroltWindow (brolt::QivBroltAudioProcessor& processor)
        : editor (dynamic_cast<brolt::QivBroltAudioProcessorEditor*> (processor.createEditor()))
    {
        jassert (editor != nullptr);
        editor->stopTimer();
    }

    ~BroltWindow() override { editor.reset(); }

    void step (juce::Random& random) override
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
            case 5: // over to the settings and back, which saves them
                front.flipRequest = true;
                editor->changeListenerCallback (nullptr);
                editor->backPanel->flipRequest = true;
                editor->changeListenerCallback (nullptr);
                break;
            default: break;
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

private:
    std::unique_ptr<brolt::QivBroltAudioProcessorEditor> editor;
};

// Tessil's real window on the message thread: its display tick, clicks on the meters, the
// controls (the knobs post their commands, the backlight composes the faces), host automation,
// and the page flips that save the settings. The window's own timer is stopped so that the test
// decides when a tick runs; messages the pages post are delivered by pumping the message loop.
class TessilWindow final : public MessageThreadActor
{
public:
    explicit TessilWindow (tessil::QivTessilAudioProcessor& p)
        : processor (p), editor (dynamic_cast<tessil::QivTessilAudioProcessorEditor*> (p.createEditor()))
    {
        jassert (editor != nullptr);
        editor->stopTimer();
    }

    ~TessilWindow() override { editor.reset(); }

    void step (juce::Random& random) override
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
            case 9: // over to the settings and back, which saves them
                front.flipRequest = true;
                editor->changeListenerCallback (nullptr);
                back.flipRequest = true;
                editor->changeListenerCallback (nullptr);
                break;
            default: break;
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

private:
    tessil::QivTessilAudioProcessor& processor;
    std::unique_ptr<tessil::QivTessilAudioProcessorEditor> editor;
};

juce::String tessilKeyPath()
{
    return tessil::settings().storePath (vu::referenceType).upToLastOccurrenceOf ("\\", false, false);
}

juce::String checkVuMeterSettings (const vu::Settings& s = tessil::settings())
{
    juce::StringArray problems;

    for (int type = vu::firstType; type <= vu::lastType; ++type)
    {
        const float v = s.getStoredValue (type);
        if (! (v >= 0.0f && v <= 1.0f))
            problems.add ("stored setting " + juce::String (type) + " = " + juce::String (v));
    }

    const std::pair<const char*, double> derived[] = {
        { "refGain", s.refGain.load() },         { "invRefGain", s.invRefGain.load() },
        { "integrationMs", s.integrationMs.load() }, { "holdTimeMs", s.holdTimeMs.load() },
        { "overCountLimit", s.overCountLimit.load() }, { "overReference", s.overReference.load() },
    };
    for (auto& [name, value] : derived)
        if (! std::isfinite (value))
            problems.add (juce::String (name) + " = " + juce::String (value));

    // The needle filters divide by the integration time; the hold law spans 100 ms to 10 s.
    const double integration = s.integrationMs.load(), hold = s.holdTimeMs.load();
    if (! (integration >= 61.8 && integration <= 1980.5))
        problems.add ("integrationMs " + juce::String (integration));
    if (! (hold >= 99.9 && hold <= 10000.1))
        problems.add ("holdTimeMs " + juce::String (hold));
    return problems.joinIntoString ("; ");
}

// Gaskel's real window: its display tick with the poller, brought to its periodic reload far more
// often than every 1501st tick so that the store is read while the audio runs; clicks on the
// meter, the hold selector, and the page flips that reload.
class GaskelWindow final : public MessageThreadActor
{
public:
    explicit GaskelWindow (gaskel::QivGaskelAudioProcessor& processor)
        : editor (dynamic_cast<gaskel::QivGaskelAudioProcessorEditor*> (processor.createEditor()))
    {
        jassert (editor != nullptr);
        editor->stopTimer();
    }

    ~GaskelWindow() override { editor.reset(); }

    void step (juce::Random& random) override
    {
        if (editor->poller.ownsPoller && random.nextInt (8) == 0)
            editor->poller.pollTicks = 1500; // the next tick reloads
        editor->timerCallback();

        auto& front = *editor->frontPanel;
        switch (random.nextInt (30))
        {
            case 0: front.meter->holdResetRequest = front.meter->overClearRequest = true; break;
            case 1: front.holdSelector->setValue (random.nextInt (3)); break;
            case 2: // over to the back and back again, which reloads
                front.flipRequest = true;
                editor->changeListenerCallback (nullptr);
                editor->backPanel->flipRequest = true;
                editor->changeListenerCallback (nullptr);
                break;
            default: break;
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

private:
    std::unique_ptr<gaskel::QivGaskelAudioProcessorEditor> editor;
};

// Ondrel's real window: its display tick with the poller, brought to its periodic reload far more
// often than every 1501st tick so that the store is read while the audio runs; clicks on the
// meter, the hold selector, and the page flips that reload.
class OndrelWindow final : public MessageThreadActor
{
public:
    explicit OndrelWindow (ondrel::QivOndrelAudioProcessor& processor)
        : editor (dynamic_cast<ondrel::QivOndrelAudioProcessorEditor*> (processor.createEditor()))
    {
        jassert (editor != nullptr);
        editor->stopTimer();
    }

    ~OndrelWindow() override { editor.reset(); }

    void step (juce::Random& random) override
    {
        if (editor->poller.ownsPoller && random.nextInt (8) == 0)
            editor->poller.pollTicks = 1500; // the next tick reloads
        editor->timerCallback();

        auto& front = *editor->frontPanel;
        switch (random.nextInt (30))
        {
            case 0: front.meter->holdResetRequest = front.meter->overClearRequest = true; break;
            case 1: front.holdSelector->setValue (random.nextInt (3)); break;
            case 2: // over to the back and back again, which reloads
                front.flipRequest = true;
                editor->changeListenerCallback (nullptr);
                editor->backPanel->flipRequest = true;
                editor->changeListenerCallback (nullptr);
                break;
            default: break;
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

private:
    std::unique_ptr<ondrel::QivOndrelAudioProcessorEditor> editor;
};

juce::String broltKeyPath()
{
    return brolt::settings().storePath (peak::referenceType).upToLastOccurrenceOf ("\\", false, false);
}

juce::String checkPeakMeterSettings (const peak::Settings& s, int lastType)
{
    juce::StringArray problems;

    for (int type = peak::firstType; type <= lastType; ++type)
    {
        const float v = s.getStoredValue (type);
        if (! (v >= 0.0f && v <= 1.0f))
            problems.add ("stored setting " + juce::String (type) + " = " + juce::String (v));
    }

    const std::pair<const char*, double> derived[] = {
        { "refGain", s.refGain.load() },           { "invRefGain", s.invRefGain.load() },
        { "integrationMs", s.integrationMs.load() }, { "attackCoef", s.attackCoef.load() },
        { "holdTimeMs", s.holdTimeMs.load() },     { "holdSamples", s.holdSamples.load() },
        { "returnTimeMs", s.returnTimeMs.load() }, { "releaseCoef", s.releaseCoef.load() },
        { "overCountLimit", s.overCountLimit.load() }, { "overReference", s.overReference.load() },
    };
    for (auto& [name, value] : derived)
        if (! std::isfinite (value))
            problems.add (juce::String (name) + " = " + juce::String (value));

    // The ballistics divide nothing by these, but a coefficient outside 0..1 would make the
    // needle overshoot or run away.
    for (auto coef : { s.attackCoef.load(), s.releaseCoef.load() })
        if (! (coef > 0.0 && coef <= 1.0))
            problems.add ("coefficient " + juce::String (coef));

    return problems.joinIntoString ("; ");
}

std::vector<Product> makeProducts()
{
    std::vector<Product> table;

    {
        Product brolt;
        brolt.name = "Qiv Brolt";
        brolt.layouts = { { 2, 2 }, { 1, 1 }, { 1, 2 } };
        brolt.create = [] { return std::make_unique<brolt::QivBroltAudioProcessor>(); };
        brolt.readMeters = [] (juce::AudioProcessor& ap)
        {
            auto& p = static_cast<brolt::QivBroltAudioProcessor&> (ap);
            return MeterReadout { p.levelL, p.levelR, p.holdL, p.holdR, p.overCountL, p.overCountR };
        };
        for (int type = peak::firstType; type <= peak::lastType; ++type)
            brolt.settingTypes.push_back (type);
        brolt.setMeterSetting = [] (juce::AudioProcessor& ap, int type, float value)
        { static_cast<brolt::QivBroltAudioProcessor&> (ap).setMeterSetting (type, value); };
        brolt.saveSettings = [] { brolt::saveMeterDefaults(); };
        brolt.forgetSettings = [] { brolt::settings().clear(); };
        brolt.settingsFile = [] { return SettingsStore::fileForKey (broltKeyPath()); };
        brolt.loadSettingsAndCheck = [] (double sampleRate)
        {
            brolt::settings().load (sampleRate);
            return checkPeakMeterSettings (brolt::settings(), peak::lastType);
        };
        brolt.makeMessageThreadActor = [] (juce::AudioProcessor& ap) -> std::unique_ptr<MessageThreadActor>
        { return std::make_unique<BroltWindow> (static_cast<brolt::QivBroltAudioProcessor&> (ap)); };
        table.push_back (std::move (brolt));
    }

    {
        // Follows Brolt's stored settings and has none a user changes through it.
        Product gaskel;
        gaskel.name = "Qiv Gaskel";
        gaskel.layouts = { { 2, 2 }, { 1, 1 }, { 1, 2 } };
        gaskel.create = [] { return std::make_unique<gaskel::QivGaskelAudioProcessor>(); };
        gaskel.readMeters = [] (juce::AudioProcessor& ap)
        {
            auto& p = static_cast<gaskel::QivGaskelAudioProcessor&> (ap);
            MeterReadout m;
            m.levelL = p.level;
            m.holdL = p.hold;
            m.overCountL = p.overCount;
            return m;
        };
        gaskel.forgetSettings = [] { gaskel::settings().clear(); };
        gaskel.settingsFile = [] { return SettingsStore::fileForKey (broltKeyPath()); };
        gaskel.loadSettingsAndCheck = [] (double sampleRate)
        {
            auto& s = gaskel::settings();
            s.applyStored (s.readStored(), sampleRate);
            return checkPeakMeterSettings (s, peak::overReferenceType);
        };
        gaskel.makeMessageThreadActor = [] (juce::AudioProcessor& ap) -> std::unique_ptr<MessageThreadActor>
        { return std::make_unique<GaskelWindow> (static_cast<gaskel::QivGaskelAudioProcessor&> (ap)); };
        table.push_back (std::move (gaskel));
    }

    {
        Product tessil;
        tessil.name = "Qiv Tessil";
        tessil.layouts = { { 2, 2 }, { 1, 2 }, { 1, 1 } };
        tessil.create = [] { return std::make_unique<tessil::QivTessilAudioProcessor>(); };
        tessil.readMeters = [] (juce::AudioProcessor& ap)
        {
            auto& p = static_cast<tessil::QivTessilAudioProcessor&> (ap);
            return MeterReadout { p.levelL, p.levelR, p.holdL, p.holdR, p.overCountL, p.overCountR, true };
        };
        for (int type = vu::firstType; type <= vu::lastType; ++type)
            tessil.settingTypes.push_back (type);
        tessil.setMeterSetting = [] (juce::AudioProcessor& ap, int type, float value)
        { static_cast<tessil::QivTessilAudioProcessor&> (ap).setMeterSetting (type, value); };
        tessil.saveSettings = [] { tessil::saveMeterDefaults(); };
        tessil.forgetSettings = [] { tessil::settings().clear(); };
        tessil.settingsFile = [] { return SettingsStore::fileForKey (tessilKeyPath()); };
        tessil.loadSettingsAndCheck = [] (double)
        {
            tessil::settings().load();
            return checkVuMeterSettings();
        };
        tessil.makeMessageThreadActor = [] (juce::AudioProcessor& ap) -> std::unique_ptr<MessageThreadActor>
        { return std::make_unique<TessilWindow> (static_cast<tessil::QivTessilAudioProcessor&> (ap)); };
        table.push_back (std::move (tessil));
    }

    {
        // Follows Tessil's stored settings and has none a user changes through it.
        Product ondrel;
        ondrel.name = "Qiv Ondrel";
        ondrel.layouts = { { 2, 2 }, { 1, 1 }, { 1, 2 } };
        ondrel.create = [] { return std::make_unique<ondrel::QivOndrelAudioProcessor>(); };
        ondrel.readMeters = [] (juce::AudioProcessor& ap)
        {
            auto& p = static_cast<ondrel::QivOndrelAudioProcessor&> (ap);
            MeterReadout m;
            m.levelL = p.level;
            m.holdL = p.hold;
            m.overCountL = p.overCount;
            m.levelMaySwingBelowRest = true;
            return m;
        };
        ondrel.forgetSettings = [] { ondrel::settings().clear(); };
        ondrel.settingsFile = [] { return SettingsStore::fileForKey (tessilKeyPath()); };
        ondrel.loadSettingsAndCheck = [] (double)
        {
            auto& s = ondrel::settings();
            s.applyStored (s.readStored());
            return checkVuMeterSettings (s);
        };
        ondrel.makeMessageThreadActor = [] (juce::AudioProcessor& ap) -> std::unique_ptr<MessageThreadActor>
        { return std::make_unique<OndrelWindow> (static_cast<ondrel::QivOndrelAudioProcessor&> (ap)); };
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
