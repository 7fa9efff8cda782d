// The processor in real use: whatever starts running again starts clean, bypass keeps the
// reported latency and switches without a click, a non-finite input sample passes without
// poisoning anything, and automating a choice within one rounded value changes nothing.
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/ProcessorSupport.h"
#include "support/TestSignals.h"

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace processor_test;

namespace
{
constexpr int twentyMs = (int) (rate * 0.02);
const std::array<int, 5> latencies { 0, 49, 61, 65, 67 };

/** A buffer of the given length from a function of the sample index and the channel. */
juce::AudioBuffer<float> make (int numSamples, const std::function<float (int, int)>& signal, int numChannels = 2)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, signal (i, ch));
    return buffer;
}

float peakOf (const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        peak = juce::jmax (peak, maxAbs (buffer, ch));
    return peak;
}

float silence (int, int) { return 0.0f; }

std::function<float (int, int)> tone (float amplitude, double frequency = 997.0)
{
    return [amplitude, frequency] (int i, int) { return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate); };
}

/** Runs a signal through and returns the output. */
juce::AudioBuffer<float> render (TamrickAudioProcessor& p, int numSamples, const std::function<float (int, int)>& signal)
{
    auto buffer = make (numSamples, signal, p.getTotalNumInputChannels());
    runInBlocks (p, buffer);
    return buffer;
}

void setEnabled (TamrickAudioProcessor& p, bool enabled)
{
    p.getParameters()[0]->setValueNotifyingHost (enabled ? 1.0f : 0.0f);
}

/** Bypass by "enable" or by the host's own bypass, which calls processBlockBypassed instead. */
enum class BypassKind { parameter, host };

struct Bypasser
{
    TamrickAudioProcessor& p;
    BypassKind kind;
    bool bypassed = false;

    void set (bool shouldBypass)
    {
        bypassed = shouldBypass;
        if (kind == BypassKind::parameter)
            setEnabled (p, ! shouldBypass);
    }

    juce::AudioBuffer<float> render (int numSamples, const std::function<float (int, int)>& signal)
    {
        auto buffer = make (numSamples, signal);
        juce::MidiBuffer midi;
        for (int start = 0; start < numSamples; start += blockSize)
        {
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, numSamples - start));
            if (kind == BypassKind::host && bypassed)
                p.processBlockBypassed (view, midi);
            else
                p.processBlock (view, midi);
        }
        return buffer;
    }
};

const char* nameOf (BypassKind kind) { return kind == BypassKind::host ? "host bypass" : "enable"; }

/** The largest difference between neighbouring samples. */
float largestStep (const juce::AudioBuffer<float>& buffer, int from = 1)
{
    float step = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = juce::jmax (1, from); i < buffer.getNumSamples(); ++i)
            step = juce::jmax (step, std::abs (buffer.getSample (ch, i) - buffer.getSample (ch, i - 1)));
    return step;
}

int peakPosition (const juce::AudioBuffer<float>& buffer)
{
    int at = 0;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (0, i)) > std::abs (buffer.getSample (0, at)))
            at = i;
    return at;
}

const auto below90dB = juce::Decibels::decibelsToGain (-90.0f);

/** In Gain at its maximum into the clipper at its lowest threshold: processed audio plainly differs
    from the input, so any of it in a bypassed output shows. */
void setAudibleSettings (TamrickAudioProcessor& p, int oversamplingIndex)
{
    set (p, "oversampling", (float) oversamplingIndex);
    set (p, "in_gain", 18.0f);
    set (p, "threshold_single", -18.0f);
}

/** A hard clip at -6 dB: a tone at 0.9 through it differs plainly from the tone, so a bypass
    switched without a crossfade would jump. */
void setHardClip (TamrickAudioProcessor& p, int oversamplingIndex)
{
    set (p, "oversampling", (float) oversamplingIndex);
    set (p, "mode_single", 0.0f);
    set (p, "threshold_single", -6.0f);
}

/** Eight blocks of the signal through the bypasser; at the start of a block that `switches`
    names, the bypass is set as it says. */
