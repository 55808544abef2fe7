// Cost of Qiv Brolt's metering per stereo frame, next to the 4 Hz high-pass alone (one filter
// per channel), which every meter of the suite runs and which sets the floor. Both run here on
// the same signals and block sizes at 48 kHz.
//
// Reading the output: "ns/frame" is the time per stereo frame (SI-prefixed, e.g. 5.1n);
// items_per_second counts frames. The ratio metering / high-pass at the same block size and
// signal is the figure of interest.

#include "BiquadFilter.h"
#include "BroltProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int signalFrames = 1 << 16; // 1.4 s, walked through block by block

enum Signal
{
    quietNoise = 0, // white noise at -40 dBFS
    sine = 1,       // 997 Hz sine at -6 dBFS, right channel a quarter period behind
    loudNoise = 2,  // white noise peaking at 0 dBFS: the over counters work too
    numSignals
};

const char* signalName (int s)
{
    switch (s)
    {
        case quietNoise: return "noise-40dB";
        case sine: return "sine-6dB";
        default: return "noise0dB";
    }
}

// Two channels of signalFrames samples.
std::vector<std::vector<float>> makeSignal (int which)
{
    std::vector<std::vector<float>> channels (2, std::vector<float> ((size_t) signalFrames));
    std::mt19937 random (1234);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    const double w = 2.0 * 3.141592653589793 * 997.0 / sampleRate;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < signalFrames; ++i)
        {
            float v;
            switch (which)
            {
                case quietNoise: v = 0.01f * uniform (random); break;
                case sine: v = (float) (0.5 * std::sin (w * i - ch * 1.5707963267948966)); break;
                default: v = uniform (random); break;
            }
            channels[(size_t) ch][(size_t) i] = v;
        }
    return channels;
}

// Buffers that refer to consecutive blocks of the signal, made before timing starts.
std::vector<juce::AudioBuffer<float>> blocksOf (std::vector<std::vector<float>>& signal, int blockSize)
{
    std::vector<juce::AudioBuffer<float>> blocks;
    for (int start = 0; start + blockSize <= signalFrames; start += blockSize)
    {
        float* channels[] = { signal[0].data() + start, signal[1].data() + start };
        blocks.emplace_back (channels, 2, blockSize);
    }
    return blocks;
}

void reportFrames (benchmark::State& state, int blockSize, int signal)
{
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
    state.counters["ns/frame"] = benchmark::Counter ((double) blockSize,
                                                     benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel (signalName (signal));
}

// The whole processBlock of a stereo instance, as a host calls it.
void BM_BroltProcessBlock (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const int signal = (int) state.range (1);
    auto samples = makeSignal (signal);
    auto blocks = blocksOf (samples, blockSize);

    QivBroltAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    juce::MidiBuffer midi;

    size_t next = 0;
    for (auto _ : state)
    {
        processor.processBlock (blocks[next], midi);
        next = next + 1 < blocks.size() ? next + 1 : 0;
    }
    benchmark::DoNotOptimize (processor.levelL + processor.levelR + processor.holdL + processor.holdR);
    processor.releaseResources();
    reportFrames (state, blockSize, signal);
}

// The 4 Hz high-pass alone on both channels, per sample as the processor feeds it (samples
// widened to double, results rounded to float), writing its output like an in-place filter.
void BM_HighPassOnly (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const int signal = (int) state.range (1);
    auto samples = makeSignal (signal);
    auto blocks = blocksOf (samples, blockSize);
    std::vector<float> outL ((size_t) blockSize), outR ((size_t) blockSize);

    BiquadFilter left (sampleRate, BiquadFilter::highPass, 4.0, 0.5, 0.0);
    BiquadFilter right (sampleRate, BiquadFilter::highPass, 4.0, 0.5, 0.0);

    size_t next = 0;
    for (auto _ : state)
    {
        const float* inL = blocks[next].getReadPointer (0);
        const float* inR = blocks[next].getReadPointer (1);
        for (int i = 0; i < blockSize; ++i)
        {
            outL[(size_t) i] = (float) left.processBiquadStep ((double) inL[i]);
            outR[(size_t) i] = (float) right.processBiquadStep ((double) inR[i]);
        }
        benchmark::DoNotOptimize (outL.data());
        benchmark::DoNotOptimize (outR.data());
        benchmark::ClobberMemory();
        next = next + 1 < blocks.size() ? next + 1 : 0;
    }
    reportFrames (state, blockSize, signal);
}

void blockSizesAndSignals (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "block", "signal" });
    for (const int signal : { (int) quietNoise, (int) sine, (int) loudNoise })
        for (const int blockSize : { 64, 512, 4096 })
            b->Args ({ blockSize, signal });
}

BENCHMARK (BM_BroltProcessBlock)->Apply (blockSizesAndSignals);
BENCHMARK (BM_HighPassOnly)->Apply (blockSizesAndSignals);
} // namespace

int main (int argc, char** argv)
{
    // The processor loads the meter settings from the user's store and saves them when it is
    // destroyed: give this run an empty store of its own, so it meters with the defaults and
    // never writes into the real one.
    const auto store = juce::File::createTempFile ("qiv-bench-settings");
    store.createDirectory();
    ::setenv ("XDG_CONFIG_HOME", store.getFullPathName().toRawUTF8(), 1);

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    store.deleteRecursively();
    return 0;
}
