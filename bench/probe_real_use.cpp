// Measures what a user meets in real use, on the processor as a host drives it: bursts of old
// audio after a layout change or a bypass, the bypass's alignment against the reported latency,
// the first audio of an instance bypassed before playback, recovery from a non-finite input
// sample and clicks from automating a choice parameter.
// Prints figures only; the regression tests hold the limits.
#include "PluginProcessor.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// 48 kHz in host blocks of 512 for every probe below.
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

void set (TamrickAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    // The plain value goes through the parameter's own range into 0 to 1; for choice parameters
    // the plain value is the choice index, so "layout" 1.0 picks the second layout.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

std::unique_ptr<TamrickAudioProcessor> makeProcessor()
{
    // Prepared before any parameter is set; bypassedFromTheStart below reverses that order.
    auto p = std::make_unique<TamrickAudioProcessor>();
    p->prepareToPlay (rate, blockSize);
    return p;
}

/** Runs a signal through in host blocks; fills the buffer with fn(sample index) first. */
template <typename Signal>
juce::AudioBuffer<float> run (TamrickAudioProcessor& p, int numSamples, Signal&& signal, long& clock)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, signal (clock + i));
    clock += numSamples;

    juce::MidiBuffer midi;
    for (int start = 0; start < numSamples; start += blockSize)
    {
        // Each host block is a view into the same buffer and is processed in place, so the
        // returned buffer holds the output. 24000 samples are 46 blocks of 512 and a final block
        // of 448.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, numSamples - start));
        p.processBlock (view, midi);
    }
    return buffer;
}

auto tone (float amplitude)
{
    // A 997 Hz sine computed from the absolute sample index.
    return [amplitude] (long i) { return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 997.0 * (double) i / rate); };
}

float silence (long) { return 0.0f; }

float peak (const juce::AudioBuffer<float>& b, int from, int to)
{
    float m = 0.0f;
    // The largest absolute sample over all channels in [from, min(to, number of samples)).
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = from; i < juce::jmin (to, b.getNumSamples()); ++i)
            m = juce::jmax (m, std::abs (b.getSample (ch, i)));
    return m;
}

int firstPeakAt (const juce::AudioBuffer<float>& b)
{
    int at = 0;
    // Only channel 0 is searched. The strict comparison keeps the earliest of equal peaks, and an
    // all-zero buffer gives 0.
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (0, i)) > std::abs (b.getSample (0, at)))
            at = i;
    return at;
}

// 960 samples at 48 kHz.
constexpr int twentyMs = (int) (rate * 0.02);

void layoutBurst (float amplitude, int oversampling)
{
    auto p = makeProcessor();
    long clock = 0;
    set (*p, "oversampling", (float) oversampling);
    set (*p, "layout", 1.0f);
    // 24000 samples are 0.5 s of the tone through the multi-band path before switching to Single
    // Band.
    run (*p, 24000, tone (amplitude), clock);       // the splitter runs on the tone
    set (*p, "layout", 0.0f);
    run (*p, 57600, tone (amplitude), clock);       // 1.2 s of Single Band
    run (*p, 2400, silence, clock);                 // 50 ms of silence flush the oversampler
    set (*p, "layout", 1.0f);
    // The input is silence, so any output peak in these 960 samples is audio left over from before
    // the switch.
    const auto out = run (*p, twentyMs, silence, clock);
    // The -200 dB floor makes a silent output print as -200.0 rather than minus infinity.
    std::printf ("layout change, tone %.2f at %s: Single Band 1.2 s then Multi Band on silence: peak of the first 20 ms %.4f (%.1f dBFS)\n",
                 amplitude, getOversamplingChoices()[oversampling].toRawUTF8(), peak (out, 0, twentyMs), juce::Decibels::gainToDecibels (peak (out, 0, twentyMs), -200.0f));
}