juce::AudioBuffer<float> renderSwitching (Bypasser& bypass, const std::function<float (int, int)>& signal,
                                          std::initializer_list<std::pair<int, bool>> switches)
{
    juce::AudioBuffer<float> out (2, 8 * blockSize);
    for (int block = 0; block < 8; ++block)
    {
        for (const auto& [at, bypassed] : switches)
            if (at == block)
                bypass.set (bypassed);
        const auto start = block * blockSize;
        const auto piece = bypass.render (blockSize, [&] (int i, int ch) { return signal (start + i, ch); });
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start, piece, ch, 0, blockSize);
    }
    return out;
}

/** Deterministic noise with peaks near full scale, different on each channel. */
juce::AudioBuffer<float> noise (int numSamples, int seed = 42)
{
    return TestSignals::makeNoise (2, numSamples, seed, 0.95f);
}

std::function<float (int, int)> samplesOf (const juce::AudioBuffer<float>& buffer)
{
    return [&buffer] (int i, int ch) { return buffer.getSample (ch, i); };
}

/** The input delayed by a latency that may change: latencyAt (i) is the latency in force at sample i. */
juce::AudioBuffer<float> delayed (const juce::AudioBuffer<float>& input, const std::function<int (int)>& latencyAt)
{
    return make (input.getNumSamples(), [&] (int i, int ch)
    {
        const auto from = i - latencyAt (i);
        return from >= 0 ? input.getSample (ch, from) : 0.0f;
    }, input.getNumChannels());
}

juce::AudioBuffer<float> delayed (const juce::AudioBuffer<float>& input, int latency)
{
    return delayed (input, [latency] (int) { return latency; });
}
} // namespace

//==============================================================================
TEST (ProcessorContinuity, MultiBandAfterAnotherLayoutStartsFromClearedFilters)
{
    // A tone through the splitter, then Single Band for 1.2 s and a moment of silence, then Multi
    // Band again on silence: what the splitter held from the tone must not come out.
    for (const auto amplitude : { 0.9f, 0.25f })
    {
        for (const auto index : { 0, 2, 4 })
        {
            Prepared prepared;
            auto& p = prepared.p;
            set (p, "oversampling", (float) index);
            set (p, "layout", 1.0f);
            render (p, 24000, tone (amplitude));
            set (p, "layout", 0.0f);
            render (p, 57600, tone (amplitude));
            render (p, 2400, silence);
            set (p, "layout", 1.0f);
            const auto out = render (p, twentyMs, silence);
            EXPECT_LT (peakOf (out), below90dB) << amplitude << " at oversampling " << index;
        }
    }
}

TEST (ProcessorContinuity, UnbypassedChainStartsFromClearedFilters)
{
    // A tone, a while bypassed, then processing again on silence: neither the oversampler nor the
    // splitter may replay the tone they held when the bypass stopped them.
    for (const auto kind : { BypassKind::parameter, BypassKind::host })
    {
        for (const auto layout : { 0, 1, 2, 3 })
        {
            for (const auto index : { 1, 2, 4 })
            {
                Prepared prepared;
                auto& p = prepared.p;
                set (p, "layout", (float) layout);
                set (p, "oversampling", (float) index);
                Bypasser bypass { p, kind };
                bypass.render (48000, tone (0.5f));
                bypass.set (true);
                bypass.render (24000, silence);
                bypass.set (false);
                const auto out = bypass.render (twentyMs, silence);
                EXPECT_LT (peakOf (out), below90dB) << nameOf (kind) << ", layout " << layout << ", oversampling " << index;
            }
        }
    }
}

