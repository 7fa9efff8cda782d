#pragma once

#include "quorvane/QuorvaneProcessor.h"
#include "vesk/dsp/DelayedBypass.h"
#include "vesk/dsp/SaturatorCurves.h"

#include "analysis/LevelData.h"
#include "analysis/LoudnessMeter.h"
#include "analysis/LoudnessReadout.h"
#include "analysis/SpectrumAccumulator.h"
#include "analysis/WaveformCollector.h"
#include "dsp/MidSideMatrix.h"
#include "dsp/MultiModeClipper.h"
#include "dsp/OversamplingManager.h"
#include "dsp/ThreeBandSplitter.h"
#include "ParameterIDs.h"

#include <atomic>

/** One entry of the processor's section list, in section order. */
struct ClipperSection
{
    juce::String displayName;
    juce::String sectionId;
    MultiModeClipper* clipper = nullptr;
};

/** The Vorn processor: input gain, oversampling, the nine clipper sections routed by the layout,
    the post section and the output clipper, with the meters and displays fed around them. */
class TamrickAudioProcessor : public quorvane::QuorvaneProcessor
{
public:
    TamrickAudioProcessor();
    ~TamrickAudioProcessor() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processAudioBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /** The host's own bypass: the same as "enable" off, the input delayed by the latency. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using QuorvaneProcessor::processBlockBypassed;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    /** Prepares the sections, splitter and mid/side buffers for the current oversampling factor,
        then tells the host the new latency when it changed. */
    void prepareOversampledChain();

    /** The latency last reported to the host, in host-rate samples. */
    int getReportedLatency() const noexcept { return reportedLatency.load (std::memory_order_relaxed); }

    /** Clears the held maxima of the level data and restarts both loudness measurements. */
    void resetMeasurements();

    /** The final hard clipper at the host rate; its ceiling follows the post section. */
    const vesk::HardClipper& getOutputClipper() const noexcept { return outputClipper; }

    int getCurrentLayout() const noexcept { return currentLayout; }

    /** The length of the crossfade that a switch of the bypass makes, in samples. */
    int getBypassCrossfadeLength() const noexcept { return bypass.getCrossfadeLength(); }

    /** The crossfade of a bypass switch, in seconds. */
    static constexpr double bypassCrossfadeSeconds = 0.005;

    /** Sets (or, with an empty function, clears) a section's MultiModeClipper::onModeChange under
        the processing lock, so that no parameter change is calling the old one meanwhile. */
    void setModeChangeCallback (MultiModeClipper& section, std::function<void()> callback);

    //==============================================================================
    MultiModeClipper lowBandClipper, midBandClipper, highBandClipper, midClipper, sideClipper,
                     leftClipper, rightClipper, singleClipper, postClipper;

    WaveformCollector waveformCollector;
    SpectrumAccumulator spectrumAccumulator;

    /** Input left, input right, output left, output right. */
    LevelData levelData[4];

    LoudnessReadout inputReadout, outputReadout;
    LoudnessMeter inputLoudnessMeter, outputLoudnessMeter;

    std::atomic<float> shortTermDifference { 0.0f };
    std::atomic<float> peakDifference { 0.0f };
    // Start at the floor so the readouts show "-" before the first block.
    std::atomic<float> inputPeakDecibels { -100.0f };
    std::atomic<float> outputPeakDecibels { -100.0f };

    /** The editor's last size; written by the editor when resized. */
    std::atomic<int> editorWidth { 1068 }, editorHeight { 800 };

    juce::Array<ClipperSection> sections;

private:
    /** The 70 parameters in the host's order, added before any member exists. */
    static void addParameters (ParameterRegistry& parameters);

    void prepareOversampledChainLocked();
    void reportLatencyIfChanged();
    void processRoad (juce::AudioBuffer<float>& buffer, bool hostBypassed);
    void startChainIfStopped();
    void processChunk (juce::AudioBuffer<float>& chunk);
    void processMultiBand (juce::dsp::AudioBlock<float>& block);
    void updateOutputClipperCeiling();

    ThreeBandSplitter splitter;
    MidSideMatrix midSide;

    /** The host block before processing, for the input's level data at the end of the block. */
    juce::AudioBuffer<float> inputCopy;
    int currentLayout = 0;

    juce::CriticalSection processingLock;

    OversamplingManager oversampling;
    vesk::HardClipper outputClipper;

    /** Delays the input by the latency while bypassed and crossfades the switches. */
    vesk::DelayedBypass bypass;

    /** Whether the oversampled chain ran in the last piece of audio, and in which layout. What
        starts to run again starts from cleared filters, not from the audio it held when it
        stopped. */
    bool chainRunning = false;
    int runningLayout = -1;

    double sampleRate = 44100.0;
    int blockSize = 512;

    /** Set by an oversampling change; the next block re-prepares the chain before anything else. */
    std::atomic<bool> reprepareRequested { false };

    /** The oversampling index the chain's buffers were last prepared for (-1: none yet). A block
        only runs the chain when this matches the manager's index, so a change racing the flag
        can never leave the sections writing past buffers sized for a smaller factor. */
    int preparedOversamplingIndex = -1;
    int chainLatency = 0;
    std::atomic<int> reportedLatency { 0 };

    /** Each section's parameter IDs and values, built once: host automation calls
        parameterChanged on the audio thread, where building ID strings would allocate. */
    struct SectionParameters
    {
        juce::String shapeID, modeID, enableID;
        std::atomic<float>* threshold = nullptr;
        std::atomic<float>* gain = nullptr;
        std::atomic<float>* enable = nullptr;
        std::atomic<float>* link = nullptr;
    };
    juce::Array<SectionParameters> sectionParameters;
    std::atomic<float>* crossoverLowValue = nullptr;
    std::atomic<float>* crossoverHighValue = nullptr;

    std::atomic<float>* enableValue = nullptr;
    std::atomic<float>* inGainValue = nullptr;
    std::atomic<float>* soloBandValue = nullptr;
    std::atomic<float>* bandMuteValues[3] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamrickAudioProcessor)
};
