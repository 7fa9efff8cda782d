// What the factory content does to audio, read as a mastering engineer reads it: every preset on
// the build's programme material against the figures its table entry states, measured again
// here and by an independent meter (libebur128); the bank check refusing presets that break
// their own description; and the standalone application's loops as the build wrote them.
#include <gtest/gtest.h>

#include "factory/FactoryBank.h"
#include "support/FactoryTable.h"
#include "factory/PresetFigures.h"
#include "support/FactoryContent.h"
#include "support/LoudnessReference.h"
#include "support/ProcessorSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <set>

namespace
{
double toDecibels (double gain)
{
    return gain > 0.0 ? 20.0 * std::log10 (gain) : -200.0;
}

/** The largest magnitude of a channel's mean, in dBFS, worked out here rather than by the build. */
double dcOf (const juce::AudioBuffer<float>& signal)
{
    double largest = 0.0;
    for (int ch = 0; ch < signal.getNumChannels(); ++ch)
    {
        double sum = 0.0;
        for (int i = 0; i < signal.getNumSamples(); ++i)
            sum += signal.getSample (ch, i);
        largest = std::max (largest, std::abs (sum / signal.getNumSamples()));
    }
    return toDecibels (largest);
}

/** The points between the samples at a quarter, a half and three quarters of a sample (and the
    samples themselves), reconstructed with a Hann-windowed sinc of 2 x halfLength samples. */
class QuarterPoints
{
public:
    explicit QuarterPoints (int halfLengthToUse) : halfLength (halfLengthToUse), taps ((size_t) (4 * 2 * halfLength))
    {
        for (int p = 0; p < 4; ++p)
            for (int m = 1 - halfLength; m <= halfLength; ++m)
            {
                const auto d = (double) p / 4.0 - m;
                const auto sinc = d == 0.0 ? 1.0 : std::sin (juce::MathConstants<double>::pi * d) / (juce::MathConstants<double>::pi * d);
                taps[(size_t) (p * 2 * halfLength + m + halfLength - 1)] = sinc * (0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * d / halfLength));
            }
    }

    /** The point i + p / 4 of the n samples x (silence beyond them). */
    double at (const float* x, int n, int i, int p) const
    {
        double sum = 0.0;
        for (int m = juce::jmax (1 - halfLength, -i); m <= juce::jmin (halfLength, n - 1 - i); ++m)
            sum += x[i + m] * taps[(size_t) (p * 2 * halfLength + m + halfLength - 1)];
        return sum;
    }

private:
    int halfLength;
    std::vector<double> taps;
};

/** The true peak in dBTP as BS.1770 defines it, at four points per sample, worked out here
    wherever a sample or its neighbour comes within 12 dB of the channel's peak. The points are
    reconstructed with a sinc 2048 samples long, whose reading is within a few hundredths of a
    decibel of the exact band-limited one: a short filter, libebur128's among them, reads bright
    material (the drum loops' hats) up to half a decibel low, so it alone cannot tell whether the
    build's true peak is right. A 128-sample sinc, within a few tenths of the long one, first
    finds the points that can hold the peak; only those are read with the long one. */
double truePeakOf (const juce::AudioBuffer<float>& signal)
{
    static const QuarterPoints coarse (64), fine (1024);
    constexpr double coarseError = 1.41;   // 3 dB: far more than the short filter ever misses by

    double peak = 0.0;
    for (int ch = 0; ch < signal.getNumChannels(); ++ch)
    {
        const auto* x = signal.getReadPointer (ch);
        const auto n = signal.getNumSamples();
        const auto near = 0.25f * signal.getMagnitude (ch, 0, n);
        // The short sinc's reading of every candidate point (0 elsewhere), 4 points per sample.
        std::vector<double> coarseReading ((size_t) (4 * n));
        double coarsePeak = 0.0;
        for (int i = 0; i < n; ++i)
            if (std::abs (x[i]) >= near || (i + 1 < n && std::abs (x[i + 1]) >= near))
                for (int p = 0; p < 4; ++p)
                {
                    auto& reading = coarseReading[(size_t) (4 * i + p)];
                    reading = std::abs (coarse.at (x, n, i, p));
                    coarsePeak = std::max (coarsePeak, reading);
                }

        for (int i = 0; i < n; ++i)
            for (int p = 0; p < 4; ++p)
                if (coarsePeak > 0.0 && coarseReading[(size_t) (4 * i + p)] * coarseError >= coarsePeak)
                    peak = std::max (peak, std::abs (fine.at (x, n, i, p)));
    }
    return toDecibels (peak);
}

