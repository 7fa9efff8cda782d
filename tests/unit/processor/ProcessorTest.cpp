/*
 * Unit tests for the processor's parameter table, defaults, bypass, gain staging, the four
 * layouts, oversampling latency, meter resets, the waveform, mode callbacks, block splitting and
 * allocation on the audio thread. Every test builds its own processor, usually through the
 * Prepared helper, so no state carries from one test to the next. The usual pattern is to set
 * parameters with set, process with run or runInBlocks, then compare samples or readouts.
 * Parameter changes are made before the block that should see them, because some of them, such as
 * the latency, only take effect at the next processBlock.
 */
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/ProcessorSupport.h"
#include "support/TestSignals.h"

#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>

using namespace processor_test;

//==============================================================================
TEST (Processor, SeventyParametersInHostOrderWithNamesAndDefaultTexts)
{
    TamrickAudioProcessor p;
    const auto& parameters = p.getParameters();
    // One global enable, then seven parameters for each of the nine sections, then six globals: 1
    // + 9 × 7 + 6 = 70. Adding a parameter anywhere shifts the host index of every parameter after
    // it.
    ASSERT_EQ (parameters.size(), 70);

    juce::StringArray expectedIDs { "enable" };
    // IDs are grouped by section rather than by kind: after "enable" come "threshold_" through
    // "link_" for the first entry of sectionIDs, then the same seven for the next section.
    for (const auto& section : ParameterIDs::sectionIDs)
        for (const auto* prefix : { "threshold_", "shape_", "mode_", "gain_", "enable_", "mute_", "link_" })
            expectedIDs.add (prefix + section);
    expectedIDs.addArray ({ "crossover_low", "crossover_high", "solo_band", "layout", "in_gain", "oversampling" });

    for (int i = 0; i < 70; ++i)
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (parameters[i])->paramID, expectedIDs[i]) << i;

    struct Case { const char* id; const char* name; const char* text; };
    // Display names need not mirror the IDs: "shape_high_channel" shows as "Side Channel Shape",
    // matching sections[4] below. Decibels and hertz show one decimal, shape shows percent, and
    // choices and toggles show words.
    const Case cases[] = {
        { "enable", "Enabled", "Enabled" },
        { "threshold_low_band", "Low Band Threshold", "0.0dB" },
        { "shape_high_channel", "Side Channel Shape", "0%" },
        { "mode_single", "Clipper Type", "Soft I" },
        { "gain_post", "Post Gain", "0.0dB" },
        { "enable_left_channel", "Left Channel Enable", "On" },
        { "mute_mid_band", "Mid Band Mute", "Unmuted" },
        { "link_right_channel", "Right Channel Link", "Unlinked" },
        { "crossover_low", "XOver Low", "160.0Hz" },
        { "crossover_high", "XOver High", "3500.0Hz" },
        { "solo_band", "Solo Band", "None" },
        { "layout", "Layout", "Single Band" },
        { "in_gain", "Input Gain", "0.0dB" },
        { "oversampling", "Oversampling", "Off" },
    };
    for (const auto& c : cases)
    {
        auto* parameter = p.apvts.getParameter (c.id);
        ASSERT_NE (parameter, nullptr) << c.id;
        // A limit of 100 characters is enough for the full name, so truncation cannot hide a
        // mismatch.
        EXPECT_EQ (parameter->getName (100), c.name) << c.id;
        EXPECT_EQ (parameter->getCurrentValueAsText(), c.text) << c.id;
    }

    struct Text { const char* id; float value; const char* text; };
    // Values are given in each parameter's own range; convertTo0to1 turns them into the normalised
    // value that getText expects. Modes 3 and 4 check that neighbouring choice indices map to
    // different names.
    const Text texts[] = { { "threshold_post", -3.5f, "-3.5dB" }, { "shape_single", 0.25f, "25%" },
                           { "mode_low_band", 4.0f, "Boost" }, { "mode_low_band", 3.0f, "Pressure" } };
    for (const auto& t : texts)
    {
        auto* parameter = p.apvts.getParameter (t.id);
        EXPECT_EQ (parameter->getText (parameter->convertTo0to1 (t.value), 0), t.text);
    }
}

