/*
 * Checks the texts of the output panel's readouts, both directly and with each host locale
 * installed globally. It also checks that the editor's readouts and meters show the processor's
 * measured values and keep them under automation, and that clicking a readout or meter value
 * clears the measurements. The input panel's buttons, captions, layout and tooltips are checked as
 * well. `processBlocks` feeds a sine through the processor, and `readingOf` takes a plain snapshot
 * of a loudness meter's atomic readout for before-and-after comparisons.
 */
#include "support/ProductEditorSupport.h"

#include "support/HostLocale.h"

#include "editor/RealtimeLabel.h"

using namespace vorn_gui_test;
using namespace vorn_gui_test::product;

namespace
{
// Prepares the processor again at 44100 Hz and 512 samples on every call, then sends the same sine
// on both channels at 0.05 radians a sample. The sample index `b * 512 + i` keeps the phase
// continuous across blocks but restarts at zero on each call.
void processBlocks (TamrickAudioProcessor& p, int blocks, float amplitude = 0.5f)
{
    p.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, amplitude * (float) std::sin (0.05 * (b * 512 + i)));
        p.processBlock (buffer, midi);
    }
}

struct LoudnessReading
{
    float shortTerm, maxShortTerm, integrated;
};

// Fills a fresh readout from the meter and loads each atomic once, so the three values can be
// compared after later processing.
LoudnessReading readingOf (const LoudnessMeter& meter)
{
    LoudnessReadout readout;
    meter.fillReadout (readout);
    return { readout.shortTerm.load(), readout.maxShortTerm.load(), readout.integrated.load() };
}

struct ReadoutCase { std::function<juce::String (float)> format; float value; const char* text; };

// These cases set the edges. -300 and -400 show "-" while -299.9 still prints a number.
// Differences of ±0.04 both round to "0.0 LUFS" with no sign. Decibels of -100 and below show "-",
// yet -99.97 rounds to "-100.0 dB".
const ReadoutCase readoutCases[] = {
    { formatShortTermLufs, -300.0f, "-" },      { formatShortTermLufs, -400.0f, "-" },
    { formatShortTermLufs, -12.34f, "-12.3 LUFS" }, { formatShortTermLufs, -299.9f, "-299.9 LUFS" },
    { formatLufsDifference, -0.04f, "0.0 LUFS" }, { formatLufsDifference, 0.04f, "0.0 LUFS" },
    { formatLufsDifference, -300.0f, "-300.0 LUFS" }, { formatLufsDifference, 2.26f, "2.3 LUFS" },
    { formatDecibels, -100.0f, "-" },           { formatDecibels, -120.0f, "-" },
    { formatDecibels, -0.04f, "0.0 dB" },       { formatDecibels, -99.97f, "-100.0 dB" },
    { formatDecibels, -6.02f, "-6.0 dB" },      { formatDecibels, 3.0f, "3.0 dB" },
    { formatTwoDecimals, 1.234f, "1.23" },      { formatTwoDecimals, 1234.5f, "1234.50" },
};

// The parameter is an index into `vorn_test::hostLocales`.
class ReadoutFormatsInAHostLocale : public testing::TestWithParam<int> {};
} // namespace

TEST (ReadoutFormats, TextsOfTheOutputPanel)
{
    for (const auto& c : readoutCases)
        EXPECT_EQ (c.format (c.value), c.text) << c.value;
}

// With a host locale installed globally, every text must still equal the table, so the formatters
// cannot follow the process locale, for example in their decimal separator. When the machine
// cannot build the locale, the test is skipped rather than failed.
TEST_P (ReadoutFormatsInAHostLocale, AreTheTextsOfTheClassicLocale)
{
    const auto& hostLocale = vorn_test::hostLocales[GetParam()];
    const auto locale = hostLocale.make();
    if (! locale.has_value())
        GTEST_SKIP() << vorn_test::missingLocaleReason (hostLocale);

    const vorn_test::ScopedGlobalLocale host (*locale);
    for (const auto& c : readoutCases)
        EXPECT_EQ (c.format (c.value), c.text) << c.value;
}

// Indices run from 0 up to the table's size, exclusive. Each instance is named through
// `hostLocaleName`.
INSTANTIATE_TEST_SUITE_P (HostLocales, ReadoutFormatsInAHostLocale, testing::Range (0, (int) std::size (vorn_test::hostLocales)),
                          vorn_test::hostLocaleName<testing::TestParamInfo<int>>);

