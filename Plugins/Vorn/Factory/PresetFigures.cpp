#include "PresetFigures.h"

#include "DemoSignals.h"
#include "PluginProcessor.h"
#include "analysis/LoudnessMeter.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace PresetFigures
{
namespace
{
    constexpr double seconds = 8.0;

    double toDecibels (double gain)
    {
        return gain > 0.0 ? 20.0 * std::log10 (gain) : -200.0;
    }

    /** A Hann-windowed sinc 2048 samples long for the points a quarter, a half and three
        quarters of a sample on: its reading is within a few hundredths of a decibel of the exact
        band-limited one, where a short filter reads bright material a few tenths low. */
    class QuarterPoints
    {
    public:
        QuarterPoints()
        {
            for (int p = 1; p < 4; ++p)
                for (int m = 1 - halfLength; m <= halfLength; ++m)
                {
                    const auto d = juce::MathConstants<double>::pi * ((double) p / 4.0 - m);
                    taps[(size_t) (p * 2 * halfLength + m + halfLength - 1)]
                        = std::sin (d) / d * (0.5 + 0.5 * std::cos (d / halfLength));
                }
        }

        /** The largest magnitude of the waveform at n + 1/4, n + 1/2 and n + 3/4, from the samples
            x[0 .. size) (silence beyond). */
        double peakBetween (const float* x, int size, int n) const
        {
            const auto* a = taps.data() + 1 * 2 * halfLength + halfLength - 1;
            const auto* b = taps.data() + 2 * 2 * halfLength + halfLength - 1;
            const auto* c = taps.data() + 3 * 2 * halfLength + halfLength - 1;
            double first = 0.0, second = 0.0, third = 0.0;
            for (int m = juce::jmax (1 - halfLength, -n); m <= juce::jmin (halfLength, size - 1 - n); ++m)
            {
                const double v = x[n + m];
                first += v * a[m];
                second += v * b[m];
                third += v * c[m];
            }
            return juce::jmax (std::abs (first), std::abs (second), std::abs (third));
        }

    private:
        static constexpr int halfLength = 1024;
        std::vector<double> taps = std::vector<double> (4 * 2 * halfLength);
    };
} // namespace

std::vector<Programme> makeProgramme()
{
    // Made once at full scale and scaled down: the synthesis is the slow part.
    const auto dense = DemoSignals::makeDenseMix (sampleRate, seconds, 1.0f);
    const auto sparse = DemoSignals::makeSparsePlucks (sampleRate, seconds, 1.0f);
    std::vector<Programme> programme;

    for (const auto peak : { -6.0f, -1.0f })
    {
        const auto level = " at " + juce::String (peak, 0) + " dBFS";
        for (const auto& [name, signal] : { std::pair { "dense mix", &dense }, std::pair { "sparse plucks", &sparse } })
        {
            Programme entry { name + level, *signal };
            entry.signal.applyGain (juce::Decibels::decibelsToGain (peak));
            programme.push_back (std::move (entry));
        }
    }

    return programme;
}

juce::AudioBuffer<float> play (TamrickAudioProcessor& processor, const juce::AudioBuffer<float>& input)
{
    juce::MidiBuffer midi;
    processor.prepareToPlay (sampleRate, blockSize);

    // The first block applies the preset's oversampling factor, and with it its latency.
    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();
    processor.processBlock (block, midi);
    const auto latency = processor.getLatencySamples();

    const auto length = input.getNumSamples();
    juce::AudioBuffer<float> played (2, length + latency + blockSize);
    played.clear();
    for (int ch = 0; ch < 2; ++ch)
        played.copyFrom (ch, 0, input, juce::jmin (ch, input.getNumChannels() - 1), 0, length);

    for (int start = 0; start < played.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> view (played.getArrayOfWritePointers(), 2, start,
                                       juce::jmin (blockSize, played.getNumSamples() - start));
        processor.processBlock (view, midi);
    }

    juce::AudioBuffer<float> output (2, length);
    for (int ch = 0; ch < 2; ++ch)
        output.copyFrom (ch, 0, played, ch, latency, length);
    return output;
}

double integratedLoudness (const juce::AudioBuffer<float>& signal)
{
    LoudnessMeter meter;
    meter.prepare (sampleRate, signal.getNumChannels(), blockSize, 30);
    meter.processBlock (signal);
    return meter.getIntegratedLoudness();
}

double truePeakDecibels (const juce::AudioBuffer<float>& signal)
{
    // JUCE's 4x oversampler reads the whole signal quickly, a few tenths low on bright material
    // and at points a fraction of a sample from the quarters; around each crest where it reads
    // within 1.5 dB of its highest, the quarters are then read with the long sinc.
    constexpr int chunk = 4096;
    constexpr float margin = 0.84f;   // -1.5 dB
    const auto channels = signal.getNumChannels();
    const auto size = signal.getNumSamples();
    juce::dsp::Oversampling<float> oversampler ((size_t) channels, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true);
    oversampler.initProcessing ((size_t) chunk);

    // How far the way up delays the signal: where an impulse comes out (linear-phase stages).
    juce::AudioBuffer<float> piece (channels, chunk);
    piece.clear();
    piece.setSample (0, 0, 1.0f);
    const auto impulse = oversampler.processSamplesUp (juce::dsp::AudioBlock<const float> (piece));
    const auto* response = impulse.getChannelPointer (0);
    const auto delay = (int) (std::max_element (response, response + impulse.getNumSamples()) - response) / 4;
    oversampler.reset();

    // The signal, then silence for the filters' own delay, so the peak of its end is seen too.
    const auto total = size + 2 * (int) std::ceil (oversampler.getLatencyInSamples()) + 1;
    std::vector<std::vector<float>> coarse ((size_t) channels, std::vector<float> ((size_t) total));
    float coarsePeak = 0.0f;

    for (int start = 0; start < total; start += chunk)
    {
        const auto length = juce::jmin (chunk, total - start);
        piece.clear();
        for (int ch = 0; ch < channels; ++ch)
            if (start < size)
                piece.copyFrom (ch, 0, signal, ch, start, juce::jmin (length, size - start));

        const auto up = oversampler.processSamplesUp (juce::dsp::AudioBlock<const float> (piece).getSubBlock (0, (size_t) length));
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto* points = up.getChannelPointer ((size_t) ch);
            for (int i = 0; i < length; ++i)
            {
                const auto range = juce::FloatVectorOperations::findMinAndMax (points + 4 * i, 4);
                coarse[(size_t) ch][(size_t) (start + i)] = juce::jmax (-range.getStart(), range.getEnd());
                coarsePeak = juce::jmax (coarsePeak, coarse[(size_t) ch][(size_t) (start + i)]);
            }
        }
    }

    static const QuarterPoints quarters;
    double peak = signal.getMagnitude (0, size);

    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* x = signal.getReadPointer (ch);
        const auto& reading = coarse[(size_t) ch];
        int lastRead = -1;
        for (int i = 0; i < total; ++i)
        {
            // A crest of the waveform is where the oversampler's reading has a maximum of its own.
            const auto here = reading[(size_t) i];
            if (here < margin * coarsePeak || (i > 0 && reading[(size_t) i - 1] > here)
                || (i + 1 < total && reading[(size_t) i + 1] > here))
                continue;
            // Its four points lie between samples i - delay - 1 and i - delay + 1 of the signal;
            // one sample more either side holds a crest that falls between two of its readings.
            for (int n = juce::jmax (lastRead + 1, i - delay - 2); n <= juce::jmin (size - 1, i - delay + 1); ++n)
            {
                peak = juce::jmax (peak, quarters.peakBetween (x, size, n));
                lastRead = n;
            }
        }
    }

    return toDecibels (peak);
}

double samplePeakDecibels (const juce::AudioBuffer<float>& signal)
{
    return toDecibels (signal.getMagnitude (0, signal.getNumSamples()));
}

double dcDecibels (const juce::AudioBuffer<float>& signal)
{
    double largest = 0.0;
    for (int ch = 0; ch < signal.getNumChannels(); ++ch)
    {
        double sum = 0.0;
        for (int i = 0; i < signal.getNumSamples(); ++i)
            sum += signal.getSample (ch, i);
        largest = juce::jmax (largest, std::abs (sum / juce::jmax (1, signal.getNumSamples())));
    }
    return toDecibels (largest);
}

Figures measure (double inputLoudness, const juce::AudioBuffer<float>& output)
{
    Figures figures;
    figures.loudnessChange = integratedLoudness (output) - inputLoudness;
    figures.dc = dcDecibels (output);
    figures.samplePeak = samplePeakDecibels (output);
    figures.truePeak = truePeakDecibels (output);
    return figures;
}
} // namespace PresetFigures