TEST (Processor, NewProcessorDefaults)
{
    TamrickAudioProcessor p;
    EXPECT_EQ (p.editorWidth.load(), 1068);
    EXPECT_EQ (p.editorHeight.load(), 800);
    // Nine sections, and the one at index 4 has the ID "high_channel" but shows "Side Channel".
    // Default mode id 1 matches the "Soft I" default text, while mode 0 gives the exact clip at
    // threshold seen in SingleBandHardClipAtThreshold.
    EXPECT_EQ (p.sections.size(), 9);
    EXPECT_EQ (p.sections[4].displayName, "Side Channel");
    EXPECT_EQ (p.sections[4].sectionId, "high_channel");
    for (const auto& section : p.sections)
        EXPECT_EQ (section.clipper->getCurrentModeId(), 1) << section.sectionId;
    EXPECT_FLOAT_EQ (p.getOutputClipper().getCeiling(), 1.0f);
    EXPECT_EQ (p.getLatencySamples(), 0);
    // -100 dB is the floor the input peak readout starts at, the same floor used with
    // gainToDecibels further down.
    EXPECT_EQ (p.inputPeakDecibels.load(), -100.0f);
}

TEST (Processor, DefaultsPassAudioBelowFullScaleBitForBit)
{
    // With defaults (0 dB thresholds, ceiling 1.0), a 0.9 sine stays below every clip point, so
    // the output must equal the input exactly, not just nearly.
    for (const auto set : { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono() })
    {
        Prepared prepared (set);
        auto input = sine (set.size(), 4 * blockSize, 0.9f);
        auto output = input;
        runInBlocks (prepared.p, output);
        EXPECT_TRUE (identical (input, output)) << set.getDescription();
    }
}

TEST (Processor, BypassPassesAudioAndFeedsNoMeter)
{
    Prepared prepared;
    auto& p = prepared.p;
    auto loud = constant (2, blockSize, 0.5f);
    // This block loads the meter first; the assertion guards that precondition, so the later check
    // that bypass leaves the meter alone actually means something.
    run (p, loud);
    ASSERT_GT (p.levelData[0].getReadout().maxPeak, 0.4);

    set (p, "threshold_single", -12.0f);
    set (p, "mode_single", 0.0f);
    // Index 0 is "enable", as the ID-order test proves. Setting it through the parameter notifies
    // listeners the way a host would.
    p.getParameters()[0]->setValueNotifyingHost (0.0f);   // "enable" off

    // The first block crossfades from the processed audio to the input; from then on the input
    // passes bit for bit (no latency without oversampling) and no meter is fed.
    auto fading = constant (2, blockSize, 2.0f);
    // The processed path would hard-clip 2.0 at -12 dB. The last sample being exactly 2.0 shows
    // the crossfade ended inside this block and plain input followed.
    run (p, fading);
    ASSERT_GT (p.getBypassCrossfadeLength(), 0);
    ASSERT_LT (p.getBypassCrossfadeLength(), blockSize);
    EXPECT_EQ (fading.getSample (0, blockSize - 1), 2.0f);

    // Captured after the crossfade block. A fully bypassed block must leave the peak and the
    // short-term loudness exactly as they were, even with 3.0 input above full scale.
    const auto peakBefore = p.levelData[0].getReadout().maxPeak;
    const auto loudnessBefore = p.inputReadout.shortTerm.load();
    auto input = constant (2, blockSize, 3.0f);
    auto output = input;
    run (p, output);
    EXPECT_TRUE (identical (input, output));
    EXPECT_EQ (p.levelData[0].getReadout().maxPeak, peakBefore);
    EXPECT_EQ (p.inputReadout.shortTerm.load(), loudnessBefore);
}

