/*
 * Tests MultiModeClipper, a section that holds several saturator curves and sends audio through
 * the one chosen by setMode, followed by a makeup gain. setParameter stores threshold (index 0, in
 * dB), shape (1) and makeup gain (2, in dB), then re-applies them to the current curve only. The
 * curves' change counters show how many parameters each apply writes. The tests cover the fixed
 * five-entry mode table, defaults, unknown modes and parameters, bypass, per-sample output, what
 * prepare reaches, and allocation-free processing in every mode.
 */
#include <gtest/gtest.h>

#include "dsp/MultiModeClipper.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Channel 0 rises linearly from -peak to +peak and ends exactly at +peak; channel 1 is the same
// ramp scaled by -0.75. With 101 samples and peak 2, sample 50 is 0 and sample 100 is 2.
juce::AudioBuffer<float> makeRamp (int numChannels, int numSamples, float peak)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, peak * (2.0f * (float) i / (float) (numSamples - 1) - 1.0f) * (ch == 0 ? 1.0f : -0.75f));

    return buffer;
}

void processSection (MultiModeClipper& section, juce::AudioBuffer<float>& buffer)
{
    juce::dsp::AudioBlock<float> block (buffer);
    section.process (juce::dsp::ProcessContextReplacing<float> (block));
}

// Compares each sample's bits over a's dimensions, so a sign flip of zero counts as a difference
// too.
bool buffersAreIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (std::memcmp (a.getReadPointer (ch) + i, b.getReadPointer (ch) + i, sizeof (float)) != 0)
                return false;

    return true;
}

//==============================================================================
TEST (MultiModeClipper, ModeTableIsFixed)
{
    MultiModeClipper section;

    // Category values are checked as they stand; the table uses 0 and 2.
    struct Expected { int id; vesk::Saturator* curve; const char* name; const char* knobLabel; int category; };
    const std::vector<Expected> expected {
        { 0, &section.hardClipper,     "Hard",     "Shape",    0 },
        { 1, &section.softClipper,     "Soft I",   "Shape",    0 },
        { 2, &section.dough,           "Soft II",  "Shape",    0 },
        { 3, &section.inflatorClipper, "Pressure", "Pressure", 2 },
        { 4, &section.boost,           "Boost",    "Boost",    2 },
    };

    // The table must have exactly five entries, in id order 0 to 4.
    ASSERT_EQ (section.modes.size(), (int) expected.size());

    for (int i = 0; i < section.modes.size(); ++i)
    {
        const auto& mode = section.modes.getReference (i);
        const auto& e = expected[(size_t) i];
        EXPECT_EQ (mode.id, e.id);
        EXPECT_EQ (mode.saturator, e.curve) << e.name;
        EXPECT_EQ (mode.name, juce::String (e.name));
        EXPECT_EQ (mode.knobLabel, juce::String (e.knobLabel));
        EXPECT_EQ (mode.category, e.category) << e.name;
        // apply must hold a callable for every mode.
        EXPECT_TRUE ((bool) mode.apply) << e.name;
    }

    EXPECT_EQ (section.getModeNames(), juce::StringArray ({ "Hard", "Soft I", "Soft II", "Pressure", "Boost" }));
}

TEST (MultiModeClipper, NewSectionHardClipsAtFullScaleWithUnityGain)
{
    MultiModeClipper section;
    EXPECT_TRUE (section.isEnabled());
    EXPECT_EQ (section.getCurrentSaturator(), &section.hardClipper);
    EXPECT_EQ (section.getCurrentModeId(), 0);
    EXPECT_EQ (section.getOutputGain(), 1.0f);
    // A ceiling of 1.0 with unity gain means the ramp below is simply clamped to ±1.
    EXPECT_EQ (section.hardClipper.getCeiling(), 1.0f);

    // Peak 2 drives channel 0 to ±2 and channel 1 to ±1.5, both past the ceiling.
    auto buffer = makeRamp (2, 101, 2.0f);
    const auto input = buffer;
    processSection (section, buffer);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (ch, i), juce::jlimit (-1.0f, 1.0f, input.getSample (ch, i)));
}