void bypassBurst (int layout, int oversampling)
{
    auto p = makeProcessor();
    long clock = 0;
    set (*p, "layout", (float) layout);
    set (*p, "oversampling", (float) oversampling);
    // 1 s of tone, then 0.5 s bypassed on silence, then enabled again; the first 20 ms after
    // re-enabling show any held-over audio.
    run (*p, 48000, tone (0.5f), clock);
    set (*p, "enable", 0.0f);
    run (*p, 24000, silence, clock);
    set (*p, "enable", 1.0f);
    const auto out = run (*p, twentyMs, silence, clock);
    std::printf ("un-bypass after a tone at 0.5, %s at %s, on silence: peak of the first 20 ms %.4f (%.1f dBFS)\n",
                 ParameterIDs::layoutChoices[layout].toRawUTF8(), getOversamplingChoices()[oversampling].toRawUTF8(),
                 peak (out, 0, twentyMs), juce::Decibels::gainToDecibels (peak (out, 0, twentyMs), -200.0f));
}

void bypassAlignment()
{
    for (int index = 0; index < 5; ++index)
    {
        int at[2] {};
        int latency = 0;
        // Each oversampling index is run twice on fresh processors: at[0] holds the processed
        // result and at[1] the bypassed one. The printed latency is the bypassed processor's,
        // since it runs last.
        for (const auto enabled : { 1.0f, 0.0f })
        {
            auto p = makeProcessor();
            long clock = 0;
            set (*p, "oversampling", (float) index);
            run (*p, blockSize, silence, clock);
            set (*p, "enable", enabled);
            run (*p, 4 * blockSize, silence, clock);     // past any crossfade
            const auto start = clock;
            // The impulse sits at sample 100 of the returned block, so the position firstPeakAt
            // finds, minus 100, is the delay through the path.
            const auto out = run (*p, 4 * blockSize, [start] (long i) { return i - start == 100 ? 0.5f : 0.0f; }, clock);
            at[enabled > 0.5f ? 0 : 1] = firstPeakAt (out);
            latency = p->getLatencySamples();
        }
        std::printf ("impulse at 100, oversampling %s: processed at %d, bypassed at %d, reported latency %d\n",
                     getOversamplingChoices()[index].toRawUTF8(), at[0], at[1], latency);
    }
}

/** Bypassed before the first block, as a session saved bypassed starts: In Gain at its maximum
    and the clipper at its lowest threshold, so processed audio would differ plainly from the
    input. Prints where an impulse at 100 comes out, and how far the first 5 ms of noise are from
    the input delayed by the reported latency. */
void bypassedFromTheStart()
{
    const auto bypassedAt = [] (int index)
    {
        auto p = std::make_unique<TamrickAudioProcessor>();
        set (*p, "oversampling", (float) index);
        set (*p, "in_gain", 18.0f);
        set (*p, "threshold_single", -18.0f);
        set (*p, "enable", 0.0f);
        // Parameters are set before prepareToPlay, so the instance is bypassed before it has been
        // prepared.
        p->prepareToPlay (rate, blockSize);
        return p;
    };

    for (int index = 0; index < 5; ++index)
    {
        const auto p = bypassedAt (index);

        long clock = 0;
        const auto out = run (*p, 4 * blockSize, [] (long i) { return i == 100 ? 0.5f : 0.0f; }, clock);
        const auto latency = p->getLatencySamples();
        const auto at = firstPeakAt (out);
        float elsewhere = 0.0f;
        for (int i = 0; i < out.getNumSamples(); ++i)
            if (i != 100 + latency)
                elsewhere = juce::jmax (elsewhere, std::abs (out.getSample (0, i)));

        const auto q = bypassedAt (index);
        // The fixed seed makes the noise the same on every run and for every oversampling choice.
        juce::Random random (42);
        std::vector<float> input (4 * blockSize);
        for (auto& x : input)
            x = 0.95f * (random.nextFloat() * 2.0f - 1.0f);
        long noiseClock = 0;
        const auto noise = run (*q, (int) input.size(), [&input] (long i) { return input[(size_t) i]; }, noiseClock);
        // The difference is split at the bypass crossfade length: the largest within the first
        // crossfade samples, and the largest after them.
        const auto crossfade = q->getBypassCrossfadeLength();
        float firstDifference = 0.0f, laterDifference = 0.0f;
        for (int i = 0; i < noise.getNumSamples(); ++i)
        {
            // The comparison is the input delayed by the reported latency, with zeros before the
            // delay has passed.
            const auto delayed = i >= latency ? input[(size_t) (i - latency)] : 0.0f;
            const auto difference = std::abs (noise.getSample (0, i) - delayed);
            auto& largest = i < crossfade ? firstDifference : laterDifference;
            largest = juce::jmax (largest, difference);
        }

        std::printf ("bypassed from the start, %s (latency %d): impulse 0.5 at 100 comes out at %d as %.4f, largest other sample %.4f; "
                     "noise, largest difference from the delayed input in the first %d samples %.4f, after them %.4f\n",
                     getOversamplingChoices()[index].toRawUTF8(), latency, at, out.getSample (0, at), elsewhere,
                     crossfade, firstDifference, laterDifference);
    }
}