TEST (Processor, InputGainMovesInWholeDecibels)
{
    struct Case { float parameter; float appliedDecibels; };
    // Each pair is the parameter value and the decibels actually applied. The cases pin down
    // rounding at the halves: 0.5 and -0.5 both give 0, while 1.5 gives 2.
    const Case cases[] = { { 2.4f, 2.0f }, { -0.5f, 0.0f }, { 0.5f, 0.0f }, { 1.5f, 2.0f }, { -6.0f, -6.0f }, { -17.6f, -18.0f } };
    for (const auto& c : cases)
    {
        Prepared prepared;
        set (prepared.p, "in_gain", c.parameter);
        auto buffer = constant (2, blockSize, 0.1f);
        run (prepared.p, buffer);
        // For example, 2 dB applied gives 0.1 × 10^(2/20) ≈ 0.1259, checked on channel 1 at sample
        // 100.
        EXPECT_FLOAT_EQ (buffer.getSample (1, 100), 0.1f * std::pow (10.0f, c.appliedDecibels / 20.0f)) << c.parameter;
    }
}

TEST (Processor, OutputClipperCeilingFollowsThePostSection)
{
    struct Case { float threshold, gain; bool linked, enabled; float ceilingDecibels; };
    // The cases show the ceiling as post threshold plus post gain, capped at 0 dB, only when the
    // post section is enabled and unlinked. For example, -6 + 3 gives -3 dB, -6 + 9 caps to 0 dB,
    // and -12 - 6 gives -18 dB. Disabled or linked gives 0 dB.
    const Case cases[] = {
        { 0.0f, 0.0f, false, true, 0.0f },
        { -6.0f, 3.0f, false, true, -3.0f },
        { -6.0f, 9.0f, false, true, 0.0f },
        { -6.0f, -3.0f, false, false, 0.0f },
        { -6.0f, -3.0f, true, true, 0.0f },
        { -12.0f, -6.0f, false, true, -18.0f },
    };
    for (const auto& c : cases)
    {
        // No prepareToPlay and no block: the ceiling follows the parameter changes directly.
        TamrickAudioProcessor p;
        set (p, "threshold_post", c.threshold);
        set (p, "gain_post", c.gain);
        set (p, "link_post", c.linked ? 1.0f : 0.0f);
        set (p, "enable_post", c.enabled ? 1.0f : 0.0f);
        EXPECT_NEAR (p.getOutputClipper().getCeiling(), juce::Decibels::decibelsToGain (c.ceilingDecibels), 1.0e-5f)
            << c.threshold << " " << c.gain << " " << c.linked << " " << c.enabled;
    }
}

TEST (Processor, LinkedGainIgnoresTheGainKnob)
{
    // Each render uses a fresh processor with the single section linked. A bit-for-bit match
    // between 0 dB and 12 dB of gain proves the knob has no effect while linked.
    auto render = [] (float gain)
    {
        Prepared prepared;
        set (prepared.p, "threshold_single", -6.0f);
        set (prepared.p, "link_single", 1.0f);
        set (prepared.p, "gain_single", gain);
        auto buffer = sine (2, 2 * blockSize, 0.3f);
        runInBlocks (prepared.p, buffer);
        return buffer;
    };
    EXPECT_TRUE (identical (render (0.0f), render (12.0f)));
}

TEST (Processor, SingleBandHardClipAtThreshold)
{
    Prepared prepared;
    set (prepared.p, "mode_single", 0.0f);
    set (prepared.p, "threshold_single", -6.0f);
    auto buffer = constant (2, blockSize, 0.9f);
    run (prepared.p, buffer);
    // 0.9 lies above the -6 dB threshold, so hard clipping flattens the constant to the threshold
    // level on both channels, early and late in the block.
    EXPECT_NEAR (buffer.getSample (0, 10), minus6dB, 1.0e-5f);
    EXPECT_NEAR (buffer.getSample (1, 500), minus6dB, 1.0e-5f);
}