//==============================================================================
TEST (ProcessorContinuity, BypassDelaysTheInputByTheReportedLatency)
{
    for (const auto kind : { BypassKind::parameter, BypassKind::host })
    {
        for (int index = 0; index < 5; ++index)
        {
            int position[2] {};
            for (const auto bypassed : { false, true })
            {
                Prepared prepared;
                auto& p = prepared.p;
                set (p, "oversampling", (float) index);
                Bypasser bypass { p, kind };
                bypass.render (blockSize, silence);
                bypass.set (bypassed);
                bypass.render (blockSize, silence);   // past the crossfade
                const auto out = bypass.render (4 * blockSize, [] (int i, int) { return i == 100 ? 0.5f : 0.0f; });
                EXPECT_EQ (p.getLatencySamples(), latencies[(size_t) index]);
                position[bypassed ? 1 : 0] = peakPosition (out);

                // Bypassed, the delayed input comes out untouched.
                if (bypassed)
                {
                    EXPECT_EQ (out.getSample (0, 100 + p.getLatencySamples()), 0.5f);
                    EXPECT_EQ (peakOf (out), 0.5f);
                }
            }
            EXPECT_EQ (position[0], 100 + latencies[(size_t) index]) << nameOf (kind) << ", oversampling " << index;
            EXPECT_EQ (position[1], position[0]) << nameOf (kind) << ", oversampling " << index;
        }
    }
}

TEST (ProcessorContinuity, BypassSwitchesCrossfadeBothWays)
{
    // A clipped sine, its bypass switched on and off in the middle of blocks' worth of audio. The
    // processed and the bypassed signal differ (the clip), so a hard switch would jump; the
    // crossfade keeps every step within what the two signals make on their own.
    for (const auto kind : { BypassKind::parameter, BypassKind::host })
    {
        for (int index = 0; index < 5; ++index)
        {
            Prepared processedOnly, toggled;
            setHardClip (processedOnly.p, index);
            setHardClip (toggled.p, index);

            const auto input = tone (0.9f, 440.0);
            Bypasser plain { processedOnly.p, kind };
            const auto processed = plain.render (8 * blockSize, input);
            const auto dry = make (8 * blockSize, input);
            const auto ownStep = juce::jmax (largestStep (processed, blockSize), largestStep (dry));

            Bypasser bypass { toggled.p, kind };
            const auto out = renderSwitching (bypass, input, { { 3, true }, { 6, false } });

            EXPECT_LE (largestStep (out, blockSize), ownStep * 1.02f) << nameOf (kind) << ", oversampling " << index;

            // Before the switch and after both crossfades the output is the processed signal; in
            // the middle of the bypass it is the input delayed by the latency.
            const auto latency = latencies[(size_t) index];
            const auto crossfade = toggled.p.getBypassCrossfadeLength();
            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = blockSize; i < 3 * blockSize; ++i)
                    ASSERT_EQ (out.getSample (ch, i), processed.getSample (ch, i)) << i;
                for (int i = 3 * blockSize + crossfade; i < 6 * blockSize; ++i)
                    ASSERT_EQ (out.getSample (ch, i), dry.getSample (ch, i - latency)) << i;
            }
            // The processed chain restarted from cleared filters at the switch back, so it takes
            // the oversampler's length to sound exactly as before.
            for (int i = 7 * blockSize; i < 8 * blockSize; ++i)
                ASSERT_NEAR (out.getSample (0, i), processed.getSample (0, i), 1.0e-6f) << i;
        }
    }
}