TEST_F (ProductEditorTest, ReadoutsShowTheProcessorsValues)
{
    Instance instance;
    auto& editor = instance.openEditor();
    auto& panel = editor.outputPanel;

    // Before the first block: no loudness and the peaks at their floor.
    EXPECT_EQ (panel.shortTermInLabel.getValueText(), "-");
    EXPECT_EQ (panel.shortTermOutLabel.getValueText(), "-");
    EXPECT_EQ (panel.peakInLabel.getValueText(), "-");
    EXPECT_EQ (panel.peakOutLabel.getValueText(), "-");
    // Both difference readouts show a zero value, not "-", before any audio.
    EXPECT_EQ (panel.peakDifferenceLabel.getValueText(), "0.0 dB");
    EXPECT_EQ (panel.loudnessDifferenceLabel.getValueText(), "0.0 LUFS");

    processBlocks (instance.p(), 200);
    // Expected texts come from the formatter applied to the processor's own atomics, so the label
    // must show exactly the value the processor holds.
    EXPECT_EQ (panel.peakInLabel.getValueText(), formatDecibels (instance.p().inputPeakDecibels.load()));
    EXPECT_NE (panel.peakInLabel.getValueText(), "-");
    EXPECT_TRUE (panel.shortTermInLabel.getValueText().endsWith (" LUFS"));
    EXPECT_EQ (panel.shortTermOutLabel.getValueText(), formatShortTermLufs (instance.p().outputReadout.shortTerm.load()));

    // Caption and layout of one readout.
    const auto readouts = panel.getReadouts();
    // The order follows `getReadouts()`; two readouts share the title "Difference".
    const char* titles[] = { "Short Term In", "Short Term Out", "Difference", "Peak In", "Peak Out", "Difference" };
    // Tooltips are compared character for character with these strings.
    const char* tooltips[] = {
        "Short Term In: The short-term LUFS value of the input",
        "Short Term In: The short-term LUFS value of the output",
        "Difference: The difference in LUFS between the input and output",
        "Peak In: The max peak value of the input",
        "Peak Out: The The max peak value of the output",
        "Difference: The difference in dB between the input and output max peak",
    };
    // Every readout is 90 by 45 at the content's left edge. The meters take the rest: x + 90 and
    // width − 90, at full content height.
    const auto content = panel.getContentBounds();
    for (size_t i = 0; i < readouts.size(); ++i)
    {
        EXPECT_EQ (readouts[i]->getTitle(), titles[i]);
        EXPECT_EQ (readouts[i]->getTooltip(), tooltips[i]);
        EXPECT_EQ (readouts[i]->getWidth(), 90);
        EXPECT_EQ (readouts[i]->getHeight(), 45);
        EXPECT_EQ (readouts[i]->getX(), content.getX());
    }
    EXPECT_EQ (panel.shortTermInLabel.getY(), content.getY());
    EXPECT_EQ (panel.peakDifferenceLabel.getBottom(), content.getBottom());
    EXPECT_EQ (panel.meters.getBounds(), juce::Rectangle<int> (content.getX() + 90, content.getY(), content.getWidth() - 90, content.getHeight()));

    // Hovering a readout shows its tooltip in the bar. The bar reads the real pointer, which a
    // heavily loaded virtual display now and then leaves elsewhere; that says nothing about the bar.
    instance.window->move (panel.loudnessDifferenceLabel, { 40, 20 });
    // The test is skipped only when the tooltip never appeared and the pointer is not over the
    // label. If the pointer is there and the tooltip is missing, the expectation below fails.
    const auto shown = pumpUntil ([&] { return editor.getTooltipPanel().getShownTooltip() == tooltips[2]; });
    if (! shown && juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() != &panel.loudnessDifferenceLabel)
        GTEST_SKIP() << "the virtual display did not keep the pointer on the readout";
    EXPECT_TRUE (shown);
}

TEST_F (ProductEditorTest, ShortTermReadoutsHoldTheirValueUnderAutomation)
{
    // Every parameter change restarts the loudness measurements; a knob moved with every block
    // under a steady -23 LUFS tone (997 Hz, where the K-weighting adds nothing) leaves the
    // short-term readouts on the tone.
    Instance instance;
    auto& editor = instance.openEditor();
    auto& panel = editor.outputPanel;
    auto& p = instance.p();
    auto* knob = p.apvts.getParameter ("threshold_low_band");   // a section the layout does not use

    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const auto amplitude = juce::Decibels::decibelsToGain (-23.0f);

    // 4 * 48000 / 512 is 375 blocks, 192000 samples, or 4 s. That is longer than the 3 s
    // short-term window.
    for (int b = 0; b < 4 * 48000 / 512; ++b)
    {
        // Alternating 0.4 and 0.6 changes the parameter on every block, so the measurements
        // restart for every block.
        knob->setValueNotifyingHost (b % 2 == 0 ? 0.4f : 0.6f);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 997.0 * (b * 512 + i) / 48000.0));

        p.processBlock (buffer, midi);
    }

    // Readouts must land exactly on the tone's level after rounding to one decimal.
    EXPECT_EQ (panel.shortTermInLabel.getValueText(), "-23.0 LUFS");
    EXPECT_EQ (panel.shortTermOutLabel.getValueText(), "-23.0 LUFS");
    EXPECT_EQ (panel.loudnessDifferenceLabel.getValueText(), "0.0 LUFS");
}

