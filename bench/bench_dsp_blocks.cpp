// Times the DSP blocks on 60 s of stereo noise at 48 kHz in 512-sample blocks, and compares each
// with a plain block-by-block copy of the same buffer measured in the same run.
// Figures are the best of several passes; nanoseconds are per channel sample.

#include "dsp/MultiModeClipper.h"
#include "vesk/dsp/SaturatorCurves.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int seconds = 60;
constexpr int numChannels = 2;
constexpr int blockSize = 512;
// 48000 × 60 gives 2,880,000 samples per channel, exactly 5625 blocks of 512.
constexpr int numSamples = (int) sampleRate * seconds;
// Only the fastest of these passes is reported.
constexpr int passes = 5;

// Called for every 512-sample view of the work buffer, with the view's start in the buffer.
using BlockFunction = std::function<void (juce::dsp::AudioBlock<float>& block, size_t offset)>;

// perBlock runs over the whole buffer in 512-sample views, once per pass, and the shortest pass
// time is returned in nanoseconds.
double bestTimeNs (juce::AudioBuffer<float>& work, const juce::AudioBuffer<float>& noise, const BlockFunction& perBlock)
{
    double best = 1.0e300;

    for (int pass = 0; pass < passes; ++pass)
    {
        work.makeCopyOf (noise, true);   // every pass starts from the same noise, outside the timing
        juce::dsp::AudioBlock<float> whole (work);
        const auto start = std::chrono::steady_clock::now();

        // Because numSamples is a multiple of blockSize, std::min leaves every view at 512
        // samples; it would only shorten a final partial block.
        for (size_t offset = 0; offset < (size_t) numSamples; offset += blockSize)
        {
            auto block = whole.getSubBlock (offset, std::min ((size_t) blockSize, (size_t) numSamples - offset));
            perBlock (block, offset);
        }

        const auto end = std::chrono::steady_clock::now();
        best = std::min (best, (double) std::chrono::duration_cast<std::chrono::nanoseconds> (end - start).count());
    }

    return best;
}

// The sum covers every 97th sample of each channel (0, 97, 194 and so on, 29,691 per channel), so
// two runs with the same output give the same figure.
double checksum (const juce::AudioBuffer<float>& buffer)
{
    double sum = 0.0;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); i += 97)
            sum += buffer.getSample (ch, i);

    return sum;
}

// The replacing context makes each processor write its output over the block's input in place.
void processWith (juce::dsp::ProcessorBase& processor, juce::dsp::AudioBlock<float>& block)
{
    processor.process (juce::dsp::ProcessContextReplacing<float> (block));
}

struct Entry
{
    juce::String name;
    BlockFunction run;
};
} // namespace

int main()
{
    juce::AudioBuffer<float> noise (numChannels, numSamples);
    // The fixed seed gives the same noise, uniform in -1 to 1, on every run, so timings and
    // checksums compare across runs.
    juce::Random random (20261216);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            noise.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    juce::AudioBuffer<float> work (numChannels, numSamples);
    juce::AudioBuffer<float> copyTarget (numChannels, numSamples);
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels };

    // The section settings every block runs with: -6 dB threshold, half shape, +3 dB makeup.
    constexpr float threshold = -6.0f, shape = 0.5f, makeupDb = 3.0f;

    std::vector<std::unique_ptr<MultiModeClipper>> sections;
    std::vector<std::unique_ptr<vesk::Saturator>> curves;
    std::vector<Entry> entries;

    // The plain copy: each 512-sample view of the noise copied into another buffer.
    juce::dsp::AudioBlock<float> copyDestination (copyTarget);
    // This entry is pushed first, so it is timed first and its time becomes the baseline for the x
    // copy column.
    entries.push_back ({ "plain copy", [&copyDestination] (juce::dsp::AudioBlock<float>& block, size_t offset)
    {
        copyDestination.getSubBlock (offset, block.getNumSamples()).copyFrom (block);
    } });

    // The temporary clipper only supplies the list of names. Each section then selects its mode by
    // that name's index, giving one section per mode.
    for (const auto& name : MultiModeClipper().getModeNames())
    {
        auto section = std::make_unique<MultiModeClipper>();
        section->prepare (spec);
        section->setMode (section->getModeNames().indexOf (name));
        section->setParameter (0, threshold);
        section->setParameter (1, shape);
        section->setParameter (2, makeupDb);

        // The raw pointer is taken before the unique_ptr moves into sections. The object itself
        // does not move and lives until main returns, so the closure stays valid.
        auto* s = section.get();
        sections.push_back (std::move (section));
        entries.push_back ({ "MultiModeClipper \"" + name + "\"",
                             [s] (juce::dsp::AudioBlock<float>& block, size_t) { processWith (*s, block); } });
    }

    // Curves get threshold and shape only, with no makeup, as the printed settings line states.
    const auto addCurve = [&] (const juce::String& name, std::unique_ptr<vesk::Saturator> curve)
    {
        curve->prepare (spec);
        curve->setParameter (0, threshold);
        curve->setParameter (1, shape);

        auto* c = curve.get();
        curves.push_back (std::move (curve));
        entries.push_back ({ name, [c] (juce::dsp::AudioBlock<float>& block, size_t) { processWith (*c, block); } });
    };

    addCurve ("vesk::HardClipper",     std::make_unique<vesk::HardClipper>());
    addCurve ("vesk::SoftClipper",     std::make_unique<vesk::SoftClipper>());
    addCurve ("vesk::Dough",           std::make_unique<vesk::Dough>());
    addCurve ("vesk::InflatorClipper", std::make_unique<vesk::InflatorClipper>());
    addCurve ("vesk::Boost",           std::make_unique<vesk::Boost>());
    addCurve ("vesk::Foldback",        std::make_unique<vesk::Foldback>());
    addCurve ("vesk::TanhClipper",     std::make_unique<vesk::TanhClipper>());
    addCurve ("vesk::SinClipper",      std::make_unique<vesk::SinClipper>());

    std::printf ("DSP blocks: %d s of stereo noise at %.0f Hz in %d-sample blocks, best of %d passes\n",
                 seconds, sampleRate, blockSize, passes);
    std::printf ("settings: threshold %.1f dB, shape %.2f, makeup %.1f dB (sections only)\n\n",
                 (double) threshold, (double) shape, (double) makeupDb);
    std::printf ("%-32s %14s %12s %10s %14s\n", "block", "total ms", "ns/sample", "x copy", "checksum");

    const double channelSamples = (double) numSamples * numChannels;
    double copyNs = 0.0;

    for (const auto& entry : entries)
    {
        const auto ns = bestTimeNs (work, noise, entry.run);

        // Because the plain copy runs first, copyNs takes its time and the copy's own ratio prints
        // as 1.00.
        if (copyNs == 0.0)
            copyNs = ns;

        // The plain copy writes into copyTarget and leaves work as a copy of the noise, so its
        // checksum comes from copyTarget; every other block processes work in place.
        const auto& result = entry.name == "plain copy" ? copyTarget : work;
        // Total ms is ns × 1e-6, and ns/sample divides by 5,760,000 channel samples, so 11.52 ms
        // gives 2 ns per sample.
        std::printf ("%-32s %14.2f %12.3f %10.2f %14.4f\n", entry.name.toRawUTF8(), ns * 1.0e-6,
                     ns / channelSamples, ns / copyNs, checksum (result));
    }

    return 0;
}