//==============================================================================
// Bypassed before it plays (a session saved bypassed, a host restoring state before or after the
// preparation), an instance gives the input delayed by the latency from its first sample: there
// is no processed audio that was ever heard to fade from.
TEST (ProcessorContinuity, BypassedFromTheStartIsTheDelayedInputFromTheFirstSample)
{
    struct Start
    {
        const char* name;
        std::function<void (TamrickAudioProcessor&, Bypasser&, int)> setUp;
    };
    const Start starts[] = {
        { "bypassed before the preparation", [] (TamrickAudioProcessor& p, Bypasser& bypass, int index)
          {
              setAudibleSettings (p, index);
              bypass.set (true);
              p.prepareToPlay (rate, blockSize);
          } },
        { "bypassed state restored after the preparation", [] (TamrickAudioProcessor& p, Bypasser& bypass, int index)
          {
              TamrickAudioProcessor saved;
              setAudibleSettings (saved, index);
              if (bypass.kind == BypassKind::parameter)
                  setEnabled (saved, false);
              juce::MemoryBlock state;
              saved.getStateInformation (state);

              p.prepareToPlay (rate, blockSize);
              p.setStateInformation (state.getData(), (int) state.getSize());
              bypass.bypassed = true;   // the host's own bypass is the host's, not in the state
          } },
        { "played, released, bypassed, prepared again", [] (TamrickAudioProcessor& p, Bypasser& bypass, int index)
          {
              p.prepareToPlay (rate, blockSize);
              setAudibleSettings (p, index);
              bypass.render (4 * blockSize, tone (0.5f));
              p.releaseResources();
              bypass.set (true);
              p.prepareToPlay (rate, blockSize);
          } },
        { "played bypassed, released, prepared again", [] (TamrickAudioProcessor& p, Bypasser& bypass, int index)
          {
              p.prepareToPlay (rate, blockSize);
              setAudibleSettings (p, index);
              bypass.render (4 * blockSize, tone (0.5f));
              bypass.set (true);
              bypass.render (4 * blockSize, tone (0.5f));
              p.releaseResources();
              p.prepareToPlay (rate, blockSize);
          } },
    };

    for (const auto kind : { BypassKind::parameter, BypassKind::host })
    {
        for (int index = 0; index < 5; ++index)
        {
            for (const auto& start : starts)
            {
                TamrickAudioProcessor p;
                Bypasser bypass { p, kind };
                start.setUp (p, bypass, index);

                const auto input = noise (8 * blockSize);
                const auto out = bypass.render (input.getNumSamples(), samplesOf (input));
                const auto where = juce::String (nameOf (kind)) + ", oversampling " + juce::String (index) + ", " + start.name;
                EXPECT_EQ (p.getLatencySamples(), latencies[(size_t) index]) << where;
                EXPECT_EQ (firstDifference (out, delayed (input, latencies[(size_t) index])), juce::String()) << where;
            }
        }
    }
}

TEST (ProcessorContinuity, ANewFactorWhileBypassedKeepsTheDelayedInput)
{
    // Bypassed from the start, the factor changes while playing: the chain is prepared again on
    // the audio thread, and the output stays the input delayed by the latency in force, with
    // nothing processed faded in. A host may then prepare again for the new latency.
    constexpr int changeAt = 4 * blockSize;
    for (const auto kind : { BypassKind::parameter, BypassKind::host })
    {
        for (int from = 0; from < 5; ++from)
        {
            for (int to = 0; to < 5; ++to)
            {
                if (to == from)
                    continue;

                TamrickAudioProcessor p;
                Bypasser bypass { p, kind };
                setAudibleSettings (p, from);
                bypass.set (true);
                p.prepareToPlay (rate, blockSize);

                const auto input = noise (12 * blockSize);
                juce::AudioBuffer<float> out (2, input.getNumSamples());
                for (int block = 0; block < 12; ++block)
                {
                    if (block * blockSize == changeAt)
                        set (p, "oversampling", (float) to);
                    const auto piece = bypass.render (blockSize, [&input, block] (int i, int ch) { return input.getSample (ch, block * blockSize + i); });
                    for (int ch = 0; ch < 2; ++ch)
                        out.copyFrom (ch, block * blockSize, piece, ch, 0, blockSize);
                }

                const auto where = juce::String (nameOf (kind)) + ", oversampling " + juce::String (from) + " to " + juce::String (to);
                EXPECT_EQ (p.getLatencySamples(), latencies[(size_t) to]) << where;
                const auto expected = delayed (input, [from, to] (int i) { return latencies[(size_t) (i < changeAt ? from : to)]; });
                EXPECT_EQ (firstDifference (out, expected), juce::String()) << where;

                p.releaseResources();
                p.prepareToPlay (rate, blockSize);
                const auto again = noise (4 * blockSize, 7);
                EXPECT_EQ (firstDifference (bypass.render (again.getNumSamples(), samplesOf (again)), delayed (again, latencies[(size_t) to])),
                           juce::String()) << where << ", prepared again";
            }
        }
    }
}