TEST (Processor, LeftRightStereoAndMono)
{
    {
        Prepared prepared;
        // Layout 3 gives each channel its own section, so left clips at -6 dB and right at -12 dB
        // independently.
        set (prepared.p, "layout", 3.0f);
        set (prepared.p, "mode_left_channel", 0.0f);
        set (prepared.p, "threshold_left_channel", -6.0f);
        set (prepared.p, "mode_right_channel", 0.0f);
        set (prepared.p, "threshold_right_channel", -12.0f);
        auto buffer = constant (2, blockSize, 0.9f);
        run (prepared.p, buffer);
        EXPECT_NEAR (buffer.getSample (0, 100), minus6dB, 1.0e-5f);
        EXPECT_NEAR (buffer.getSample (1, 100), juce::Decibels::decibelsToGain (-12.0f), 1.0e-5f);
    }
    {
        // Mono: the left section, then the right section, process the one channel.
        Prepared prepared (juce::AudioChannelSet::mono());
        set (prepared.p, "layout", 3.0f);
        set (prepared.p, "mode_left_channel", 0.0f);
        set (prepared.p, "threshold_left_channel", -12.0f);
        set (prepared.p, "gain_left_channel", 6.0f);
        set (prepared.p, "mode_right_channel", 0.0f);
        set (prepared.p, "threshold_right_channel", -9.0f);
        auto buffer = constant (1, blockSize, 0.9f);
        run (prepared.p, buffer);
        // -12 dB clip, +6 dB makeup gives -6 dB; the right section clips that at -9 dB.
        EXPECT_NEAR (buffer.getSample (0, 100), juce::Decibels::decibelsToGain (-9.0f), 1.0e-5f);
    }
}

TEST (Processor, MidSideRunsOnStereoOnly)
{
    {
        Prepared prepared;
        // Layout 2 is mid/side. Equal channels carry no side, so both channels end at the -12 dB
        // clip level; encoding and decoding together therefore add no gain.
        set (prepared.p, "layout", 2.0f);
        set (prepared.p, "mode_mid_channel", 0.0f);
        set (prepared.p, "threshold_mid_channel", -12.0f);
        auto buffer = constant (2, blockSize, 0.9f);   // all mid, no side
        run (prepared.p, buffer);
        // The mid signal (0.9) is clipped at -12 dB, the side stays 0: both channels get the clip.
        const auto mid = juce::Decibels::decibelsToGain (-12.0f);
        EXPECT_NEAR (buffer.getSample (0, 100), mid, 1.0e-6f);
        EXPECT_NEAR (buffer.getSample (1, 100), mid, 1.0e-6f);
    }
    {
        // A mono block skips both sections: only the post section and the output clipper act.
        Prepared prepared (juce::AudioChannelSet::mono());
        set (prepared.p, "layout", 2.0f);
        // Both mid/side sections hard-clip at -18 dB, far below the 0.8 sine, so any processing
        // would show. Bit-identical output proves they were skipped.
        for (const auto* id : { "mid_channel", "high_channel" })
        {
            set (prepared.p, juce::String ("mode_") + id, 0.0f);
            set (prepared.p, juce::String ("threshold_") + id, -18.0f);
        }
        auto input = sine (1, blockSize, 0.8f);
        auto output = input;
        run (prepared.p, output);
        EXPECT_TRUE (identical (input, output));
    }
}