double integrated (const juce::AudioBuffer<float>& signal)
{
    return TestLoudness::measureReference (signal, PresetFigures::sampleRate).integrated;
}

const juce::String bankHeader = "[bank]\nauthor = Quorvane\ncategories = Drums\nloudness_change = -2.0 .. +6.0 LU\n"
                                "dc_at_most = -60.0 dBFS\n\n[Drums]\ndescription = Drum things.\n\n";
} // namespace

//==============================================================================
TEST (BankFigures, TheProgrammeMaterialIsADenseASparseABassHeavyAndABrightMixAtTwoPeakLevelsWithoutDc)
{
    struct Expected { const char* name; double loudness, peak; };
    const Expected expected[] = { { "dense mix at -6 dBFS", -19.0, -6.0 }, { "sparse plucks at -6 dBFS", -31.0, -6.0 },
                                  { "bass-heavy mix at -6 dBFS", -19.0, -6.0 }, { "bright mix at -6 dBFS", -23.0, -6.0 },
                                  { "dense mix at -1 dBFS", -14.0, -1.0 }, { "sparse plucks at -1 dBFS", -26.0, -1.0 },
                                  { "bass-heavy mix at -1 dBFS", -14.0, -1.0 }, { "bright mix at -1 dBFS", -18.0, -1.0 } };
    const auto programme = PresetFigures::makeProgramme();
    ASSERT_EQ (programme.size(), std::size (expected));

    for (size_t i = 0; i < programme.size(); ++i)
    {
        const auto& signal = programme[i].signal;
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (programme[i].name, expected[i].name);
        EXPECT_EQ (signal.getNumChannels(), 2);
        EXPECT_NEAR (integrated (signal), expected[i].loudness, 1.0);
        EXPECT_NEAR (toDecibels (signal.getMagnitude (0, signal.getNumSamples())), expected[i].peak, 0.001);
        EXPECT_LT (dcOf (signal), -120.0);
        // The two sides differ, so the Mid / Side and Left / Right presets have a side to work on.
        double mid = 0.0, side = 0.0;
        for (int n = 0; n < signal.getNumSamples(); ++n)
        {
            mid += juce::square ((double) signal.getSample (0, n) + signal.getSample (1, n));
            side += juce::square ((double) signal.getSample (0, n) - signal.getSample (1, n));
        }
        EXPECT_GT (side / mid, 0.01);

        // The bass-heavy mix has most of its energy under 150 Hz, the bright one most above 2 kHz.
        const auto share = [&signal] (juce::dsp::IIR::Coefficients<float>::Ptr band)
        {
            double inBand = 0.0, all = 0.0;
            for (int ch = 0; ch < signal.getNumChannels(); ++ch)
            {
                juce::dsp::IIR::Filter<float> filter (band);
                for (int n = 0; n < signal.getNumSamples(); ++n)
                {
                    const auto x = signal.getSample (ch, n);
                    inBand += juce::square ((double) filter.processSample (x));
                    all += juce::square ((double) x);
                }
            }
            return inBand / all;
        };
        const auto rate = PresetFigures::sampleRate;
        if (programme[i].name.startsWith ("bass-heavy"))
            EXPECT_GT (share (juce::dsp::IIR::Coefficients<float>::makeLowPass (rate, 150.0)), 0.5);
        if (programme[i].name.startsWith ("bright"))
            EXPECT_GT (share (juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, 2000.0)), 0.5);
    }
}