TEST_F (ProductEditorTest, ClickingAReadoutOrAMeterValueClearsTheMeasurements)
{
    Instance instance;
    auto& editor = instance.openEditor();
    auto& panel = editor.outputPanel;

    std::vector<juce::Component*> targets;
    for (auto* readout : panel.getReadouts())
        targets.push_back (readout);
    targets.push_back (&panel.meters.inputMeters.leftPeak);
    targets.push_back (&panel.meters.outputMeters.rightRms);

    for (auto* target : targets)
    {
        // Each target gets 200 fresh blocks first, so its click has measurements to clear. The
        // asserts stop the test when processing left nothing to clear.
        processBlocks (instance.p(), 200);
        for (auto& level : instance.p().levelData)
            ASSERT_GT (level.getReadout().maxPeak, 0.0);
        const auto input = readingOf (instance.p().inputLoudnessMeter);
        const auto output = readingOf (instance.p().outputLoudnessMeter);
        ASSERT_GT (input.integrated, -300.0f);
        ASSERT_GT (output.integrated, -300.0f);

        instance.window->clickCentre (*target);

        // Every level's maximum peak and RMS must go back to exactly 0.0.
        for (auto& level : instance.p().levelData)
        {
            EXPECT_EQ (level.getReadout().maxPeak, 0.0) << target->getName();
            EXPECT_EQ (level.getReadout().maxRms, 0.0);
        }
        // Both loudness measurements restart; the live short-term readings carry on.
        for (const auto& [meter, before] : { std::pair { &instance.p().inputLoudnessMeter, input },
                                             std::pair { &instance.p().outputLoudnessMeter, output } })
        {
            // Integrated and maximum short-term readings drop to the -300 floor. The short-term
            // reading equals its value from before the click because no audio ran in between.
            const auto after = readingOf (*meter);
            EXPECT_EQ (after.integrated, -300.0f) << target->getName();
            EXPECT_EQ (after.maxShortTerm, -300.0f);
            EXPECT_EQ (after.shortTerm, before.shortTerm);
        }
    }
}

TEST_F (ProductEditorTest, InputPanelControlsAndTooltips)
{
    Instance instance;
    auto& editor = instance.openEditor();
    auto& panel = editor.inputPanel;
    auto& window = *instance.window;

    // These are asserts because the loops below index arrays of 4 and 5 tips.
    ASSERT_EQ (panel.layoutButtons.getNumButtons(), 4);
    ASSERT_EQ (panel.oversamplingButtons.getNumButtons(), 5);
    const char* layoutTips[] = { "Single Band: Two clippers in series", "Multi Band: Three clppers with adjustable frequency bands",
                                 "Mid/Side: A clipper for each of the mid and side channels",
                                 "Left/Right: A clipper for each of the left and right channels" };
    const char* oversamplingTips[] = { "Oversampling: None", "Oversampling: 2x", "Oversampling: 4x", "Oversampling: 8x", "Oversampling: 16x" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (panel.layoutButtons.getButton (i)->getTooltip(), layoutTips[i]);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (panel.oversamplingButtons.getButton (i)->getTooltip(), oversamplingTips[i]);
    EXPECT_EQ (panel.inGainSlider.getTooltip(), "In Gain: Apply gain adjustment before entering the clipping stage");
    EXPECT_EQ (panel.modeCaption.getText(), "Mode");
    EXPECT_EQ (panel.oversamplingCaption.getText(), "Oversampling");

    // Layout: caption over the buttons, 20 px a row; the knob at the bottom.
    const auto content = panel.getContentBounds();
    // Rows are 20 px: the caption takes one row, the four layout buttons take 80 px and the five
    // oversampling buttons 100 px. The knob is 60 by 95, centred at the content's bottom.
    EXPECT_EQ (panel.modeCaption.getBounds(), juce::Rectangle<int> (content.getX(), content.getY(), content.getWidth(), 20));
    EXPECT_EQ (panel.layoutButtons.getBounds(), juce::Rectangle<int> (content.getX(), content.getY() + 20, content.getWidth(), 80));
    EXPECT_EQ (panel.oversamplingButtons.getHeight(), 100);
    EXPECT_EQ (panel.inGainSlider.getBounds(), juce::Rectangle<int> (content.getCentreX() - 30, content.getBottom() - 95, 60, 95));

    // Hovering "Mid / Side" shows its own tooltip; clicking it switches the layout.
    auto& midSide = *panel.layoutButtons.getButton (2);
    window.move (midSide, midSide.getLocalBounds().getCentre());
    EXPECT_TRUE (pumpUntil ([&] { return editor.getTooltipPanel().getShownTooltip() == layoutTips[2]; }));
    window.clickCentre (midSide);
    // The parameter is read right after the click, with no pumping, so the click must set it
    // directly. The side editor's visibility is then awaited with `pumpUntil`.
    EXPECT_EQ (parameterValue (instance.p(), "layout"), 2.0f);
    ASSERT_TRUE (pumpUntil ([&] { return editor.sideEditor.isVisible(); }));

    auto& off = *panel.oversamplingButtons.getButton (0);
    window.move (off, off.getLocalBounds().getCentre());
    EXPECT_TRUE (pumpUntil ([&] { return editor.getTooltipPanel().getShownTooltip() == "Oversampling: None"; }));
    // Button 2 is clicked without hovering it first, and the parameter takes the button's index,
    // 2.
    window.clickCentre (*panel.oversamplingButtons.getButton (2));
    EXPECT_EQ (parameterValue (instance.p(), "oversampling"), 2.0f);
}
