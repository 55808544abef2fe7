#pragma once

#include "HoldMaximum.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

// What every meter product's audio processor does alike: it describes itself to the host
// (name, channel configurations, host parameters), passes the audio through untouched, stamps
// each block with its start time and duration for the display's interpolation, gives texts for
// its parameters, and keeps those parameters in a small XML element in the host's project.
// A product derives from it and adds its metering (processBlock after startBlock, with its
// block results bound as ChannelResults) and its parameter values (getParameter, setParameter).
namespace qiv
{
struct ChannelConfig
{
    int inputs, outputs;
};

// The two kinds of host parameter the meters have, each with its texts.
enum class ParameterKind
{
    hold, // 0 "Off", 0.5 "Infinity", 1 "On"
    lrms  // up to 0.5 " LR ", above " MS " (see isMidSide)
};

struct ParameterInfo
{
    const char* id;             // stable identifier for hosts
    const char* name;           // the name hosts show, used as it stands (" LR/MS " keeps its blanks)
    const char* stateAttribute; // attribute of the state element
    ParameterKind kind;
};

// How the block duration is rounded: the products' rules differ in where single precision
// enters the division of the sample count by the rate.
enum class BlockDurationPrecision
{
    singleQuotient,        // (float) n / (float) rate, stored as double
    singleCountDoubleRate, // (double) (float) n / rate
    doublePrecision        // n / rate
};

struct ProcessorIdentity
{
    juce::String name;
    std::vector<ChannelConfig> channelConfigs; // in index order
    juce::String stateTag;
    std::vector<ParameterInfo> parameters;     // in index order
    BlockDurationPrecision blockDurationPrecision;
    juce::String textBeyondParameters {};      // the name and text of an index beyond the parameters
};

// One channel's block results in the fields where a product publishes them for the display (the
// product's own names and types), bound by reference. A block meters on a working copy (any
// struct with level, hold, holdAge and overCount), read from them at its start and written back
// once at its end; the display's block-start snapshot is taken from them too.
template <typename Value, typename Age>
struct ChannelResults
{
    Value& level;
    Value& hold;
    Age& holdAge;
    double& overCount;
    float& startLevel;
    float& startHold;

    void takeSnapshot() const noexcept
    {
        startLevel = (float) level;
        startHold = (float) hold;
    }

    template <typename Copy>
    Copy read() const noexcept
    {
        Copy c {};
        c.level = level;
        c.hold = hold;
        c.holdAge = holdAge;
        c.overCount = overCount;
        return c;
    }

    template <typename Copy>
    void write (const Copy& c) const noexcept
    {
        level = static_cast<Value> (c.level);
        hold = static_cast<Value> (c.hold);
        holdAge = static_cast<Age> (c.holdAge);
        overCount = c.overCount;
    }
};

// The inputs a block meters: input 1, and input 2 or null when one input is metered.
struct MeteredInputs
{
    const float* left;
    const float* right;
    int numSamples;

    // The first numIn (1 or 2) inputs of a block.
    static MeteredInputs of (const juce::AudioBuffer<float>& buffer, int numIn) noexcept
    {
        return { buffer.getReadPointer (0), numIn >= 2 ? buffer.getReadPointer (1) : nullptr, buffer.getNumSamples() };
    }
};

class MeterProcessor : public juce::AudioProcessor
{
public:
    explicit MeterProcessor (ProcessorIdentity identity);
    ~MeterProcessor() override;

    const ProcessorIdentity& getIdentity() const noexcept { return identity; }

    const juce::String getName() const override { return identity.name; }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    const juce::String getInputChannelName (int index) const override { return juce::String (index + 1); }
    const juce::String getOutputChannelName (int index) const override { return juce::String (index + 1); }
    bool isInputChannelStereoPair (int) const override { return true; }
    bool isOutputChannelStereoPair (int) const override { return true; }
    bool silenceInProducesSilenceOut() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    // The parameter values live in the product; the host-facing parameter objects call these.
    int getNumParameters() override { return (int) identity.parameters.size(); }
    const juce::String getParameterName (int index) override;
    float getParameter (int index) override = 0;
    void setParameter (int index, float value) override = 0;
    const juce::String getParameterText (int index) override;

    // Texts for any value of a parameter (what the host shows while automating), and back.
    juce::String parameterText (int index, float value) const;
    float parameterValueForText (int index, const juce::String& text) const;

