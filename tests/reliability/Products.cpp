#include "Products.h"

#include "BroltProcessor.h"
#include "PeakMeterSettings.h"
#include "SettingsStore.h"

#include <cmath>

namespace qivrel
{
namespace
{
// Stands in for the Brolt editor's display tick until the editor exists: it touches the
// published fields the way the tick does, reading and writing them only while a try-lock of
// the callback lock succeeds, and skipping the tick when the audio thread holds the lock.
class BroltDisplayTick final : public MessageThreadActor
{
public:
    explicit BroltDisplayTick (QivBroltAudioProcessor& processor) : p (processor) {}

    void step (juce::Random& random) override
    {
        const juce::ScopedTryLock sl (p.getCallbackLock());
        if (! sl.isLocked())
            return;

        const double now = juce::Time::getMillisecondCounter() * 0.001;
        const double f = p.blockDuration > 0.0 ? (now - p.blockStartTime) / p.blockDuration : 1.0;

        p.displayLevelL = (float) (p.startLevelL + (p.levelL - p.startLevelL) * f);
        p.displayLevelR = (float) (p.startLevelR + (p.levelR - p.startLevelR) * f);
        p.displayHoldL = (float) (p.startHoldL + (p.holdL - p.startHoldL) * f);
        p.displayHoldR = (float) (p.startHoldR + (p.holdR - p.startHoldR) * f);

        if (p.holdMode.load() == 1.0f)
        {
            p.holdMaxL = juce::jmax (p.holdMaxL, (double) p.displayHoldL);
            p.holdMaxR = juce::jmax (p.holdMaxR, (double) p.displayHoldR);
        }

        // The tick consumes a reached over count, and a click on a meter resets the holds.
        const double limit = PeakMeter::settings().overCountLimit.load();
        if (p.overCountL >= limit)
            p.overCountL = 0.0;
        if (p.overCountR >= limit)
            p.overCountR = 0.0;
        if (random.nextInt (20) == 0)
            p.resetHoldMaxima();
    }

private:
    QivBroltAudioProcessor& p;
};

juce::String broltKeyPath()
{
    return PeakMeter::storePath (PeakMeter::referenceType).upToLastOccurrenceOf ("\\", false, false);
}

juce::String checkPeakMeterSettings()
{
    auto& s = PeakMeter::settings();
    juce::StringArray problems;

    for (int type = PeakMeter::firstType; type <= PeakMeter::lastType; ++type)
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
        brolt.create = [] { return std::make_unique<QivBroltAudioProcessor>(); };
        brolt.readMeters = [] (juce::AudioProcessor& ap)
        {
            auto& p = static_cast<QivBroltAudioProcessor&> (ap);
            return MeterReadout { p.levelL, p.levelR, p.holdL, p.holdR, p.overCountL, p.overCountR };
        };
        for (int type = PeakMeter::firstType; type <= PeakMeter::lastType; ++type)
            brolt.settingTypes.push_back (type);
        brolt.setMeterSetting = [] (juce::AudioProcessor& ap, int type, float value)
        { static_cast<QivBroltAudioProcessor&> (ap).setMeterSetting (type, value); };
        brolt.saveSettings = [] { PeakMeter::saveMeterDefaults(); };
        brolt.forgetSettings = [] { PeakMeter::settings().clear(); };
        brolt.settingsFile = [] { return SettingsStore::fileForKey (broltKeyPath()); };
        brolt.loadSettingsAndCheck = [] (double sampleRate)
        {
            PeakMeter::settings().load (sampleRate);
            return checkPeakMeterSettings();
        };
        brolt.makeMessageThreadActor = [] (juce::AudioProcessor& ap) -> std::unique_ptr<MessageThreadActor>
        { return std::make_unique<BroltDisplayTick> (static_cast<QivBroltAudioProcessor&> (ap)); };
        table.push_back (std::move (brolt));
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
        if (! (std::isfinite (v) && v >= 0.0))
            return false;
    return true;
}

juce::String describe (const MeterReadout& m)
{
    return "level " + juce::String (m.levelL) + "/" + juce::String (m.levelR) + ", hold " + juce::String (m.holdL) + "/"
           + juce::String (m.holdR) + ", over " + juce::String (m.overCountL) + "/" + juce::String (m.overCountR);
}
} // namespace qivrel
