#include "PluginProcessor.h"

#include "editor/PluginEditor.h"

#include <bit>
#include <cmath>
#include <utility>

namespace
{
/** The sections' display names in section order: the first words of their parameters' names. */
const char* const sectionDisplayNames[] = { "Low Band", "Mid Band", "High Band", "Mid Channel", "Side Channel",
                                            "Left Channel", "Right Channel", "Clipper", "Post" };

float peakDecibels (const LevelData& left, const LevelData& right)
{
    const auto peak = juce::jmax (left.getReadout().maxPeak, right.getReadout().maxPeak);
    return (float) juce::Decibels::gainToDecibels (peak);
}

juce::AudioBuffer<float> viewOf (juce::AudioBuffer<float>& buffer, int start, int length)
{
    // Refers to the host's samples; up to 32 channels need no heap for the pointer array.
    return { buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length };
}

/** Replaces every NaN and infinity with silence. One of them inside a filter's recursion would
    make all later output (and the meters) non-finite; kept out at the entry, nothing downstream
    ever holds one. The test on the exponent bits is branch-free and vectorises. */
void replaceNonFiniteSamples (juce::AudioBuffer<float>& buffer) noexcept
{
    constexpr juce::uint32 exponentBits = 0x7f800000u;
    const auto numSamples = buffer.getNumSamples();

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto bits = std::bit_cast<juce::uint32> (samples[i]);
            samples[i] = (bits & exponentBits) == exponentBits ? 0.0f : samples[i];
        }
    }
}
} // namespace

TamrickAudioProcessor::TamrickAudioProcessor()
    : QuorvaneProcessor (BusesProperties()
                             .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                             .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                         addParameters)
{
    spectrumAccumulator.prepare (44100.0);

    using namespace ParameterIDs;
    MultiModeClipper* const clippers[] = { &lowBandClipper, &midBandClipper, &highBandClipper, &midClipper, &sideClipper,
                                           &leftClipper, &rightClipper, &singleClipper, &postClipper };
    for (int i = 0; i < sectionIDs.size(); ++i)
        sections.add ({ sectionDisplayNames[i], sectionIDs[i], clippers[i] });

    for (const auto& section : sections)
    {
        const auto& id = section.sectionId;
        sectionParameters.add ({ makeShapeID (id), makeModeID (id), makeEnableID (id),
                                 apvts.getRawParameterValue (makeThresholdID (id)),
                                 apvts.getRawParameterValue (makeGainID (id)),
                                 apvts.getRawParameterValue (makeEnableID (id)),
                                 apvts.getRawParameterValue (makeLinkID (id)) });
    }
    crossoverLowValue = apvts.getRawParameterValue (crossoverLow);
    crossoverHighValue = apvts.getRawParameterValue (crossoverHigh);

    enableValue = apvts.getRawParameterValue (ParameterIDs::enable);
    inGainValue = apvts.getRawParameterValue (inGain);
    soloBandValue = apvts.getRawParameterValue (soloBand);
    bandMuteValues[0] = apvts.getRawParameterValue (makeMuteID (lowBand));
    bandMuteValues[1] = apvts.getRawParameterValue (makeMuteID (midBand));
    bandMuteValues[2] = apvts.getRawParameterValue (makeMuteID (highBand));

    // Blocks may arrive before the first preparation, at the default block size.
    inputCopy.setSize (2, blockSize);

    // Row 0: the input, filled in the theme's primary colour; row 1: the output as a line.
    waveformCollector.addRowWithColourId (0x5000000, 0, 0.0f);
    waveformCollector.addRowWithColourId (0x5000005, 1, 100.0f);

    initialiseState();

    editorWidth = 1068;
    editorHeight = 800;
}

TamrickAudioProcessor::~TamrickAudioProcessor() = default;