TEST (Processor, MultiBandMutesAndSolo)
{
    // A fresh processor per call keeps the renders comparable bit for bit. The low band hard-clips
    // at -12 dB and the mid band clips at -6 dB, and the given settings are applied on top.
    auto render = [] (std::initializer_list<std::pair<const char*, float>> settings)
    {
        Prepared prepared;
        set (prepared.p, "layout", 1.0f);
        set (prepared.p, "mode_low_band", 0.0f);
        set (prepared.p, "threshold_low_band", -12.0f);
        set (prepared.p, "threshold_mid_band", -6.0f);
        for (const auto& [id, value] : settings)
            set (prepared.p, id, value);
        // A 0.7 sine at 50 Hz plus a 0.2 sine at 0.6 radians per sample, the 4.6 kHz tone named
        // below.
        auto buffer = sine (2, 4 * blockSize, 0.7f, 50.0);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.addSample (ch, i, 0.2f * (float) std::sin (0.6 * i));
        runInBlocks (prepared.p, buffer);
        return buffer;
    };

    const auto unmuted = render ({});
    const auto allMuted = render ({ { "mute_low_band", 1.0f }, { "mute_mid_band", 1.0f }, { "mute_high_band", 1.0f } });
    // Muting all three bands gives the same output as muting none.
    EXPECT_TRUE (identical (unmuted, allMuted));

    const auto soloMid = render ({ { "solo_band", 1.0f } });
    const auto soloMidMuted = render ({ { "solo_band", 1.0f }, { "mute_mid_band", 1.0f } });
    // With the mid band soloed, muting that band changes nothing, while the solo itself does
    // change the output.
    EXPECT_TRUE (identical (soloMid, soloMidMuted));
    EXPECT_FALSE (identical (soloMid, unmuted));

    // Muting the low band removes the 50 Hz tone; the 4.6 kHz tone stays.
    const auto lowMuted = render ({ { "mute_low_band", 1.0f } });
    // The RMS of channel 0 from sample blockSize over the next three blocks, skipping the first
    // block.
    const auto rms = [] (const juce::AudioBuffer<float>& b) { return b.getRMSLevel (0, blockSize, 3 * blockSize); };
    EXPECT_LT (rms (lowMuted), 0.8f * rms (unmuted));
    // With only the 0.2 tone left, the RMS is 0.2 / √2 ≈ 0.141; the 0.03 tolerance leaves room for
    // what the band split adds or removes.
    EXPECT_NEAR (rms (lowMuted), 0.2f / std::sqrt (2.0f), 0.03f);
}

TEST (Processor, SpectrumIsFedOnlyInMultiBand)
{
    // Only layout 1, the multi-band one, feeds the spectrum accumulator; after the other layouts
    // every magnitude stays at 0.
    for (const auto layout : { 0, 1, 2, 3 })
    {
        Prepared prepared;
        set (prepared.p, "layout", (float) layout);
        auto buffer = sine (2, 8 * blockSize, 0.5f);
        runInBlocks (prepared.p, buffer);
        juce::Array<float> magnitudes;
        prepared.p.spectrumAccumulator.copyMagnitudes (magnitudes);
        float largest = 0.0f;
        for (auto m : magnitudes)
            largest = juce::jmax (largest, m);
        if (layout == 1)
            EXPECT_GT (largest, 0.0f);
        else
            EXPECT_EQ (largest, 0.0f) << layout;
    }
}

TEST (Processor, LatencyFollowsOversamplingAtTheNextBlock)
{
    Prepared prepared;
    auto& p = prepared.p;
    // JUCE's equiripple half-band oversamplers at maximum quality, made whole by the fractional
    // delay: the same at every host rate.
    struct Case { int index, latency; };
    // Latency in host samples for each oversampling index. The list ends on index 0, so the last
    // step checks that the latency falls back to none.
    const Case cases[] = { { 1, 49 }, { 2, 61 }, { 3, 65 }, { 4, 67 }, { 0, 0 } };
    int previous = 0;
    for (const auto& c : cases)
    {
        set (p, "oversampling", (float) c.index);
        // A parameter change alone leaves the reported latency at its previous value; only the
        // next processBlock applies the new factor.
        EXPECT_EQ (p.getLatencySamples(), previous) << "reported before the next block";
        auto buffer = sine (2, blockSize, 0.5f);
        run (p, buffer);
        EXPECT_EQ (p.getLatencySamples(), c.latency) << c.index;
        previous = p.getLatencySamples();
    }

    // Bypass keeps the latency reported for the factor in use.
    set (p, "oversampling", 2.0f);
    // Bypassed with factor index 2, the processor still reports a positive latency, so toggling
    // bypass does not change the delay the host compensates.
    p.getParameters()[0]->setValueNotifyingHost (0.0f);
    auto buffer = sine (2, blockSize, 0.5f);
    run (p, buffer);
    EXPECT_GT (p.getLatencySamples(), 0);
}