void nonFiniteInput()
{
    // Four layouts × five oversampling choices × NaN and infinity gives 40 fresh processors.
    for (int layout = 0; layout < 4; layout += 1)
    {
        for (int index = 0; index < 5; ++index)
        {
            for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
            {
                auto p = makeProcessor();
                long clock = 0;
                set (*p, "layout", (float) layout);
                set (*p, "oversampling", (float) index);
                run (*p, 24000, tone (0.5f), clock);
                // The bad sample lands 100 samples into the next block, which otherwise carries a
                // 0.5 sine stepping 0.13 radians per sample.
                const auto at = clock + 100;
                run (*p, blockSize, [at, bad] (long i) { return i == at ? bad : 0.5f * (float) std::sin ((double) i * 0.13); }, clock);

                // 10 s of tone afterwards: how much of it comes out non-finite.
                long nonFinite = 0, lastNonFinite = -1;
                for (int second = 0; second < 10; ++second)
                {
                    const auto out = run (*p, 48000, tone (0.5f), clock);
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < out.getNumSamples(); ++i)
                            if (! std::isfinite (out.getSample (ch, i)))
                            {
                                ++nonFinite;
                                // clock has already moved past this second, so clock - 48000 + i
                                // is the absolute index of the output sample.
                                lastNonFinite = clock - 48000 + i;
                            }
                }
                // After the meters are reset and 4 s of tone have run, the input and output
                // short-term readings show whether the meters have recovered from the bad sample.
                p->resetMeasurements();
                run (*p, 48000 * 4, tone (0.5f), clock);
                std::printf ("%-12s %-3s one %s: non-finite output samples in the next 10 s %ld (last at %.3f s); after a reset and 4 s: input short-term %.1f, output short-term %.1f\n",
                             ParameterIDs::layoutChoices[layout].toRawUTF8(), getOversamplingChoices()[index].toRawUTF8(),
                             std::isnan (bad) ? "NaN" : "inf", nonFinite, lastNonFinite < 0 ? 0.0 : (double) lastNonFinite / rate,
                             p->inputReadout.shortTerm.load(), p->outputReadout.shortTerm.load());
            }
        }
    }
}

/** Steps between neighbouring output samples larger than the largest step of the signal alone. */
long stepsAboveSignal (const juce::AudioBuffer<float>& out, float signalStep)
{
    long count = 0;
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        for (int i = 1; i < out.getNumSamples(); ++i)
            if (std::abs (out.getSample (ch, i) - out.getSample (ch, i - 1)) > signalStep * 1.01f)
                ++count;
    return count;
}