void TamrickAudioProcessor::addParameters (ParameterRegistry& parameters)
{
    using namespace ParameterIDs;
    parameters.addBoolParameter (ParameterIDs::enable, "Enabled", "Bypassed", "Enabled", true, false);

    const auto modeNames = MultiModeClipper().getModeNames();
    for (int i = 0; i < sectionIDs.size(); ++i)
    {
        const auto& id = sectionIDs[i];
        const juce::String name (sectionDisplayNames[i]);
        parameters.addFloatParameter (makeThresholdID (id), name + " Threshold", -18.0f, 0.0f, 0.0f, "dB");
        parameters.addFloatParameterWithText (makeShapeID (id), name + " Shape", 0.0f, 1.0f, 0.0f, formatPercent, parsePercent);
        parameters.addChoiceParameter (makeModeID (id), name + " Type", modeNames, 1);
        parameters.addFloatParameter (makeGainID (id), name + " Gain", -18.0f, 18.0f, 0.0f, "dB");
        parameters.addBoolParameter (makeEnableID (id), name + " Enable", "Off", "On", true);
        parameters.addBoolParameter (makeMuteID (id), name + " Mute", "Unmuted", "Muted", false);
        parameters.addBoolParameter (makeLinkID (id), name + " Link", "Unlinked", "Linked", false);
    }

    parameters.addFloatParameter (crossoverLow, "XOver Low", 60.0f, 1000.0f, 160.0f, "Hz");
    parameters.addFloatParameter (crossoverHigh, "XOver High", 2000.0f, 10000.0f, 3500.0f, "Hz");
    parameters.addChoiceParameter (soloBand, "Solo Band", soloChoices, soloNone);
    parameters.addChoiceParameter (ParameterIDs::layout, "Layout", layoutChoices, singleBand);
    parameters.addFloatParameter (inGain, "Input Gain", -18.0f, 18.0f, 0.0f, "dB");
    parameters.addChoiceParameter (ParameterIDs::oversampling, "Oversampling", getOversamplingChoices(), 0);
}

//==============================================================================
void TamrickAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    const juce::ScopedLock sl (processingLock);

    // Until the constructor has looked up the parameters' values nothing is applied;
    // initialiseState then passes every value once.
    if (sectionParameters.size() != sections.size())
        return;

    for (int i = 0; i < sections.size(); ++i)
    {
        auto& clipper = *sections.getReference (i).clipper;
        const auto& values = sectionParameters.getReference (i);

        const auto threshold = values.threshold->load();
        clipper.setParameter (MultiModeClipper::thresholdParameter, threshold);
        clipper.bumpChangeCounter();

        const bool linked = juce::roundToInt (values.link->load()) != 0;
        clipper.setParameter (MultiModeClipper::gainParameter, linked ? -threshold : values.gain->load());
        clipper.bumpChangeCounter();

        // Choices and switches are continuous to the host and automation ramps send a new
        // value every block; only a change of the rounded value is a change.
        if (parameterID == values.shapeID)
        {
            clipper.setParameter (MultiModeClipper::shapeParameter, newValue);
            clipper.bumpChangeCounter();
        }
        else if (parameterID == values.modeID)
        {
            if (const auto mode = juce::roundToInt (newValue); mode != clipper.getCurrentModeId())
                clipper.setMode (mode);
        }
        else if (parameterID == values.enableID)
        {
            if (const auto enabled = juce::roundToInt (newValue) != 0; enabled != clipper.isEnabled())
                clipper.setEnabled (enabled);
        }
    }

    if (parameterID == ParameterIDs::crossoverLow || parameterID == ParameterIDs::crossoverHigh)
        splitter.setCrossoverFrequencies (crossoverLowValue->load(), crossoverHighValue->load());

    updateOutputClipperCeiling();

    if (parameterID == ParameterIDs::layout)
    {
        if (const auto layout = juce::roundToInt (newValue); layout != currentLayout)
        {
            currentLayout = layout;
            waveformCollector.clear();
        }
    }
    else if (parameterID == ParameterIDs::oversampling)
    {
        // Re-preparing resets the oversampler, an audible jump: only a new factor is worth it.
        if (const auto index = juce::roundToInt (newValue); index != oversampling.getIndex())
        {
            oversampling.setIndex (index);
            reprepareRequested = true;
        }
    }

    resetMeasurements();
}

void TamrickAudioProcessor::setModeChangeCallback (MultiModeClipper& section, std::function<void()> callback)
{
    // The old function is destroyed outside the lock, once no parameter change can be using it.
    std::function<void()> previous;
    {
        const juce::ScopedLock sl (processingLock);
        previous = std::exchange (section.onModeChange, std::move (callback));
    }
}

void TamrickAudioProcessor::updateOutputClipperCeiling()
{
    const auto& post = sectionParameters.getReference (sections.size() - 1);
    const auto threshold = post.threshold->load();
    const bool linked = juce::roundToInt (post.link->load()) != 0;
    const bool enabled = juce::roundToInt (post.enable->load()) != 0;
    const auto ceiling = threshold + (linked ? -threshold : post.gain->load());

    outputClipper.setParameter (0, (enabled && ceiling <= 0.0f) ? ceiling : 0.0f);
    outputClipper.bumpChangeCounter();
}

void TamrickAudioProcessor::resetMeasurements()
{
    for (auto& level : levelData)
        level.resetMaxima();
    inputLoudnessMeter.reset();
    outputLoudnessMeter.reset();
}