TEST (Processor, OversampledRoadDelaysByTheReportedLatency)
{
    for (const auto index : { 1, 2, 3, 4 })
    {
        Prepared prepared;
        set (prepared.p, "oversampling", (float) index);
        juce::AudioBuffer<float> buffer (2, 4 * blockSize);
        buffer.clear();
        // A single 0.5 impulse at sample 100 on both channels. Its largest output sample must land
        // latency samples later, within one sample, because the filters spread the peak.
        buffer.setSample (0, 100, 0.5f);
        buffer.setSample (1, 100, 0.5f);
        runInBlocks (prepared.p, buffer);
        const auto latency = prepared.p.getLatencySamples();
        int peakAt = 0;
        // The strict comparison keeps the earliest index when magnitudes tie.
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (std::abs (buffer.getSample (0, i)) > std::abs (buffer.getSample (0, peakAt)))
                peakAt = i;
        EXPECT_NEAR (peakAt, 100 + latency, 1) << index;
    }
}

TEST (Processor, EveryParameterChangeResetsTheMeasurements)
{
    Prepared prepared;
    auto& p = prepared.p;
    // 48000 samples of sine load the level meters and the integrated loudness before the change.
    auto buffer = sine (2, 48000, 0.5f);
    runInBlocks (p, buffer);
    ASSERT_GT (p.levelData[2].getReadout().maxPeak, 0.4);
    ASSERT_GT (p.outputReadout.integrated.load(), -100.0f);

    // A change to a section the current layout ignores still clears every held peak and the
    // integrated loudness, so resets do not depend on the layout.
    set (p, "threshold_left_channel", -3.0f);   // a section the layout does not use
    for (auto& level : p.levelData)
        EXPECT_EQ (level.getReadout().maxPeak, 0.0);
    EXPECT_EQ (p.outputLoudnessMeter.getIntegratedLoudness(), LoudnessReadout::noValue);
}

// The held peak and RMS readouts after a preset change (the host's program list) show what came
// out after it, although the meters' followers and RMS window still carry the louder preset: here
// "Initial Patch" after a loud one passes noise peaking at -1.9 dBFS unchanged.
TEST (Processor, PresetChangeHoldsOnlyTheLevelsThatCameAfterIt)
{
    Prepared prepared;
    auto& p = prepared.p;
    // A louder preset: +3 dB input into a -1.5 dB clip with +1 dB makeup and a -0.5 dB post
    // threshold, pushing the output peak above -1 dB.
    set (p, "in_gain", 3.0f);
    set (p, "threshold_single", -1.5f);
    set (p, "gain_single", 1.0f);
    set (p, "threshold_post", -0.5f);

    const auto peak = juce::Decibels::decibelsToGain (-1.9f);
    // Two rate-lengths of noise (seed 28), scaled so the peak over both channels and the whole
    // buffer is exactly -1.9 dBFS. The first half goes to the loud preset, the second half follows
    // the program change.
    auto noise = TestSignals::makeNoise (2, 2 * (int) rate, 28);
    noise.applyGain (peak / noise.getMagnitude (0, noise.getNumSamples()));

    // This buffer refers to the noise's own memory without copying, so processing overwrites the
    // first half only; the second half, copied below, is left untouched.
    auto loud = juce::AudioBuffer<float> (noise.getArrayOfWritePointers(), 2, 0, (int) rate);
    runInBlocks (p, loud);
    ASSERT_GT (p.outputPeakDecibels.load(), -1.0f);

    // Program 0 restores the defaults, as the in_gain check confirms.
    p.setCurrentProgram (0);
    ASSERT_EQ (p.apvts.getRawParameterValue ("in_gain")->load(), 0.0f);

    juce::AudioBuffer<float> after (2, (int) rate);
    for (int ch = 0; ch < 2; ++ch)
        after.copyFrom (ch, 0, noise, ch, (int) rate, (int) rate);
    const auto input = after;
    runInBlocks (p, after);
    // Defaults pass noise at -1.9 dBFS unchanged, so the input and output peaks must both equal
    // the peak of this second alone.
    ASSERT_TRUE (identical (after, input));

    const auto truePeak = juce::Decibels::gainToDecibels (after.getMagnitude (0, after.getNumSamples()), -100.0f);
    EXPECT_NEAR (p.outputPeakDecibels.load(), truePeak, 0.01f);
    EXPECT_NEAR (p.inputPeakDecibels.load(), truePeak, 0.01f);
    EXPECT_NEAR (p.peakDifference.load(), 0.0f, 0.01f);

    // The held RMS: the loudest 300 ms window of what came after, counting nothing before it.
    const auto window = (int) (0.3 * rate);
    for (int ch = 0; ch < 2; ++ch)
    {
        double sum = 0.0, loudest = 0.0;
        for (int i = 0; i < after.getNumSamples(); ++i)
        {
            sum += (double) after.getSample (ch, i) * after.getSample (ch, i);
            if (i >= window)
                sum -= (double) after.getSample (ch, i - window) * after.getSample (ch, i - window);
            loudest = juce::jmax (loudest, sum);
        }

        // levelData entries 2 and 3 are checked against channels 0 and 1.
        EXPECT_NEAR (p.levelData[2 + ch].getReadout().maxRms, std::sqrt (loudest / window), 1.0e-3) << ch;
    }
}