void choiceRamp (const juce::String& id, float from, float to, std::initializer_list<std::pair<const char*, float>> settings)
{
    auto render = [&] (bool ramp)
    {
        auto p = makeProcessor();
        for (const auto& [sid, value] : settings)
            set (*p, sid, value);
        // Both renders start at `from`; the static render keeps that value for the full 10 s.
        set (*p, id, from);
        long clock = 0;
        juce::AudioBuffer<float> all (2, 10 * 48000);
        // 480000 / 512 gives 937 blocks (479744 samples), so the last 256 samples of `all` stay
        // zero in both renders.
        const auto blocks = all.getNumSamples() / blockSize;
        for (int b = 0; b < blocks; ++b)
        {
            if (ramp)
                set (*p, id, from + (to - from) * (float) b / (float) (blocks - 1));
            const auto out = run (*p, blockSize, tone (0.5f), clock);
            for (int ch = 0; ch < 2; ++ch)
                all.copyFrom (ch, b * blockSize, out, ch, 0, blockSize);
        }
        return all;
    };

    // The largest step between neighbouring samples of 0.5 sin(2π·997 n / 48000) is about 0.5 ×
    // 0.1305 ≈ 0.0653, the amplitude times the phase step.
    const auto signalStep = 0.5f * (float) (juce::MathConstants<double>::twoPi * 997.0 / rate);
    const auto ramped = render (true);
    const auto fixed = render (false);
    double largestDifference = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < ramped.getNumSamples(); ++i)
            largestDifference = juce::jmax (largestDifference, (double) std::abs (ramped.getSample (ch, i) - fixed.getSample (ch, i)));
    std::printf ("ramp of %s from %.3f to %.3f over 10 s: %ld steps larger than the signal's own (static setting: %ld); largest difference from the static setting %.6f\n",
                 id.toRawUTF8(), from, to, stepsAboveSignal (ramped, signalStep), stepsAboveSignal (fixed, signalStep), largestDifference);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    // Optional argument: which group to run (bursts, bypass, start, nonfinite, automation); all by default.
    const juce::String only (argc > 1 ? argv[1] : "");
    // With no argument every group runs; otherwise only the group whose name matches exactly.
    const auto wanted = [&only] (const char* group) { return only.isEmpty() || only == group; };

    if (wanted ("bursts"))
    {
        std::printf ("== Bursts of old audio\n");
        // Oversampling indices 0 and 2, each with a loud and a quieter tone.
        for (const auto oversampling : { 0, 2 })
        {
            layoutBurst (0.9f, oversampling);
            layoutBurst (0.25f, oversampling);
        }
        // The un-bypass burst for layout 1 and then layout 0, both at oversampling index 2.
        bypassBurst (1, 2);
        bypassBurst (0, 2);
    }

    if (wanted ("bypass"))
    {
        std::printf ("== Bypass alignment\n");
        bypassAlignment();
    }

    if (wanted ("start"))
    {
        std::printf ("== Bypassed from the start\n");
        bypassedFromTheStart();
    }

    if (wanted ("nonfinite"))
    {
        std::printf ("== Non-finite input\n");
        nonFiniteInput();
    }

    if (wanted ("automation"))
    {
        // Values in each parameter's own range, all within one rounded value: 0.5 to 0.55 of the
        // oversampling range is 2.0 to 2.2, 4x the whole time.
        std::printf ("== Choice automation\n");
        choiceRamp ("oversampling", 2.0f, 2.2f, { { "threshold_single", -6.0f } });
        choiceRamp ("layout", 1.0f, 1.2f, { { "threshold_low_band", -6.0f }, { "oversampling", 2.0f } });
        choiceRamp ("mode_single", 0.8f, 1.2f, { { "threshold_single", -6.0f }, { "oversampling", 2.0f } });
        choiceRamp ("enable_single", 0.6f, 0.9f, { { "threshold_single", -6.0f }, { "oversampling", 2.0f } });
    }
    return 0;
}