TEST (MultiModeClipper, SwitchingModesSelectsCurveAndLabelAndCallsBack)
{
    MultiModeClipper section;
    int calls = 0;
    // The callback counts calls; every setMode, including ids 7 and -1, must fire it exactly once.
    section.onModeChange = [&calls] { ++calls; };

    struct Case { int id; vesk::Saturator* curve; int expectedModeId; const char* label; };
    // Ids 7 and -1 are outside the table, so boost, the last valid choice, stays current.
    const std::vector<Case> cases {
        { 1, &section.softClipper,     1, "Shape" },
        { 2, &section.dough,           2, "Shape" },
        { 3, &section.inflatorClipper, 3, "Pressure" },
        { 4, &section.boost,           4, "Boost" },
        { 0, &section.hardClipper,     0, "Shape" },
        { 4, &section.boost,           4, "Boost" },
        { 7, &section.boost,           4, "Boost" },     // unknown: keeps the current curve
        { -1, &section.boost,          4, "Boost" },
    };

    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        section.setMode (c.id);
        EXPECT_EQ (section.getCurrentSaturator(), c.curve) << "mode " << c.id;
        EXPECT_EQ (section.getCurrentModeId(), c.expectedModeId) << "mode " << c.id;
        EXPECT_EQ (section.getCurrentKnobLabel(), juce::String (c.label)) << "mode " << c.id;
        EXPECT_EQ (calls, (int) i + 1) << "mode " << c.id;
    }
}

TEST (MultiModeClipper, UnknownModeStillReappliesTheCurrentCurve)
{
    MultiModeClipper section;
    section.setMode (4);
    const auto before = section.boost.getChangeCounter();

    section.setMode (7);
    // Two bumps show that the current boost curve got both its parameters again although mode 7
    // does not exist.
    EXPECT_EQ (section.boost.getChangeCounter(), before + 2);
}

TEST (MultiModeClipper, ApplyPushesThresholdAndShapeIntoTheCurrentCurveOnly)
{
    MultiModeClipper section;
    section.setParameter (0, -6.0f);
    section.setParameter (1, 0.25f);

    // −6 dB as a linear ceiling, 10^(−6/20) ≈ 0.501.
    const auto minus6 = (float) std::pow (10.0, -6.0 / 20.0);
    EXPECT_FLOAT_EQ (section.hardClipper.getCeiling(), minus6);
    // Only hardClipper is current here, so the other curves keep their initial values.
    EXPECT_EQ (section.boost.ceiling.load(), 1.0f);          // not current yet
    EXPECT_EQ (section.inflatorClipper.amount.load(), 0.0f);

    // Switching mode applies the stored threshold and shape to the newly current curve.
    section.setMode (3);
    EXPECT_FLOAT_EQ (section.inflatorClipper.ceiling.load(), minus6);
    EXPECT_EQ (section.inflatorClipper.amount.load(), 0.25f);

    section.setMode (4);
    EXPECT_FLOAT_EQ (section.boost.ceiling.load(), minus6);
    // For shape 0.25 the expected exponent is 47 × 0.75^(1/0.35) + 3, about 23.7.
    EXPECT_NEAR (section.boost.exponent.load(), 47.0 * std::exp (std::log (0.75) / 0.35) + 3.0, 1.0e-4);

    section.setMode (2);
    EXPECT_FLOAT_EQ (section.dough.ceiling.load(), minus6);

    section.setMode (1);
    // softClipper keeps the threshold in decibels, and its knee is 0.25 × 9 = 2.25 dB.
    EXPECT_EQ (section.softClipper.threshold.load(), -6.0f);
    EXPECT_FLOAT_EQ (section.softClipper.knee.load(), 2.25f);
}

TEST (MultiModeClipper, SoftModeMapsShapeToKneeOfUpToNineDecibels)
{
    struct Case { float shape; float knee; };
    // Shape is expected to be clamped to 0 to 1 before scaling by 9: 1.5 gives 9 dB and -0.5 gives
    // 0.
    const std::vector<Case> cases { { 0.0f, 0.0f }, { 0.5f, 4.5f }, { 1.0f, 9.0f }, { 1.5f, 9.0f }, { -0.5f, 0.0f } };

    for (const auto& c : cases)
    {
        MultiModeClipper section;
        section.setMode (1);
        section.setParameter (1, c.shape);
        EXPECT_FLOAT_EQ (section.softClipper.knee.load(), c.knee) << "shape " << c.shape;
    }
}

TEST (MultiModeClipper, ApplyBumpsTheCurveOncePerCurveParameter)
{
    struct Case { int mode; int bumpsPerApply; };
    // Hard and Soft II take one curve parameter per apply; the other three take two.
    const std::vector<Case> cases { { 0, 1 }, { 1, 2 }, { 2, 1 }, { 3, 2 }, { 4, 2 } };

    for (const auto& c : cases)
    {
        MultiModeClipper section;
        section.setMode (c.mode);
        auto* curve = section.getCurrentSaturator();
        const auto before = curve->getChangeCounter();
        const auto sectionBefore = section.getChangeCounter();

        section.setParameter (0, -3.0f);
        EXPECT_EQ (curve->getChangeCounter(), before + c.bumpsPerApply) << "mode " << c.mode;
        EXPECT_EQ (section.getChangeCounter(), sectionBefore) << "the caller bumps the section";
    }
}