    // The host parameter objects, by index.
    juce::AudioProcessorParameter& parameterObject (int index) const { return *getParameters()[index]; }

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // The elapsed fraction of the latest block at a moment given in seconds of the system
    // millisecond counter; never negative, and above 1 when blocks have stopped arriving.
    float elapsedFraction (double nowSeconds) const;

    // The display's value of one block result at elapsed fraction f: a rising value jumps to its
    // block-end value, a falling one glides from its block-start value.
    static float interpolateDisplay (double value, float start, float f);

    // The hold's display value: interpolated as above; in Infinity mode the running maximum of
    // what it showed, which this raises (a maximum that is not a finite number is dropped first,
    // see keptHoldMaximum).
    static float holdDisplay (double hold, float start, float f, bool infinity, double& maximum);

    //==============================================================================
    // Host values outside 0..1, or not numbers at all, would otherwise end up in the saved project.
    static float sanitiseParameter (float value);

    // The hold mode of a "Hold" value, round (2 v): 0 Off, 1 Infinity, 2 On.
    static float holdModeFor (float value) { return (float) std::trunc (2.0 * (double) value + 0.5); }

    // Whether an " LR/MS " value meters mid and side: above 0.5, as the metering has always read
    // it, so a project saved at exactly 0.5 (which only a host can write: the switch writes 0 or 1)
    // meters as it did; its text and the switch say LR accordingly.
    static bool isMidSide (double value) { return value > 0.5; }

    // The mode a value of a parameter selects (the hold mode, or 1 for MS and 0 for LR): what its
    // text and its control show.
    float parameterMode (int index, float value) const;
    static juce::String holdModeText (float mode);
    static juce::String lrmsModeText (bool midSide);

    // The rate of the coefficients and of the block clock; written by prepareToPlay (through
    // acceptSampleRate), read by the editor. 44100 until a host gives a usable rate.
    std::atomic<double> meterSampleRate { 44100.0 };

    // Block clock, guarded by the callback lock.
    double blockStartTime = 0.0;
    double blockDuration = 0.0;

protected:
    // Takes the rate when it is usable (a host may report 0, a negative rate or not a number;
    // the filter designs divide by it) and returns whether it did. The previous rate stays
    // otherwise.
    bool acceptSampleRate (double sampleRate);

    // Leaves the audio as it came in: a mono input reaches the second output too, and outputs
    // beyond that are cleared. Returns the number of inputs to meter (0: none).
    int passThrough (juce::AudioBuffer<float>& buffer) const
    {
        // Usually there are as many outputs as inputs, and the audio is already where it belongs.
        const int channels = buffer.getNumChannels();
        const int numIn = juce::jmin (getTotalNumInputChannels(), channels);
        if (juce::jmin (getTotalNumOutputChannels(), channels) <= numIn)
            return juce::jmax (0, numIn);
        return copyAndClearOutputs (buffer, numIn);
    }

    // Stamps the block's start and duration. Hosts flush parameters with empty blocks; those must
    // not disturb the display's timing, so a block of no samples changes nothing and returns false.
    bool startBlockClock (int numSamples);

    // What every product does at the start of a block: the audio passes through, and when the
    // block has something to meter, the clock is stamped and each channel's block-start snapshot
    // taken. Returns the number of inputs to meter, 0 when there is nothing to meter.
    //
    // A block without samples or without inputs brings nothing to meter, and leaves the clock
    // and the snapshots alone: stamping it would tell the display that fresh results had
    // arrived, and the needles would freeze where they stood. Left alone, the display goes on as
    // when blocks stop arriving: a falling needle keeps falling along its last block's line.
    template <typename... Channels>
    int startBlock (juce::AudioBuffer<float>& buffer, const Channels&... channels)
    {
        const int numIn = passThrough (buffer);
        if (numIn == 0 || ! startBlockClock (buffer.getNumSamples()))
            return 0;
        (channels.takeSnapshot(), ...);
        return numIn;
    }

    // Applies one parameter value read from a saved state (already sanitised). By default as
    // setParameter; products whose restore must not have setParameter's side effects override it.
    virtual void restoreParameter (int index, float value) { setParameter (index, value); }

private:
    // passThrough's work when there are outputs beyond the inputs.
    int copyAndClearOutputs (juce::AudioBuffer<float>& buffer, int numIn) const;

    const ProcessorIdentity identity;

    JUCE_DECLARE_NON_COPYABLE (MeterProcessor)
};
} // namespace qiv