TEST (Processor, AutomationLeavesTheShortTermReadouts)
{
    // Every parameter change restarts the loudness measurements, but the short-term readouts of
    // the output panel keep showing the last 3 s of audio: a knob automated under a steady
    // -23 LUFS tone (997 Hz, where the K-weighting adds nothing) leaves them on the tone.
    const auto tone = sine (2, 6 * (int) rate, juce::Decibels::decibelsToGain (-23.0f));

    // Changes every 11 ms, every 107 ms and every 1 s, covering intervals shorter than a block as
    // well as longer ones.
    for (auto interval : { 0.011, 0.107, 1.0 })
    {
        Prepared prepared;
        auto& p = prepared.p;
        auto buffer = tone;
        auto nextChange = interval;
        auto knob = -1.0f;
        auto lowest = 0.0f, highest = -300.0f, largestDifference = 0.0f;

        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            // nextChange × rate is a sample index. A change that falls due inside a block is
            // applied at that block's start, and the loop skips any times already passed, so at
            // most one change happens per block.
            if (start >= nextChange * rate)
            {
                set (p, "threshold_low_band", knob);   // a section the layout does not use
                // The knob alternates -1, -2, -1, -2, so every set moves the value and really
                // notifies.
                knob = knob < -1.5f ? -1.0f : knob - 1.0f;

                while (nextChange * rate <= start)
                    nextChange += interval;
            }

            const auto length = juce::jmin (blockSize, buffer.getNumSamples() - start);
            // This block refers to the tone copy's memory, so it is processed in place.
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, length);
            run (p, block);

            // Checks begin only once 3 s of audio has gone through and the short-term window is
            // full. lowest starts at 0 and highest at -300, so the readouts set both bounds.
            if (start + length >= 3.0 * rate)
            {
                for (const auto* readout : { &p.inputReadout, &p.outputReadout })
                {
                    lowest = juce::jmin (lowest, readout->shortTerm.load());
                    highest = juce::jmax (highest, readout->shortTerm.load());
                }

                largestDifference = juce::jmax (largestDifference, std::abs (p.shortTermDifference.load()));
            }
        }

        EXPECT_NEAR (lowest, -23.0f, 0.1f) << "a change every " << interval << " s";
        EXPECT_NEAR (highest, -23.0f, 0.1f) << "a change every " << interval << " s";
        EXPECT_LT (largestDifference, 0.01f) << "a change every " << interval << " s";
    }
}

TEST (Processor, LayoutChangeClearsTheWaveform)
{
    Prepared prepared;
    auto& p = prepared.p;
    p.waveformCollector.setWidth (200);
    auto buffer = sine (2, 24000, 0.5f);
    runInBlocks (p, buffer);
    const auto before = p.waveformCollector.getRowCopy (0);
    ASSERT_GT (before.writeIndex, 0);

    // An unfilled waveform entry holds negative infinity.
    const auto isUnset = [] (float v) { return std::isinf (v) && v < 0.0f; };
    for (int row = 0; row < 2; ++row)
    {
        const auto filled = p.waveformCollector.getRowCopy (row);
        ASSERT_TRUE (std::any_of (filled.history.begin(), filled.history.end(), [&] (float v) { return ! isUnset (v); })) << row;
    }

    // With no block in between, both rows must return to the unfilled state with write index 0.
    set (p, "layout", 1.0f);
    for (int row = 0; row < 2; ++row)
    {
        const auto after = p.waveformCollector.getRowCopy (row);
        EXPECT_EQ (after.writeIndex, 0);
        EXPECT_TRUE (std::all_of (after.history.begin(), after.history.end(), isUnset)) << row;
    }
}