TEST (MultiModeClipper, MakeupGainFollowsDecibels)
{
    struct Case { float gainDb; float expected; };
    // -100 dB and below are expected to give a gain of exactly 0.
    const std::vector<Case> cases {
        { 0.0f, 1.0f }, { 6.0f, 1.9952623f }, { -6.0f, 0.5011872f }, { -100.0f, 0.0f }, { -120.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        MultiModeClipper section;
        section.setParameter (2, c.gainDb);
        EXPECT_NEAR (section.getOutputGain(), c.expected, 1.0e-6f) << c.gainDb << " dB";

        // Peak 0.5 stays under the default ceiling of 1, so the hard clipper leaves the ramp alone
        // and the output is exactly the input times the gain.
        auto buffer = makeRamp (2, 33, 0.5f);
        const auto input = buffer;
        processSection (section, buffer);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i) * section.getOutputGain()) << c.gainDb << " dB";
    }
}

TEST (MultiModeClipper, UnknownParameterStoresNothingButReapplies)
{
    MultiModeClipper section;
    section.setMode (4);
    const auto before = section.boost.getChangeCounter();

    // Index 9 names no parameter: threshold, shape and gain keep their defaults, yet boost is
    // still re-applied with two bumps.
    section.setParameter (9, 5.0f);
    EXPECT_EQ (section.getThreshold(), 0.0f);
    EXPECT_EQ (section.getShape(), 0.0f);
    EXPECT_EQ (section.getOutputGain(), 1.0f);
    EXPECT_EQ (section.boost.getChangeCounter(), before + 2);
}

TEST (MultiModeClipper, DisabledSectionPassesAudioBitForBit)
{
    MultiModeClipper section;
    section.prepare ({ 48000.0, 64, 2 });
    section.setMode (4);
    section.setParameter (0, -12.0f);
    section.setParameter (1, 1.0f);
    section.setParameter (2, 12.0f);
    section.setEnabled (false);

    // Peak 1.7 exceeds the −12 dB ceiling, so any processing would change the samples.
    auto buffer = makeRamp (2, 64, 1.7f);
    const auto input = buffer;
    processSection (section, buffer);

    EXPECT_TRUE (buffersAreIdentical (buffer, input));
    // The boost envelope stays 0, so the disabled path does not even follow the input.
    EXPECT_EQ (section.boost.getEnvelope(), 0.0f);

    section.setEnabled (true);
    processSection (section, buffer);
    // Once re-enabled, the same buffer is changed, which shows the setup would have altered it.
    EXPECT_FALSE (buffersAreIdentical (buffer, input));
}

// Each mode runs its curve, then the makeup gain; the envelope follows the section's input.
TEST (MultiModeClipper, ProcessRunsCurrentCurveThenMakeupGain)
{
    struct Case { int mode; float threshold; float shape; float gainDb; };
    const std::vector<Case> cases {
        { 0, -6.0f, 0.0f, 6.0f }, { 1, -9.0f, 0.5f, 3.0f }, { 2, -3.0f, 0.0f, 0.0f },
        { 3, -12.0f, 0.8f, -2.0f }, { 4, 0.0f, 1.0f, -6.0f }, { 4, -18.0f, 0.3f, 18.0f },
    };

    for (const auto& c : cases)
    {
        MultiModeClipper section;
        section.prepare ({ 96000.0, 128, 2 });
        section.setMode (c.mode);
        section.setParameter (0, c.threshold);
        section.setParameter (1, c.shape);
        section.setParameter (2, c.gainDb);

        auto buffer = makeRamp (2, 128, 1.5f);
        const auto input = buffer;
        processSection (section, buffer);

        auto* curve = section.getCurrentSaturator();
        // Channel 0's last sample, +1.5, is the ramp's largest magnitude and comes last, so no
        // release has happened yet.
        EXPECT_EQ (curve->getEnvelope(), 1.5f) << "mode " << c.mode;   // the ramp ends at its peak

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_EQ (buffer.getSample (ch, i), curve->processSample (input.getSample (ch, i)) * section.getOutputGain())
                    << "mode " << c.mode << " channel " << ch << " sample " << i;
    }
}