TEST (ProcessorContinuity, SwitchesAfterABypassedStartCrossfade)
{
    // Bypassed from the start, then switched on and off again while playing: the switches still
    // crossfade, so no step is larger than the processed or the delayed signal make on their own.
    for (const auto kind : { BypassKind::parameter, BypassKind::host })
    {
        for (int index = 0; index < 5; ++index)
        {
            Prepared processedOnly;
            setHardClip (processedOnly.p, index);
            const auto input = tone (0.9f, 440.0);
            Bypasser plain { processedOnly.p, kind };
            const auto processed = plain.render (8 * blockSize, input);
            const auto latency = latencies[(size_t) index];
            const auto dry = delayed (make (8 * blockSize, input), latency);
            const auto ownStep = juce::jmax (largestStep (processed, blockSize), largestStep (dry));

            TamrickAudioProcessor p;
            setHardClip (p, index);
            Bypasser bypass { p, kind };
            bypass.set (true);
            p.prepareToPlay (rate, blockSize);
            const auto out = renderSwitching (bypass, input, { { 3, false }, { 6, true } });

            const auto where = juce::String (nameOf (kind)) + ", oversampling " + juce::String (index);
            EXPECT_LE (largestStep (out), ownStep * 1.02f) << where;

            const auto crossfade = p.getBypassCrossfadeLength();
            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < 3 * blockSize; ++i)
                    ASSERT_EQ (out.getSample (ch, i), dry.getSample (ch, i)) << where << ": " << i;
                // The chain started from cleared filters at the switch on; two blocks later it
                // sounds as if it had always run.
                for (int i = 5 * blockSize; i < 6 * blockSize; ++i)
                    ASSERT_NEAR (out.getSample (ch, i), processed.getSample (ch, i), 1.0e-6f) << where << ": " << i;
                for (int i = 6 * blockSize + crossfade; i < 8 * blockSize; ++i)
                    ASSERT_EQ (out.getSample (ch, i), dry.getSample (ch, i)) << where << ": " << i;
            }
        }
    }
}

TEST (ProcessorContinuity, BypassAllocatesNothing)
{
    Prepared prepared;
    auto& p = prepared.p;
    set (p, "oversampling", 4.0f);
    auto buffer = sine (2, blockSize, 0.5f);
    run (p, buffer);

    juce::MidiBuffer midi;
    for (int toggle = 0; toggle < 6; ++toggle)
    {
        // JUCE's notification path behind a parameter change is not the audio road's.
        setEnabled (p, toggle % 2 == 1);
        std::size_t counted = 0;
        {
            AllocationCounter::Scope scope;
            run (p, buffer);
            p.processBlockBypassed (buffer, midi);
            run (p, buffer);
            counted = scope.count();
        }
        EXPECT_EQ (counted, 0u) << toggle;
    }
}

//==============================================================================
TEST (ProcessorContinuity, NonFiniteInputNeitherPoisonsTheAudioNorTheMeters)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    struct Burst { const char* name; std::function<float (int, int)> signal; };
    const Burst bursts[] = {
        { "one NaN", [nan] (int i, int ch) { return i == 100 && ch == 0 ? nan : 0.3f; } },
        { "one infinity", [inf] (int i, int ch) { return i == 7 && ch == 1 ? -inf : 0.3f; } },
        { "a block of NaN and infinity", [nan, inf] (int i, int) { return i % 2 == 0 ? nan : inf; } },
    };

    for (const auto& burst : bursts)
    {
        for (int layout = 0; layout < 4; ++layout)
        {
            for (int index = 0; index < 5; ++index)
            {
                Prepared prepared;
                auto& p = prepared.p;
                set (p, "layout", (float) layout);
                set (p, "oversampling", (float) index);
                render (p, 4800, tone (0.5f));

                const auto hit = render (p, blockSize, burst.signal);
                const auto after = render (p, 3 * 48000 + 4800, tone (0.5f));

                int nonFinite = 0;
                for (const auto* buffer : { &hit, &after })
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < buffer->getNumSamples(); ++i)
                            nonFinite += std::isfinite (buffer->getSample (ch, i)) ? 0 : 1;

                const auto where = juce::String (burst.name) + ", layout " + juce::String (layout) + ", oversampling " + juce::String (index);
                EXPECT_EQ (nonFinite, 0) << where;

                // The tone reads 10 log10 (2 x 0.125) = -6.0 LUFS (K-weighting adds 0.69 dB at 1 kHz); the
                // meters read it again once the burst has left their 3 s window, and after a reset.
                constexpr float toneLoudness = -6.02f;
                EXPECT_NEAR (p.inputReadout.shortTerm.load(), toneLoudness, 0.3f) << where;
                EXPECT_NEAR (p.outputReadout.shortTerm.load(), toneLoudness, 0.3f) << where;
                EXPECT_TRUE (std::isfinite (p.inputPeakDecibels.load())) << where;
                EXPECT_TRUE (std::isfinite (p.outputPeakDecibels.load())) << where;
                p.resetMeasurements();
                render (p, 48000, tone (0.5f));
                EXPECT_NEAR (p.inputReadout.momentary.load(), toneLoudness, 0.3f) << where;
                EXPECT_NEAR (p.outputReadout.momentary.load(), toneLoudness, 0.3f) << where;
            }
        }
    }
}

