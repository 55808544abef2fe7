// Drives the real windows of the meters with test signals, exactly as a host would (blocks under the
// callback lock, the window's own display tick), and saves what the window shows as PNG files.
// Usage: qiv_render_window <folder>

#include "BroltEditor.h"
#include "GaskelEditor.h"
#include "OndrelEditor.h"
#include "TessilEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480;

// Sine bursts per channel: peak levels in dB relative to the reference level (-12 dBFS by default).
struct Signal
{
    double leftDb, rightDb;
};

// One product's processor and window.
template <typename Processor, typename Editor>
class Rig
{
public:
    Rig()
    {
        processor.setPlayConfigDetails (2, 2, rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        editor.reset (dynamic_cast<Editor*> (processor.createEditor()));
        editor->stopTimer();
        pump();
    }

    ~Rig() { editor.reset(); }

    static void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (10); }

    // Plays the signal for a time, ticking the display every 30 ms as the window's timer does.
    void play (Signal s, double seconds)
    {
        const double refGain = processor.meterSettings.refGain.load();
        const auto gain = [refGain] (double dB) { return (float) (refGain * std::pow (10.0, dB / 20.0)); };
        const float gl = gain (s.leftDb), gr = gain (s.rightDb);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const int blocks = (int) (seconds * rate / blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i, ++sample)
            {
                const auto x = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * sample / rate);
                buffer.setSample (0, i, gl * x);
                buffer.setSample (1, i, gr * x);
            }
            {
                const juce::ScopedLock sl (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
            }
            if (b % blocksPerTick == 0)
                editor->timerCallback();
        }
        editor->timerCallback();
    }

    void save (const juce::File& file)
    {
        pump();
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 2.0f);
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
        std::cout << file.getFullPathName() << "\n";
    }

    Processor processor;
    std::unique_ptr<Editor> editor;
    long long sample = 0;
    int blocksPerTick = 3; // 30 ms; Tessil's window ticks every 20 ms
};
using BroltRig = Rig<brolt::QivBroltAudioProcessor, brolt::QivBroltAudioProcessorEditor>;
using GaskelRig = Rig<gaskel::QivGaskelAudioProcessor, gaskel::QivGaskelAudioProcessorEditor>;

// Qiv Ondrel: its window ticks every 20 ms too.
struct OndrelRig : Rig<ondrel::QivOndrelAudioProcessor, ondrel::QivOndrelAudioProcessorEditor>
{
    OndrelRig() { blocksPerTick = 2; }
};

// Qiv Tessil: the backlight is a process-wide setting, the hold and LR/MS host parameters.
struct TessilRig : Rig<tessil::QivTessilAudioProcessor, tessil::QivTessilAudioProcessorEditor>
{
    TessilRig (int backlightLevel, float hold)
    {
        blocksPerTick = 2;
        processor.setMeterSetting (vu::backlightType, 0.25f * (float) backlightLevel);
        processor.getParameters()[tessil::QivTessilAudioProcessor::holdIndex]->setValueNotifyingHost (hold);
        editor->timerCallback();
        pump();
    }
};
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: qiv_render_window <folder>\n";
        return 1;
    }
    const juce::ScopedJuceInitialiser_GUI gui;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    {
        BroltRig rig;
        rig.processor.getParameters()[0]->setValueNotifyingHost (1.0f); // hold On
        rig.play ({ 10.0, -2.0 }, 0.4);  // a peak 10 dB over the reference on the left: over LED, hold
        rig.play ({ 4.0, -6.0 }, 0.25);  // then the programme settles
        rig.save (folder.getChildFile ("brolt-front-lr.png"));
    }
    {
        BroltRig rig;
        rig.editor->frontPanel->lrmsButton->triggerClick();
        BroltRig::pump();
        rig.processor.getParameters()[0]->setValueNotifyingHost (0.5f); // hold Infinity
        rig.play ({ 0.0, -4.0 }, 0.5);
        rig.play ({ -8.0, -8.0 }, 0.3);
        rig.save (folder.getChildFile ("brolt-front-ms.png"));
    }
    {
        BroltRig rig;
        rig.editor->frontPanel->flipRequest = true;
        rig.editor->frontPanel->sendChangeMessage();
        BroltRig::pump();
        rig.save (folder.getChildFile ("brolt-back.png"));
    }
    {
        // Gaskel meters input 1 only; the right channel's signal goes unmetered.
        GaskelRig rig;
        rig.processor.getParameters()[0]->setValueNotifyingHost (1.0f); // hold On
        rig.play ({ 12.0, -20.0 }, 0.4); // a peak 12 dB over the reference leaves the hold there
        rig.play ({ 9.0, -20.0 }, 0.3);  // then 9 dB, still over the over level: the LED is lit
        rig.save (folder.getChildFile ("gaskel-front.png"));
    }
    {
        GaskelRig rig;
        rig.editor->frontPanel->flipRequest = true;
        rig.editor->frontPanel->sendChangeMessage();
        GaskelRig::pump();
        rig.save (folder.getChildFile ("gaskel-back.png"));
    }
    for (auto [backlight, name] : { std::pair<float, const char*> { 0.25f, "ondrel-front-dim.png" },
                                    std::pair<float, const char*> { 1.0f, "ondrel-front-bright.png" } })
    {
        // Ondrel's one needle reads the mean magnitude of both channels. The backlight is set in
        // this process only (never saved): the next tick draws its face row.
        OndrelRig rig;
        rig.processor.setMeterSetting (ondrel::backlightType, backlight);
        rig.processor.getParameters()[0]->setValueNotifyingHost (1.0f); // hold On
        rig.play ({ 4.0, 0.0 }, 0.5);   // a loud passage (+2 VU on the mean) leaves the hold up the scale
        rig.play ({ -3.0, -7.0 }, 0.4); // then the programme settles back below 0 VU within the hold time
        rig.save (folder.getChildFile (name));
    }
    {
        OndrelRig rig;
        rig.editor->frontPanel->flipRequest = true;
        rig.editor->frontPanel->sendChangeMessage();
        OndrelRig::pump();
        rig.save (folder.getChildFile ("ondrel-back.png"));
    }
    {
        // Tessil, left/right at the middle backlight: a programme near the reference, then a short
        // burst on the left that clips (the over LED lights) and leaves the hold needles up.
        TessilRig rig (2, 1.0f);
        rig.play ({ -2.0, -7.0 }, 0.6);
        rig.play ({ 14.0, -5.0 }, 0.04);
        rig.save (folder.getChildFile ("tessil-front-lr.png"));
    }
    {
        // Mid/side at full backlight, hold Infinity.
        TessilRig rig (4, 0.5f);
        rig.editor->frontPanel->lrmsButton->triggerClick();
        TessilRig::pump();
        rig.play ({ -1.0, -12.0 }, 0.8);
        rig.play ({ -7.0, -14.0 }, 0.4);
        rig.save (folder.getChildFile ("tessil-front-ms.png"));
    }
    {
        // The dimmest backlight, hold Off.
        TessilRig rig (0, 0.0f);
        rig.play ({ -6.0, -10.0 }, 0.8);
        rig.save (folder.getChildFile ("tessil-front-dim.png"));
    }
    {
        TessilRig rig (2, 0.0f);
        rig.editor->frontPanel->flipRequest = true;
        rig.editor->frontPanel->sendChangeMessage();
        TessilRig::pump();
        rig.save (folder.getChildFile ("tessil-back.png"));
    }
    return 0;
}