TEST (BankFigures, EveryPresetKeepsItsFiguresAsAnIndependentMeterReadsThem)
{
    const auto bank = vorn_test::readFactoryTable();
    // The measurements come from several threads at once.
    std::mutex inputLoudnessLock;
    std::map<juce::String, double> inputLoudness;
    std::mutex ordersLock;
    std::set<size_t> orders;
    std::atomic<int> measurements { 0 };
    juce::StringArray errors;

    const bool kept = FactoryBank::checkFigures (bank, errors, [&] (const FactoryBank::Measured& m)
    {
        ++measurements;
        const auto& preset = *m.preset;
        SCOPED_TRACE ((preset.name + " on the " + m.signalName).toStdString());
        // Its place in the table's order: preset by preset, eight signals each, each place once.
        EXPECT_EQ (m.order / 8, (size_t) (m.preset - bank.presets.data()));
        {
            const std::lock_guard<std::mutex> lock (ordersLock);
            EXPECT_TRUE (orders.insert (m.order).second) << "order " << m.order << " twice";
        }

        const auto input = [&]
        {
            const std::lock_guard<std::mutex> lock (inputLoudnessLock);
            if (inputLoudness.count (m.signalName) == 0)
                inputLoudness[m.signalName] = integrated (*m.input);
            return inputLoudness[m.signalName];
        }();
        const auto change = integrated (*m.output) - input;
        const auto truePeak = truePeakOf (*m.output);
        const auto referenceTruePeak = TestLoudness::measureTruePeakReference (*m.output, PresetFigures::sampleRate);
        const auto samplePeak = toDecibels (m.output->getMagnitude (0, m.output->getNumSamples()));
        const auto dc = dcOf (*m.output);

        // The build's own figures agree with the reference's...
        EXPECT_NEAR (m.loudnessChange, change, 0.1);
        // Two 4x readings of the same quarters of a sample, each with its own long sinc.
        EXPECT_NEAR (m.truePeak, truePeak, 0.2);
        EXPECT_NEAR (m.samplePeak, samplePeak, 1.0e-3);
        EXPECT_NEAR (m.dc, dc, 0.1);

        // ...and the reference's keep what the table states.
        EXPECT_TRUE (bank.loudnessChange.contains (change)) << change << " LU";
        if (preset.loudnessChange.isSet())
            EXPECT_TRUE (preset.loudnessChange.contains (change)) << change << " LU against " << preset.loudnessChange.toString ("LU");
        EXPECT_LE (dc, bank.dc.value);
        // With room to spare, so a mix a little more lopsided than these does not take it over.
        EXPECT_LE (dc, bank.dc.value - 3.0) << "DC " << dc << " dBFS";
        ASSERT_TRUE (preset.ceiling.isSet());
        EXPECT_LE (samplePeak, preset.ceiling.value + 0.001);
        if (preset.truePeak.isSet())
            EXPECT_LE (std::max (truePeak, referenceTruePeak), preset.truePeak.value);
    });

    EXPECT_TRUE (kept) << errors.joinIntoString ("\n");
    EXPECT_EQ (measurements.load(), (int) bank.presets.size() * 8);
    ASSERT_FALSE (orders.empty());
    EXPECT_EQ (*orders.rbegin(), orders.size() - 1);
}

TEST (BankFigures, WideGlueWidensTheImage)
{
    // "the stereo image a little wider": the side's share of the energy grows on every signal of
    // the programme material, loud and quiet.
    auto bank = vorn_test::readFactoryTable();
    bank.presets.erase (std::remove_if (bank.presets.begin(), bank.presets.end(),
                                        [] (const auto& p) { return p.name != "Wide Glue"; }),
                        bank.presets.end());
    ASSERT_EQ (bank.presets.size(), 1u);

    const auto sideToMid = [] (const juce::AudioBuffer<float>& signal)
    {
        double mid = 0.0, side = 0.0;
        for (int n = 0; n < signal.getNumSamples(); ++n)
        {
            mid += juce::square ((double) signal.getSample (0, n) + signal.getSample (1, n));
            side += juce::square ((double) signal.getSample (0, n) - signal.getSample (1, n));
        }
        return 10.0 * std::log10 (side / mid);
    };

    std::atomic<int> measured { 0 };
    juce::StringArray errors;
    FactoryBank::checkFigures (bank, errors, [&] (const FactoryBank::Measured& m)
    {
        ++measured;
        const auto wider = sideToMid (*m.output) - sideToMid (*m.input);
        EXPECT_GT (wider, 0.2) << m.signalName << ": side to mid " << wider << " dB";
        EXPECT_LT (wider, 3.0) << m.signalName << ": side to mid " << wider << " dB";
    });
    EXPECT_TRUE (errors.isEmpty()) << errors.joinIntoString ("\n");
    EXPECT_EQ (measured.load(), 8);
}