TEST (MultiModeClipper, PrepareReachesEveryModeCurveAndNoOther)
{
    MultiModeClipper section;
    section.setMode (3);
    section.setParameter (0, -6.0f);
    section.setParameter (1, 0.5f);

    std::vector<int> before;
    for (const auto& mode : section.modes)
        before.push_back (mode.saturator->getChangeCounter());

    section.prepare ({ 48000.0, 512, 2 });

    // A release coefficient of 0.01^(1/96000) falls to 1% over 96000 samples, two seconds at 48000
    // Hz.
    const auto expectedRelease = (float) std::pow (0.01, 1.0 / 96000.0);

    for (int i = 0; i < section.modes.size(); ++i)
    {
        auto* curve = section.modes.getReference (i).saturator;
        EXPECT_EQ (curve->getReleaseCoefficient(), expectedRelease) << "mode " << i;

        // One bump for the preparation, plus the re-apply of the current mode.
        const auto reapplied = i == 3 ? 2 : 0;
        EXPECT_EQ (curve->getChangeCounter(), before[(size_t) i] + 1 + reapplied) << "mode " << i;
    }

    // foldback, tanhClipper and sinClipper are outside the table, so prepare leaves their release
    // at 0 and their counter at -1.
    for (vesk::Saturator* unused : std::initializer_list<vesk::Saturator*> { &section.foldback, &section.tanhClipper, &section.sinClipper })
    {
        EXPECT_EQ (unused->getReleaseCoefficient(), 0.0f);
        EXPECT_EQ (unused->getChangeCounter(), -1);
    }

    EXPECT_EQ (section.getChangeCounter(), 0);   // prepare bumps the section itself

    section.prepareEffect ({ 48000.0, 512, 2 });
    EXPECT_EQ (section.getChangeCounter(), 0);   // prepareEffect does not
}

TEST (MultiModeClipper, EnvelopeReleasesOverTheSectionsSampleRate)
{
    MultiModeClipper section;
    // At 1000 Hz the same two seconds are 2000 samples.
    section.prepare ({ 1000.0, 10, 1 });

    juce::AudioBuffer<float> buffer (1, 2000);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    // The impulse sets the envelope to 1, and 1999 releasing samples should leave about
    // 0.01^(1999/2000) ≈ 0.0100.
    processSection (section, buffer);

    // 1999 samples after the peak, just short of the 2000-sample release time.
    EXPECT_NEAR (section.hardClipper.getEnvelope(), std::pow (0.01, 1999.0 / 2000.0), 1.0e-4);
}

//==============================================================================
// After preparation the audio path must not touch the heap, in any mode or for any curve.
TEST (MultiModeClipperAllocation, ProcessAllocatesNothingAfterPreparation)
{
    {
        AllocationCounter::Scope counter;
        // A string too long for any small-buffer storage, kept where the optimiser must honour it.
        static std::string* volatile probe = nullptr;
        // Allocating 200 characters through a volatile pointer makes sure the counter sees at
        // least one allocation before any zero count is relied on.
        probe = new std::string (200, 'x');
        delete probe;
        ASSERT_GE (counter.count(), 1u) << "the counter itself must see allocations";
    }

    MultiModeClipper section;
    // Preparation and parameters happen before any counting.
    section.prepare ({ 48000.0, 512, 2 });
    section.setParameter (0, -6.0f);
    section.setParameter (1, 0.6f);
    section.setParameter (2, 3.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::Random random (42);

    for (const auto& mode : section.modes)
    {
        // setMode runs outside the counted scope; only the process calls are counted.
        section.setMode (mode.id);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 4.0f - 2.0f);

        juce::dsp::AudioBlock<float> block (buffer);
        juce::dsp::ProcessContextReplacing<float> context (block);
        AllocationCounter::Scope counter;

        // Eight calls on the same block, so state left by one call feeds the next.
        for (int n = 0; n < 8; ++n)
            section.process (context);

        EXPECT_EQ (counter.count(), 0u) << mode.name;
    }

    for (vesk::Saturator* curve : std::initializer_list<vesk::Saturator*> { &section.foldback, &section.tanhClipper, &section.sinClipper })
    {
        // The curves outside the table are prepared and set up directly, since the section's
        // prepare does not reach them.
        curve->prepare ({ 48000.0, 512, 2 });
        curve->setParameter (0, -6.0f);
        curve->setParameter (1, 0.6f);

        juce::dsp::AudioBlock<float> block (buffer);
        juce::dsp::ProcessContextReplacing<float> context (block);
        AllocationCounter::Scope counter;
        curve->process (context);
        EXPECT_EQ (counter.count(), 0u);
    }
}

} // namespace