TEST (ProcessorContinuity, NonFiniteInputWhileBypassedComesOutSilent)
{
    Prepared prepared;
    auto& p = prepared.p;
    set (p, "oversampling", 2.0f);
    setEnabled (p, false);
    render (p, blockSize, silence);
    const auto out = render (p, 2 * blockSize, [] (int i, int) { return i == 10 ? std::numeric_limits<float>::quiet_NaN() : 0.25f; });
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (ch, i))) << i;
    EXPECT_EQ (out.getSample (0, 10 + latencies[2]), 0.0f);
}

//==============================================================================
TEST (ProcessorContinuity, AutomatingAChoiceWithinOneValueChangesNothing)
{
    // Hosts interpolate automation, so every block brings a slightly different value. Each choice
    // and switch, ramped within one rounded value, must give exactly the static setting's output.
    struct Case { juce::String id; float value; int layout; };
    std::vector<Case> cases {
        { "enable", 1.0f, 0 }, { "oversampling", 2.0f, 1 }, { "oversampling", 0.0f, 0 },
        { "layout", 1.0f, 1 }, { "layout", 2.0f, 2 }, { "solo_band", 1.0f, 1 }, { "solo_band", 3.0f, 1 },
    };
    const int layoutOfSection[] = { 1, 1, 1, 2, 2, 3, 3, 0, 0 };
    for (int section = 0; section < ParameterIDs::sectionIDs.size(); ++section)
    {
        const auto& id = ParameterIDs::sectionIDs[section];
        const auto layout = layoutOfSection[section];
        cases.push_back ({ makeModeID (id), 0.0f, layout });
        cases.push_back ({ makeModeID (id), 2.0f, layout });
        cases.push_back ({ makeEnableID (id), 1.0f, layout });
        cases.push_back ({ makeEnableID (id), 0.0f, layout });
        cases.push_back ({ makeMuteID (id), 1.0f, layout });
        cases.push_back ({ makeLinkID (id), 1.0f, layout });
    }

    constexpr int numBlocks = 24;
    for (const auto& c : cases)
    {
        auto renderWith = [&c] (bool ramp)
        {
            Prepared prepared;
            auto& p = prepared.p;
            set (p, "layout", (float) c.layout);
            set (p, "oversampling", 2.0f);
            for (const auto& id : ParameterIDs::sectionIDs)
                set (p, makeThresholdID (id), -6.0f);
            set (p, c.id, c.value);

            auto* parameter = p.apvts.getParameter (c.id);
            const auto range = parameter->getNormalisableRange();
            const auto from = juce::jmax (range.start, c.value - 0.45f);
            const auto to = juce::jmin (range.end, c.value + 0.45f);

            juce::AudioBuffer<float> out (2, numBlocks * blockSize);
            for (int block = 0; block < numBlocks; ++block)
            {
                if (ramp)
                    set (p, c.id, from + (to - from) * (float) block / (float) (numBlocks - 1));
                auto piece = make (blockSize, [block] (int i, int ch) { return 0.8f * (float) std::sin (0.05 * (block * blockSize + i) + ch); });
                run (p, piece);
                for (int ch = 0; ch < 2; ++ch)
                    out.copyFrom (ch, block * blockSize, piece, ch, 0, blockSize);
            }
            return out;
        };

        EXPECT_TRUE (identical (renderWith (true), renderWith (false))) << c.id << " around " << c.value;
    }
}