TEST (BankFigures, TheBuildRefusesAPresetThatBreaksItsOwnDescription)
{
    struct Case { const char* name; const char* entry; const char* expectedError; };
    const Case cases[] = {
        { "Too Hot", "ceiling = 0 dBFS\ndescription = Ceiling 0 dBFS.\ngain_single = 12.0dB\n",
          "the loudness changes by +" },
        { "Not As Loud As Said", "ceiling = 0 dBFS\nloudness_change = +0.5 .. +1.0 LU\ndescription = Ceiling 0 dBFS.\ngain_single = 3.0dB\n",
          "LU, outside its +0.5 .. +1.0 LU" },
        { "Wrong Ceiling", "ceiling = -1.0 dBFS\ndescription = Ceiling -1.0 dBFS.\nthreshold_post = -0.5dB\n",
          "its settings hold the output at -0.5 dBFS, not at its ceiling -1.0 dBFS" },
        { "Over Between Samples", "ceiling = -0.1 dBFS\ntrue_peak_at_most = -1.0 dBTP\ndescription = Keeps -1.0 dBTP. Ceiling -0.1 dBFS.\n"
                                  "in_gain = 6.0dB\nmode_post = Hard\nthreshold_post = -0.1dB\n",
          "dBTP, above its -1.0 dBTP" },
        { "Old Fuzz", "ceiling = -1.0 dBFS\ndescription = Ceiling -1.0 dBFS.\noversampling = 2x\nin_gain = 12.0dB\nmode_single = Hard\n"
                      "threshold_single = -12.0dB\ngain_single = 3.0dB\nthreshold_post = -1.0dB\n",
          "it leaves DC at" },
    };

    juce::String table = bankHeader;
    for (const auto& c : cases)
        table << "[Drums/" << c.name << "]\ncategories = Drums\n" << c.entry << "\n";

    juce::StringArray errors;
    const auto bank = FactoryBank::parse (table, errors);
    ASSERT_TRUE (errors.isEmpty()) << errors.joinIntoString ("\n");
    EXPECT_FALSE (FactoryBank::checkFigures (bank, errors));

    for (const auto& c : cases)
    {
        juce::StringArray found;
        for (const auto& e : errors)
            if (e.contains (juce::String ("\"Drums/") + c.name + "\""))
                found.add (e);
        EXPECT_TRUE (found.joinIntoString ("\n").contains (c.expectedError)) << c.name << ":\n" << errors.joinIntoString ("\n");
        EXPECT_TRUE (found.isEmpty() || found[0].startsWith ("line ")) << found[0];
    }
}

TEST (BankFigures, TheMasteringFolderNamesItsStreamingPresetAndQuotesTheLatencyTheProcessorReports)
{
    const auto bank = vorn_test::readFactoryTable();
    const auto folder = std::find_if (bank.folders.begin(), bank.folders.end(), [] (const auto& f) { return f.path == "Mastering"; });
    ASSERT_NE (folder, bank.folders.end());

    // The preset it sends streaming masters to is there, and keeps -1 dBTP.
    int streaming = 0;
    for (const auto& preset : bank.presets)
        if (preset.folder == "Mastering" && preset.truePeak.isSet() && preset.truePeak.value <= -1.0)
        {
            ++streaming;
            EXPECT_TRUE (folder->description.contains (preset.name)) << preset.name;
        }
    EXPECT_GE (streaming, 1);

    const auto at4x = processor_test::inProcessLatency (2), at8x = processor_test::inProcessLatency (3),
               at16x = processor_test::inProcessLatency (4);
    const auto quoted = juce::String (at8x) + " and " + juce::String (at16x) + " samples ("
                        + juce::String (at16x * 1000.0 / 48000.0, 1) + " ms at 48 kHz), against " + juce::String (at4x) + " at 4x";
    EXPECT_TRUE (folder->description.contains (quoted)) << quoted << "\n" << folder->description;
    EXPECT_FALSE (folder->description.containsIgnoreCase ("manual")) << "the manual prints this text itself";
}

//==============================================================================
TEST (FactoryLoops, StayUnderMinusOneDbtpWithoutDcAndPlayRoundWithoutAClick)
{
    const auto folder = vorn_test::builtFactoryContent().getChildFile ("Audio");
    juce::WavAudioFormat wav;
    int loops = 0;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.wav"))
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        ++loops;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        const auto length = (int) reader->lengthInSamples;
        juce::AudioBuffer<float> loop ((int) reader->numChannels, length);
        ASSERT_TRUE (reader->read (&loop, 0, length, 0, true, true));

        // Played round twice, so the true peak across the seam counts too.
        juce::AudioBuffer<float> twice (loop.getNumChannels(), 2 * length);
        for (int ch = 0; ch < loop.getNumChannels(); ++ch)
        {
            twice.copyFrom (ch, 0, loop, ch, 0, length);
            twice.copyFrom (ch, length, loop, ch, 0, length);
        }
        EXPECT_LE (TestLoudness::measureTruePeakReference (twice, reader->sampleRate), -1.0);
        EXPECT_LE (truePeakOf (twice), -1.0);
        EXPECT_LE (dcOf (loop), -60.0);

        // The end joined to the start is a step like any other of the loop's own.
        for (int ch = 0; ch < loop.getNumChannels(); ++ch)
        {
            const auto* x = loop.getReadPointer (ch);
            float largestStep = 0.0f;
            for (int i = 1; i < length; ++i)
                largestStep = std::max (largestStep, std::abs (x[i] - x[i - 1]));
            EXPECT_LE (std::abs (x[0] - x[length - 1]), largestStep) << "channel " << ch;
        }
    }

    EXPECT_EQ (loops, 4);
}