//==============================================================================
void TamrickAudioProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    {
        const juce::ScopedLock sl (processingLock);

        const auto channels = getBusCount (true) > 0 ? getChannelCountOfBus (true, 0) : 0;
        sampleRate = newSampleRate;
        blockSize = juce::jmax (1, maximumBlockSize);

        spectrumAccumulator.prepare (sampleRate);
        for (auto& level : levelData)
            level.prepare (sampleRate, 300.0f);

        inputLoudnessMeter.prepare (sampleRate, channels, blockSize, 30);
        outputLoudnessMeter.prepare (sampleRate, channels, blockSize, 30);
        inputLoudnessMeter.fillReadout (inputReadout);
        outputLoudnessMeter.fillReadout (outputReadout);

        waveformCollector.prepare (sampleRate, 5.0f);
        inputCopy.setSize (2, blockSize);
        oversampling.prepare (sampleRate, blockSize, channels);

        // Sized once for the largest factor, so later factor changes on the audio thread only
        // remake views into these buffers.
        splitter.reserve (juce::jmax (1, channels), blockSize * OversamplingManager::maximumFactor);
        midSide.reserve (blockSize * OversamplingManager::maximumFactor);

        // Long enough for the latency of every factor, so bypassing never needs more. The first
        // block takes the bypass as it finds it, "enable" and the host's own bypass alike (the host
        // tells the latter only by calling processBlockBypassed), with no crossfade.
        bypass.prepare (channels, blockSize, oversampling.getMaximumLatency(),
                        juce::roundToInt (bypassCrossfadeSeconds * sampleRate));
        chainRunning = false;

        prepareOversampledChainLocked();
    }
    reportLatencyIfChanged();
}

void TamrickAudioProcessor::prepareOversampledChain()
{
    {
        const juce::ScopedLock sl (processingLock);
        prepareOversampledChainLocked();
    }
    reportLatencyIfChanged();
}

void TamrickAudioProcessor::prepareOversampledChainLocked()
{
    // Cleared before preparing: a change arriving meanwhile asks again and is not lost.
    reprepareRequested = false;
    preparedOversamplingIndex = oversampling.getIndex();

    const auto factor = oversampling.getFactor();
    const auto spec = getProcessSpec (sampleRate * factor, blockSize * factor);

    for (const auto& section : sections)
        section.clipper->prepare (spec);

    splitter.prepare (spec);
    midSide.resize (blockSize * factor);
    oversampling.resetCurrentOversampler();
    chainLatency = oversampling.getLatency();
}

void TamrickAudioProcessor::reportLatencyIfChanged()
{
    const auto latency = oversampling.getLatency();
    if (reportedLatency.exchange (latency) != latency)
        setLatencySamples (latency);
}

//==============================================================================
void TamrickAudioProcessor::processAudioBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processRoad (buffer, false);
}

void TamrickAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processRoad (buffer, true);
}

void TamrickAudioProcessor::processRoad (juce::AudioBuffer<float>& buffer, bool hostBypassed)
{
    juce::ScopedNoDenormals noDenormals;
    bool chainPrepared = false;

    replaceNonFiniteSamples (buffer);

    {
        const juce::ScopedLock sl (processingLock);

        if (reprepareRequested.load() || preparedOversamplingIndex != oversampling.getIndex())
        {
            prepareOversampledChainLocked();
            chainPrepared = true;
        }

        // Bypassed, the input comes out delayed by the latency the host compensates, so a switch
        // does not move the track in time; a switch while playing is a short crossfade.
        bypass.setBypassed (hostBypassed || juce::roundToInt (enableValue->load()) == 0);

        // A host block longer than announced runs as consecutive pieces of the prepared size.
        const int total = buffer.getNumSamples();
        for (int start = 0; start < total; start += blockSize)
        {
            auto chunk = viewOf (buffer, start, juce::jmin (blockSize, total - start));
            juce::dsp::AudioBlock<float> block (chunk);
            bypass.pushInput (block);

            if (bypass.isProcessedAudible())
            {
                startChainIfStopped();
                processChunk (chunk);
            }
            else
            {
                chainRunning = false;
            }

            bypass.mix (block, chainLatency);
        }
    }

    if (chainPrepared)
        reportLatencyIfChanged();
}

void TamrickAudioProcessor::startChainIfStopped()
{
    // Filters that did not run since some earlier audio still hold it, and would play it back.
    if (! chainRunning)
    {
        oversampling.resetCurrentOversampler();
        splitter.reset();
    }
    else if (currentLayout != runningLayout && currentLayout == ParameterIDs::multiBand)
    {
        splitter.reset();
    }

    chainRunning = true;
    runningLayout = currentLayout;
}

