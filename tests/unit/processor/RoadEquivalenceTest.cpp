// The whole audio road against a reference built from the exact scalar formulas: every curve by
// its per-sample formula, the crossovers on JUCE's Linkwitz-Riley filters one sample at a time,
// the mid/side matrix, the makeup gains and the output clipper written out. Every mode, layout
// and oversampling factor, on a table of signals; the optimised road must agree within 1e-6
// (-120 dBFS) on every sample.
#include <gtest/gtest.h>

#include "support/JuceSplitter.h"
#include "support/ProcessorSupport.h"
#include "support/TestSignals.h"

#include "PluginProcessor.h"

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace
{
// Each signal is 6 × 512 = 3072 samples per channel, and both roads take it as six consecutive
// 512-sample blocks.
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 6;

/** One clipper section as the reference runs it: the scalar formula of its mode's curve, then
    the makeup gain. */
struct ReferenceSection
{
    // The scalar formula of the chosen curve; the captured shared_ptr keeps the curve object alive
    // as long as this function.
    std::function<float (float)> curve;
    float gain = 1.0f;

    // The settings are read from the curve on each call, and the static Curve::curve applies them
    // to one sample.
    template <typename Curve>
    static std::function<float (float)> formulaOf (std::shared_ptr<Curve> c)
    {
        return [c] (float x) { return Curve::curve (x, c->getSettings()); };
    }

    // Modes 0 to 3 pick their curves and every other mode falls to Boost; the makeup gain is
    // converted once, e.g. 4 dB gives about 1.585.
    ReferenceSection (int mode, float threshold, float shape, float gainDb)
        : gain (juce::Decibels::decibelsToGain (gainDb))
    {
        // Parameter 0 is the threshold; curves without a shape are passed shape id -1 with value
        // 0.
        const auto setUp = [threshold] (auto curve, int shapeId, float shapeValue)
        {
            curve->setParameter (0, threshold);
            curve->setParameter (shapeId, shapeValue);
            return formulaOf (curve);
        };

        switch (mode)
        {
            case 0:  curve = setUp (std::make_shared<vesk::HardClipper>(), -1, 0.0f); break;
            // The soft clipper's shape is clamped to 0..1 and scaled by 9, so the "driven" shape
            // 0.6 becomes 5.4; the inflator and boost take the shape as given.
            case 1:  curve = setUp (std::make_shared<vesk::SoftClipper>(), 1, 9.0f * juce::jlimit (0.0f, 1.0f, shape)); break;
            case 2:  curve = setUp (std::make_shared<vesk::Dough>(), -1, 0.0f); break;
            case 3:  curve = setUp (std::make_shared<vesk::InflatorClipper>(), 1, shape); break;
            default: curve = setUp (std::make_shared<vesk::Boost>(), 1, shape); break;
        }
    }

    // Curve first, then makeup gain, in place, one sample at a time.
    void process (float* samples, size_t n) const
    {
        for (size_t i = 0; i < n; ++i)
            samples[i] = curve (samples[i]) * gain;
    }

    void process (const juce::dsp::AudioBlock<float>& block) const
    {
        for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
            process (block.getChannelPointer (ch), block.getNumSamples());
    }
};

// inGain, threshold and gain are in dB; postThreshold and postGain go to the post stage, while
// shape is shared by both stages.
struct Settings
{
    const char* name;
    float inGain, threshold, shape, gain, postThreshold, postGain;
};

/** The road written out with the scalar formulas, for one layout, factor and mode. */
class ReferenceRoad
{
public:
    // JUCE's Oversampling takes factorIndex as its number of stages, so indices 0 to 4 give
    // factors 1, 2, 4, 8 and 16, with maximum-quality filters and integer latency.
    ReferenceRoad (int layoutIndex, int factorIndex, int mode, const Settings& s)
        : layout (layoutIndex), settings (s),
          oversampling (2, (size_t) factorIndex, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true),
          section (mode, s.threshold, s.shape, s.gain), post (mode, s.postThreshold, s.shape, s.postGain)
    {
        // The splitter runs at the oversampled rate: at factor 4 that is 192000 Hz and 2048
        // samples per block, with crossovers at 160 Hz and 3500 Hz.
        oversampling.initProcessing (blockSize);
        const auto factor = (int) oversampling.getOversamplingFactor();
        splitter.prepare ({ rate * factor, (juce::uint32) (blockSize * factor), 2 }, 160.0f, 3500.0f);

        // The output ceiling is the post threshold plus post gain, capped at 0 dB: "driven" gives
        // -3 + 1.5 = -1.5 dB, about 0.841, and "defaults" gives 1.0.
        const auto ceiling = s.postThreshold + s.postGain;
        outputCeiling = juce::Decibels::decibelsToGain (ceiling <= 0.0f ? ceiling : 0.0f);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        // The input gain is rounded to whole decibels before conversion, e.g. 6 dB gives about
        // 1.995.
        block.multiplyBy (juce::Decibels::decibelsToGain ((float) juce::roundToInt (settings.inGain)));

        // up views the oversampled data, so n is blockSize times the factor.
        auto up = oversampling.processSamplesUp (block);
        const auto n = up.getNumSamples();
        auto* left = up.getChannelPointer (0);
        auto* right = up.getChannelPointer (1);

        switch (layout)
        {
            case ParameterIDs::singleBand:
                section.process (up);
                break;

            // Each of the three bands is clipped on both channels, then the bands are summed back
            // into the oversampled block.
            case ParameterIDs::multiBand:
            {
                splitter.split (up);
                for (auto* band : { &splitter.low, &splitter.mid, &splitter.high })
                    for (int ch = 0; ch < 2; ++ch)
                        section.process (band->getWritePointer (ch), n);

                for (int ch = 0; ch < 2; ++ch)
                    for (size_t i = 0; i < n; ++i)
                        up.getChannelPointer ((size_t) ch)[i] = splitter.low.getSample (ch, (int) i) + splitter.mid.getSample (ch, (int) i)
                                                                + splitter.high.getSample (ch, (int) i);
                break;
            }

            // mid = (L+R)/2 and side = (L-R)/2, so L = mid + side and R = mid - side rebuild the
            // input exactly when the curve passes samples unchanged.
            case ParameterIDs::midSide:
            {
                std::vector<float> mid (n), side (n);
                for (size_t i = 0; i < n; ++i)
                {
                    mid[i] = (left[i] + right[i]) * 0.5f;
                    side[i] = (left[i] - right[i]) * 0.5f;
                }
                section.process (side.data(), n);
                section.process (mid.data(), n);
                for (size_t i = 0; i < n; ++i)
                {
                    left[i] = mid[i] + side[i];
                    right[i] = mid[i] - side[i];
                }
                break;
            }

            // Any other layout clips each channel on its own.
            default:
                section.process (left, n);
                section.process (right, n);
                break;
        }

        // The post stage runs at the oversampled rate; downsampling then writes into block, which
        // views the caller's buffer.
        post.process (up);
        oversampling.processSamplesDown (block);

        // The last hard clip works at the base rate with the ceiling computed in the constructor.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, vesk::HardClipper::curve (buffer.getSample (ch, i), outputCeiling));
    }

private:
    // The oversampling filters and the splitter keep state between calls, so one road must see the
    // blocks in order.
    int layout;
    Settings settings;
    juce::dsp::Oversampling<float> oversampling;
    TestReference::JuceSplitter splitter;
    ReferenceSection section, post;
    float outputCeiling = 1.0f;
};

using processor_test::set;

/** The signals of the table, two channels each. */
std::vector<std::pair<const char*, juce::AudioBuffer<float>>> signals()
{
    constexpr int length = numBlocks * blockSize;
    std::vector<std::pair<const char*, juce::AudioBuffer<float>>> table;

    const auto make = [] (auto&& sample)
    {
        juce::AudioBuffer<float> buffer (2, length);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                buffer.setSample (ch, i, sample (ch, i));
        return buffer;
    };

    table.emplace_back ("noise", TestSignals::makeNoise (2, length, 31, 0.95f));

    for (const auto [name, db] : { std::pair { "sine -40 dBFS", -40.0f }, std::pair { "sine -12 dBFS", -12.0f },
                                   std::pair { "sine -1 dBFS", -1.0f } })
    {
        const auto amplitude = juce::Decibels::decibelsToGain (db);
        table.emplace_back (name, make ([amplitude] (int ch, int i)
        {
            // Different frequencies per channel give mid and side distinct content; -40, -12 and
            // -1 dBFS are amplitudes of 0.01, about 0.251 and about 0.891.
            return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * (ch == 0 ? 997.0 : 6123.0) * i / rate);
        }));
    }

    table.emplace_back ("silence", make ([] (int, int) { return 0.0f; }));
    // Runs of 24 samples alternate between +1 and -1, a 48-sample period; the right channel is
    // shifted by 17 samples.
    table.emplace_back ("full-scale square", make ([] (int ch, int i) { return ((i + 17 * ch) / 24) % 2 == 0 ? 1.0f : -1.0f; }));
    return table;
}