TEST (Processor, ModeChangeCallsBackOnTheChangingThread)
{
    TamrickAudioProcessor p;
    std::thread::id calledOn;
    int calls = 0;
    // The callback records which thread calls it. A mode change made on another thread must call
    // it there, exactly once, before that thread is joined.
    p.midBandClipper.onModeChange = [&] { calledOn = std::this_thread::get_id(); ++calls; };

    std::thread other ([&] { set (p, "mode_mid_band", 4.0f); });
    const auto otherId = other.get_id();
    other.join();
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (calledOn, otherId);
    EXPECT_EQ (p.midBandClipper.getCurrentModeId(), 4);
    // Cleared because calls and calledOn are destroyed before p.
    p.midBandClipper.onModeChange = nullptr;
}

TEST (Processor, LongHostBlocksMatchWellBehavedOnes)
{
    for (const auto layout : { 0, 1, 2, 3 })
    {
        // Renders with the same settings in host blocks of blockSize and of 3 × blockSize.
        // Oversampling is on and the first section of every layout clips at -6 dB, so a
        // bit-for-bit match shows that long blocks are processed like short ones.
        auto render = [layout] (int hostBlock)
        {
            Prepared prepared;
            set (prepared.p, "layout", (float) layout);
            set (prepared.p, "oversampling", 1.0f);
            set (prepared.p, "threshold_single", -6.0f);
            set (prepared.p, "threshold_low_band", -6.0f);
            set (prepared.p, "threshold_mid_channel", -6.0f);
            set (prepared.p, "threshold_left_channel", -6.0f);
            auto buffer = sine (2, 6 * blockSize, 0.8f);
            runInBlocks (prepared.p, buffer, hostBlock);
            return buffer;
        };
        EXPECT_TRUE (identical (render (blockSize), render (3 * blockSize))) << layout;
    }
}

TEST (Processor, BlockBeforePrepareDoesNotCrash)
{
    TamrickAudioProcessor p;
    // This block is processed without prepareToPlay.
    set (p, "in_gain", -6.0f);
    auto buffer = constant (2, 300, 0.5f);
    run (p, buffer);
    // Unprepared: the oversampled block is empty, but input gain and the output clipper apply.
    EXPECT_NEAR (buffer.getSample (0, 10), 0.5f * minus6dB, 1.0e-5f);
}

TEST (Processor, AudioThreadAllocatesNothingAfterPreparation)
{
    Prepared prepared;
    auto& p = prepared.p;
    p.waveformCollector.setWidth (300);
    auto buffer = sine (2, blockSize, 0.9f);
    const juce::String thresholdID ("threshold_single");

    for (const auto layout : { 0, 1, 2, 3 })
    {
        // Each layout steps through every factor and then back to 2, so switches down as well as
        // up happen under the counter.
        for (const auto index : { 0, 1, 2, 3, 4, 2 })
        {
            set (p, "layout", (float) layout);
            set (p, "oversampling", (float) index);
            std::size_t counted = 0;
            {
                // The scope counts heap allocations made while it lives. Both runs and the direct
                // parameterChanged call fall inside it, so an allocation anywhere there fails this
                // layout and factor pair.
                AllocationCounter::Scope scope;
                run (p, buffer);       // re-prepares the chain for the new factor first
                run (p, buffer);
                // Automation reaches parameterChanged on the audio thread. (JUCE's own
                // notification path in front of it is not ours to test.)
                p.parameterChanged (thresholdID, -3.0f);
                counted = scope.count();
            }
            EXPECT_EQ (counted, 0u) << "layout " << layout << " oversampling " << index;
        }
    }
}