void TamrickAudioProcessor::processChunk (juce::AudioBuffer<float>& chunk)
{
    juce::dsp::AudioBlock<float> block (chunk);

    inputLoudnessMeter.processBlock (chunk);
    inputLoudnessMeter.fillReadout (inputReadout);
    waveformCollector.pushBlock (0, block, 1.0f);

    // The input's level data is fed together with the output's at the end, from a copy. Level
    // data takes mono and stereo blocks only: other blocks leave the copy empty.
    juce::dsp::AudioBlock<float> input;
    if (block.getNumChannels() <= (size_t) juce::jmin (2, inputCopy.getNumChannels()))
    {
        input = juce::dsp::AudioBlock<float> (inputCopy).getSubsetChannelBlock (0, block.getNumChannels())
                                                         .getSubBlock (0, block.getNumSamples());
        input.copyFrom (block);
    }

    if (currentLayout == ParameterIDs::multiBand)
        spectrumAccumulator.pushBlock (block);

    block.multiplyBy (juce::Decibels::decibelsToGain ((float) juce::roundToInt (inGainValue->load())));

    auto oversampled = oversampling.processSamplesUp (block);

    switch (currentLayout)
    {
        case ParameterIDs::singleBand:
            singleClipper.process (juce::dsp::ProcessContextReplacing<float> (oversampled));
            break;

        case ParameterIDs::multiBand:
            processMultiBand (oversampled);
            break;

        case ParameterIDs::midSide:
            if (oversampled.getNumChannels() == 2)
            {
                midSide.encode (oversampled);
                auto side = midSide.getSideBlock();
                auto mid = midSide.getMidBlock();
                sideClipper.process (juce::dsp::ProcessContextReplacing<float> (side));
                midClipper.process (juce::dsp::ProcessContextReplacing<float> (mid));
                midSide.decode (oversampled);
            }
            break;

        case ParameterIDs::leftRight:
            if (oversampled.getNumChannels() > 0)
            {
                auto left = oversampled.getSingleChannelBlock (0);
                leftClipper.process (juce::dsp::ProcessContextReplacing<float> (left));
                auto right = oversampled.getSingleChannelBlock (oversampled.getNumChannels() > 1 ? 1 : 0);
                rightClipper.process (juce::dsp::ProcessContextReplacing<float> (right));
            }
            break;

        default:
            break;
    }

    postClipper.process (juce::dsp::ProcessContextReplacing<float> (oversampled));
    oversampling.processSamplesDown (block);
    outputClipper.process (juce::dsp::ProcessContextReplacing<float> (block));

    LevelData::pushStereoBlocks (levelData[0], levelData[1], input, levelData[2], levelData[3], block);
    waveformCollector.pushBlock (1, block, 1.0f);
    outputLoudnessMeter.processBlock (chunk);
    outputLoudnessMeter.fillReadout (outputReadout);

    shortTermDifference = outputReadout.shortTerm.load() - inputReadout.shortTerm.load();
    const auto inputPeak = peakDecibels (levelData[0], levelData[1]);
    const auto outputPeak = peakDecibels (levelData[2], levelData[3]);
    inputPeakDecibels = inputPeak;
    outputPeakDecibels = outputPeak;
    peakDifference = outputPeak - inputPeak;
}

void TamrickAudioProcessor::processMultiBand (juce::dsp::AudioBlock<float>& block)
{
    splitter.split (block);

    auto low = splitter.getLowBand();
    auto mid = splitter.getMidBand();
    auto high = splitter.getHighBand();
    lowBandClipper.process (juce::dsp::ProcessContextReplacing<float> (low));
    midBandClipper.process (juce::dsp::ProcessContextReplacing<float> (mid));
    highBandClipper.process (juce::dsp::ProcessContextReplacing<float> (high));

    const auto solo = juce::roundToInt (soloBandValue->load());
    if (solo >= ParameterIDs::soloLow && solo <= ParameterIDs::soloHigh)
    {
        splitter.sumBands (block, &solo, 1);
        return;
    }

    int active[3];
    int numActive = 0;
    for (int band = 0; band < 3; ++band)
        if (juce::roundToInt (bandMuteValues[band]->load()) == 0)
            active[numActive++] = band;

    // All three muted with nothing soloed gives the full sum rather than silence.
    if (numActive > 0)
        splitter.sumBands (block, active, numActive);
    else
        splitter.sumAllBands (block);
}

//==============================================================================
juce::AudioProcessorEditor* TamrickAudioProcessor::createEditor()
{
    return new TamrickAudioProcessorEditor (*this);
}