const Settings settingsTable[] {
    { "defaults", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
    { "driven", 6.0f, -9.0f, 0.6f, 4.0f, -3.0f, 1.5f },
};

struct RoadCase
{
    int layout, factorIndex;
};

// Prints the layout and factor names so a failing case reads by name.
std::ostream& operator<< (std::ostream& os, const RoadCase& c)
{
    return os << ParameterIDs::layoutChoices[c.layout] << " at " << getOversamplingChoices()[c.factorIndex];
}
} // namespace

class RoadEquivalence : public testing::TestWithParam<RoadCase> {};

TEST_P (RoadEquivalence, EqualsTheScalarFormulasOnEverySample)
{
    // Each layout and factor case runs 5 modes × 2 settings × 6 signals = 60 comparisons.
    const auto [layout, factorIndex] = GetParam();

    for (int mode = 0; mode < 5; ++mode)
    {
        for (const auto& settings : settingsTable)
        {
            for (const auto& [signalName, input] : signals())
            {
                // A fresh processor and reference for each comparison, so no filter state carries
                // over between signals.
                TamrickAudioProcessor processor;
                processor.prepareToPlay (rate, blockSize);

                set (processor, ParameterIDs::layout, (float) layout);
                set (processor, ParameterIDs::oversampling, (float) factorIndex);
                set (processor, ParameterIDs::inGain, settings.inGain);
                // Every section gets the same mode and shape; only the post section takes the post
                // threshold and gain.
                for (const auto& s : processor.sections)
                {
                    const bool isPost = s.sectionId == ParameterIDs::post;
                    set (processor, makeModeID (s.sectionId), (float) mode);
                    set (processor, makeThresholdID (s.sectionId), isPost ? settings.postThreshold : settings.threshold);
                    set (processor, makeShapeID (s.sectionId), settings.shape);
                    set (processor, makeGainID (s.sectionId), isPost ? settings.postGain : settings.gain);
                }

                ReferenceRoad reference (layout, factorIndex, mode, settings);

                auto actual = input, expected = input;
                juce::MidiBuffer midi;
                for (int b = 0; b < numBlocks; ++b)
                {
                    // JUCE buffers over a slice of the whole signal, so both roads process in
                    // place, block by block.
                    juce::AudioBuffer<float> processed (actual.getArrayOfWritePointers(), 2, b * blockSize, blockSize);
                    juce::AudioBuffer<float> referenced (expected.getArrayOfWritePointers(), 2, b * blockSize, blockSize);
                    processor.processBlock (processed, midi);
                    reference.process (referenced);
                }

                // Tracks the largest absolute difference over both channels; worstAt keeps the
                // sample index only.
                auto worst = 0.0;
                auto worstAt = 0;
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < actual.getNumSamples(); ++i)
                        if (const auto error = std::abs ((double) actual.getSample (ch, i) - expected.getSample (ch, i)); ! (error <= worst))
                        {
                            worst = error;
                            worstAt = i;
                        }

                EXPECT_LE (worst, 1.0e-6) << MultiModeClipper().getModeNames()[mode] << ", " << settings.name << ", "
                                          << signalName << ": worst at sample " << worstAt;
            }
        }
    }
}

// Four layouts times five factors gives 20 cases; each test name is the layout choice with spaces
// and slashes removed, joined to the factor choice.
INSTANTIATE_TEST_SUITE_P (EveryLayoutAndFactor, RoadEquivalence,
                          testing::ValuesIn ([]
                          {
                              std::vector<RoadCase> cases;
                              for (int layout = 0; layout < 4; ++layout)
                                  for (int factor = 0; factor < 5; ++factor)
                                      cases.push_back ({ layout, factor });
                              return cases;
                          }()),
                          [] (const auto& info)
                          {
                              return ParameterIDs::layoutChoices[info.param.layout].removeCharacters (" /").toStdString()
                                     + "_" + getOversamplingChoices()[info.param.factorIndex].toStdString();
                          });
