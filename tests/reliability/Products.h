#pragma once

// The reliability checks run over every meter product of the suite. Each product is one row
// of the table in Products.cpp; everything product-specific that the checks need (how to make
// its processor, where its published meter values are, which process-wide settings a user can
// change, what its message thread does while the audio runs) sits in that row, so a new
// product needs a new row and nothing else.

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace qivrel
{
// The published block results the display reads. Products with one needle report it as the
// left channel and leave the right one at rest.
struct MeterReadout
{
    double levelL = 0.0, levelR = 0.0;
    double holdL = 0.0, holdR = 0.0;
    double overCountL = 0.0, overCountR = 0.0;

    // A VU needle is a second-order low-pass that swings a little past rest after a fall, so its
    // level may read below 0 (its hold never does); a peak programme needle never does.
    bool levelMaySwingBelowRest = false;
};

struct Layout
{
    int inputs, outputs;
};

// What the message thread does between the host's and the audio thread's calls: a product's
// row creates its editor here and runs the editor's display tick and user actions in step().
class MessageThreadActor
{
public:
    virtual ~MessageThreadActor() = default;

    // One unit of message-thread work; called repeatedly on the message thread.
    virtual void step (juce::Random& random) = 0;
};

struct Product
{
    juce::String name;

    // Channel configurations (inputs, outputs) the product accepts, in index order.
    std::vector<Layout> layouts;

    std::function<std::unique_ptr<juce::AudioProcessor>()> create;

    // Reads the published values. Call with the processor's callback lock held, or from the
    // thread that just ran its processBlock.
    std::function<MeterReadout (juce::AudioProcessor&)> readMeters;

    // The process-wide settings a user can change (empty for products that only follow a
    // sibling's settings), how to change one through the processor, and how to save them.
    std::vector<int> settingTypes;
    std::function<void (juce::AudioProcessor&, int type, float value)> setMeterSetting;
    std::function<void()> saveSettings;

    // Forgets the process-wide settings, so that the next processor loads them from the store.
    std::function<void()> forgetSettings;

    // The store file its settings live in, and a fresh load of them from that file at the
    // given rate; returns a description of every stored or derived value out of its range
    // (empty when all is well).
    std::function<juce::File()> settingsFile;
    std::function<juce::String (double sampleRate)> loadSettingsAndCheck;

    std::function<std::unique_ptr<MessageThreadActor> (juce::AudioProcessor&)> makeMessageThreadActor;
};

const std::vector<Product>& products();

// Gives the processor the given channel counts on its main buses, as a host's wrapper does;
// false when the processor refuses them (its previous layout then stays).
bool setLayout (juce::AudioProcessor& p, Layout layout);

// True when every meter value is a finite number, non-negative except a level that may swing
// below rest.
bool isFiniteAndAtOrAboveRest (const MeterReadout& m);
juce::String describe (const MeterReadout& m);
} // namespace qivrel
