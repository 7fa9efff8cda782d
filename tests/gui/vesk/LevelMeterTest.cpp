/*
 * Checks the temporary level meters against fixed numbers: the decibel scale that maps levels to
 * positions, bar rectangles by orientation and inversion, the text of peak and RMS readouts, and
 * rendered pixels of meters, tick strips, a stereo pair and the input/output panel. Widgets are
 * built with a null source or with LevelData fed sine buffers, and timerCallback is called by hand
 * instead of waiting for the timer. Clicks are used to follow the reset chain from a readout to
 * every LevelData it shows.
 */
#include "support/WidgetTestSupport.h"

#include "vesk/gui/temp/InputOutputMeters.h"

using namespace vorn_gui_test;
using namespace vesk::temp;

namespace
{
    class LevelMetersTest : public WidgetTest {};

    // Converts decibels to linear gain at 20 dB per factor of ten: -6 dB gives about 0.501 and -30
    // dB about 0.0316.
    double gainOf (double decibels) { return std::pow (10.0, decibels / 20.0); }

    void feed (LevelData& data, const juce::AudioBuffer<float>& buffer)
    {
        // The data receives the buffer block by block, as pushInBlocks cuts it, through repeated
        // calls to pushBlock.
        pushInBlocks (buffer, [&] (const auto& block) { data.pushBlock (block); });
    }

    // The maxima default to zero, so readout (0.5, 0.1, 0.7) has level 0.5, RMS 0.1, peak 0.7 and
    // no held maxima.
    LevelReadout readout (double level, double rms, double peak, double maxPeak = 0.0, double maxRms = 0.0)
    {
        LevelReadout r;
        r.level = level; r.rms = rms; r.peak = peak; r.maxPeak = maxPeak; r.maxRms = maxRms;
        return r;
    }
}

// One scale point: the meter's floor in dB, an input in dB and the expected proportion of the full
// length.
struct ScaleCase { float minimum; double decibels, proportion; };

class DecibelScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P (DecibelScale, SkewedProportion)
{
    DecibelMeterBase meter;
    meter.minimumDecibels = GetParam().minimum;
    EXPECT_NEAR (meter.decibelsToProportion (GetParam().decibels), GetParam().proportion, 1.0e-9);
}

// Inputs outside the range clamp, so 3 dB gives 1 and -100 dB gives 0. A floor of 0 or 5 dB leaves
// no range; 0 dB still reads 1 there, and -1 or -100 dB read 0.
INSTANTIATE_TEST_SUITE_P (Cases, DecibelScale, ::testing::Values (
    ScaleCase { -60.0f, 0.0, 1.0 }, ScaleCase { -60.0f, -60.0, 0.0 }, ScaleCase { -60.0f, -30.0, 0.25 },
    ScaleCase { -60.0f, -15.0, 0.5625 }, ScaleCase { -60.0f, 3.0, 1.0 }, ScaleCase { -60.0f, -100.0, 0.0 },
    ScaleCase { 0.0f, -1.0, 0.0 }, ScaleCase { 0.0f, 0.0, 1.0 }, ScaleCase { 0.0f, -100.0, 0.0 },
    ScaleCase { 5.0f, 0.0, 1.0 }));

// With the default -60 floor on a 200-pixel-high meter, -30 dB has proportion 0.25 and sits at y =
// 200 × (1 - 0.25) = 150. yToDecibels inverts that and clamps, so y -50 reads 0 dB and y 500 reads
// the floor.
TEST_F (LevelMetersTest, ScaleMappingsBothWaysAndAtZeroSizes)
{
    DecibelMeterBase meter;
    meter.setSize (20, 200);
    EXPECT_FLOAT_EQ (meter.decibelsToY (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (meter.decibelsToY (-30.0f), 150.0f);
    EXPECT_FLOAT_EQ (meter.yToDecibels (150.0f), -30.0f);
    EXPECT_FLOAT_EQ (meter.yToDecibels (-50.0f), 0.0f);
    EXPECT_FLOAT_EQ (meter.yToDecibels (500.0f), -60.0f);

    // Zero height and a zero-width dB range are the degenerate cases, and both must still give
    // finite values.
    meter.setSize (0, 0);
    EXPECT_TRUE (std::isfinite (meter.yToDecibels (10.0f)));
    meter.minimumDecibels = 0.0f;
    meter.setSize (20, 200);
    EXPECT_TRUE (std::isfinite (meter.yToDecibels (10.0f)));
    EXPECT_TRUE (std::isfinite (meter.decibelsToY (-10.0f)));
}

// Meter size, inversion, and the expected bar rectangle as x, y, width and height.
struct BarCase { int w, h; bool inverted; juce::Rectangle<int> bar; };

class LevelMeterBars : public ::testing::TestWithParam<BarCase> {};

TEST_P (LevelMeterBars, GeometryByOrientationAndInversion)
{
    LevelMeter meter (nullptr);
    // The false argument asks for the level bar, not the RMS bar. Upright vertical bars start at y
    // 75 of 100, and horizontal ones are 25 wide from the left. Inversion gives the complementary
    // span: height 75 from the top, or x 26 to the right edge. A square 20 by 20 meter counts as
    // vertical.
    meter.setSize (GetParam().w, GetParam().h);
    meter.setInverted (GetParam().inverted);
    EXPECT_EQ (meter.getBarBounds ((float) gainOf (-29.99), false), GetParam().bar);   // proportion just above 0.25
}

INSTANTIATE_TEST_SUITE_P (Cases, LevelMeterBars, ::testing::Values (
    BarCase { 20, 100, false, { 0, 75, 20, 100 } }, BarCase { 100, 20, false, { 0, 0, 25, 20 } },
    BarCase { 20, 100, true, { 0, 0, 20, 75 } }, BarCase { 100, 20, true, { 26, 0, 74, 20 } },
    BarCase { 20, 20, false, { 0, 15, 20, 20 } }));

TEST_F (LevelMetersTest, RmsIsDrawnThreeDecibelsHigherUnlessInverted)
{
    // With the RMS flag, a gain reads 3 dB higher: -33 dB lands on the proportion of -30 dB, 0.25.
    // Its bar therefore starts at y 75, as the level bar does at -30.
    LevelMeter meter (nullptr);
    meter.setSize (20, 100);
    EXPECT_NEAR (meter.gainToProportion (gainOf (-33.0), true), 0.25, 1.0e-6);
    EXPECT_EQ (meter.getBarBounds ((float) gainOf (-32.99), true).getY(), 75);
    EXPECT_EQ (meter.gainToProportion (0.0, true), std::pow (37.0 / 60.0, 0.0) * 0.0);   // -100 + 3 dB: nothing
    // Inverting turns off the RMS bar and the hold line, and the RMS bar then takes no offset: at
    // -29.99 dB it has the same height, 75, as the inverted level bar.
    meter.setInverted (true);
    EXPECT_FALSE (meter.showRmsBar);
    EXPECT_FALSE (meter.showHoldLine);
    EXPECT_EQ (meter.getBarBounds ((float) gainOf (-29.99), true).getHeight(), 75);
}

// A linear value, the readout kind (0 for peak and 1 for RMS, as the readouts test pairs them),
// and the expected UTF-8 text.
struct PeakTextCase { float value; int kind; const char* text; };

class PeakValueText : public ::testing::TestWithParam<PeakTextCase> {};

// Text is in decibels with one decimal. Under kind 0, 0.5 gives -6.0, 2.0 gives 6.0, and 1e-7
// (-140 dB) shows as -100.0. Zero or negative values give the minus-infinity text. Kind 1 reads
// differently: 0.5 gives -3.0 and 0.02 gives -31.0.
TEST_P (PeakValueText, OneDecimalOrMinusInfinity)
{
    EXPECT_EQ (LevelMeterPeakValue::formatValue (GetParam().value, GetParam().kind), juce::String::fromUTF8 (GetParam().text));
}

INSTANTIATE_TEST_SUITE_P (Cases, PeakValueText, ::testing::Values (
    PeakTextCase { 0.0f, 0, "-\xe2\x88\x9e" }, PeakTextCase { -1.0f, 1, "-\xe2\x88\x9e" }, PeakTextCase { 1.0f, 0, "0.0" },
    PeakTextCase { 0.5f, 0, "-6.0" }, PeakTextCase { 2.0f, 0, "6.0" }, PeakTextCase { 1.0e-7f, 0, "-100.0" },
    PeakTextCase { 0.02f, 1, "-31.0" }, PeakTextCase { 0.01f, 1, "-40.0" }, PeakTextCase { 0.5f, 1, "-3.0" }));

TEST_F (LevelMetersTest, ReadoutsFollowTheirMeterKindAndEnablement)
{
    LevelMeter meter (nullptr);
    // The live levels are zero while the held maxima are 0.5 peak and 0.02 RMS. The readouts
    // therefore show the maxima: -6.0 for kind 0 and -31.0 for kind 1. A readout with no meter
    // shows empty text.
    meter.setReadout (readout (0.0, 0.0, 0.0, 0.5, 0.02));
    LevelMeterPeakValue peak (&meter, 0), rms (&meter, 1), orphan (nullptr, 0);
    EXPECT_EQ (peak.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (peak.getTimerInterval(), 33);

    peak.timerCallback(); rms.timerCallback(); orphan.timerCallback();
    EXPECT_EQ (peak.getText(), "-6.0");
    EXPECT_EQ (rms.getText(), "-31.0");
    EXPECT_EQ (orphan.getText(), "");
    // Once disabled, a readout shows a dash whether or not it has a meter.
    peak.setEnabled (false);
    orphan.setEnabled (false);
    peak.timerCallback(); orphan.timerCallback();
    EXPECT_EQ (peak.getText(), "-");
    EXPECT_EQ (orphan.getText(), "-");

    // Every mouse button runs onClick, so three buttons give three calls.
    int clicks = 0;
    peak.onClick = [&] { ++clicks; };
    for (auto mods : { leftButton, rightButton, middleButton })
        click (peak, { 5.0f, 5.0f }, mods);
    EXPECT_EQ (clicks, 3);
    click (rms, { 5.0f, 5.0f });   // no callback set: nothing happens
}

//==============================================================================
TEST_F (LevelMetersTest, MeterDrawsLevelRmsAndHoldInTheirColours)
{
    LevelMeter meter (nullptr);
    meter.setSize (20, 200);
    // level -6 dB (top y 39), RMS -20 dB drawn at -17 dB (y 98), held peak -3.1 dB (y 20)
    meter.setReadout (readout (0.5, 0.1, 0.7));
    const auto image = snapshot (meter, "levelmeter_levels");
    // Pixels are probed in column 10. Row 10 lies above the level's top at 39. Row 60 lies between
    // the level top and the RMS top at 98, where only the dimmed level bar shows. Row 150 lies
    // below both, where the RMS bar shows in the full theme colour.
    EXPECT_TRUE (pixelIs (image, 10, 10, Default::background));
    EXPECT_TRUE (pixelIs (image, 10, 60, dimmed (Default::theme)));
    EXPECT_TRUE (pixelIs (image, 10, 150, Default::theme));
    // The hold row uses the meter's own mapping, 200 - 200 × proportion of 0.7, so the probe
    // follows any change of scale.
    EXPECT_TRUE (pixelIs (image, 10, (int) (200 - 200 * meter.gainToProportion (0.7, false)), Default::text));

    meter.setReadout (readout (0.5, 0.6, 1.5));   // over full scale; the RMS would rise above the level
    const auto over = snapshot (meter, "levelmeter_over");
    EXPECT_TRUE (pixelIs (over, 10, 0, Default::warning));          // hold line pinned to the top row
    // With the held peak over full scale, the level bar below it is drawn in the warning colour
    // too.
    EXPECT_TRUE (pixelIs (over, 10, 60, Default::warning));
    EXPECT_TRUE (pixelIs (over, 10, 30, Default::background));     // RMS bar kept at the level bar's top

    // A disabled meter draws no bars, so row 150, theme-coloured while enabled, becomes
    // background.
    meter.setEnabled (false);
    const auto disabled = snapshot (meter, "levelmeter_disabled");
    EXPECT_TRUE (pixelIs (disabled, 10, 150, Default::background));
}

TEST_F (LevelMetersTest, HorizontalAndInvertedMeters)
{
    LevelMeter meter (nullptr);
    // On a meter 200 wide and 20 high the level grows from the left. -6 dB maps to (54/60)² ≈
    // 0.81, so the level bar ends near x 162: x 150 is inside it and x 190 is beyond it.
    meter.setSize (200, 20);
    meter.setReadout (readout (0.5, 0.1, 0.7));
    auto image = snapshot (meter, "levelmeter_horizontal");
    EXPECT_TRUE (pixelIs (image, 150, 10, dimmed (Default::theme)));
    EXPECT_TRUE (pixelIs (image, 190, 10, Default::background));
    // Every one of the 4000 pixels differs from the text colour by more than the tolerance of 2.
    EXPECT_EQ (countInk (image, { 0, 0, 200, 20 }, Default::text, 2), 200 * 20);   // no hold line

    meter.setSize (20, 200);
    // Inverted, the theme colour fills the unlit span above the level, and the span below stays
    // background.
    meter.setInverted (true);
    meter.setReadout (readout (0.5, 0.1, 0.7));
    image = snapshot (meter, "levelmeter_inverted");
    EXPECT_TRUE (pixelIs (image, 10, 20, Default::theme));          // the unlit part above the level
    EXPECT_TRUE (pixelIs (image, 10, 150, Default::background));
    // A silent readout leaves even that top span in the background colour.
    meter.setReadout (readout (0.0, 0.0, 0.0, 0.0));
    image = snapshot (meter, "levelmeter_inverted_silent");
    EXPECT_TRUE (pixelIs (image, 10, 20, Default::background));
}

TEST_F (LevelMetersTest, MeterPollsRealLevelDataAndResetsItsMaxima)
{
    LevelData data;
    data.prepare (44100.0, 300.0f);
    // Half a second of a 441 Hz sine at amplitude 0.5.
    feed (data, sine (1, 22050, 441.0, 44100.0, 0.5f));

    LevelMeter meter (&data);
    meter.setSize (20, 200);
    EXPECT_TRUE (meter.isOpaque());
    EXPECT_EQ (meter.getTimerInterval(), 33);
    // One poll takes the data's readout, and the held peak comes out near the sine's amplitude of
    // 0.5.
    meter.timerCallback();
    EXPECT_NEAR (meter.getMaxPeak(), 0.5f, 0.01f);
    const auto image = snapshot (meter, "levelmeter_sine");
    EXPECT_TRUE (pixelIs (image, 10, 190, Default::theme));
    EXPECT_TRUE (pixelIs (image, 10, 5, Default::background));

    // A reset through the meter clears the maxima inside the LevelData itself.
    meter.resetMaxima();
    EXPECT_EQ (data.getReadout().maxPeak, 0.0);

    // With no source, polling and resetting do nothing and the meter stays empty.
    LevelMeter orphan (nullptr);
    orphan.setSize (20, 200);
    orphan.timerCallback();
    orphan.resetMaxima();
    EXPECT_TRUE (pixelIs (snapshot (orphan, "levelmeter_orphan"), 10, 190, Default::background));
}

TEST_F (LevelMetersTest, TicksFollowTheMetersScale)
{
    juce::Component parent;
    parent.setSize (200, 300);
    LevelMeter meter (nullptr);
    parent.addAndMakeVisible (meter);
    // The meter sits at (20, 40), 20 by 200, in the same parent the tick strips join.
    // placeNextToMeter places each strip relative to the meter's bounds there.
    meter.setBounds (20, 40, 20, 200);

    // Side 0 puts marks on the right only, side 1 on the left only, and side 2 on both. Each pass
    // builds a fresh strip and removes it afterwards.
    for (auto side : { 0, 1, 2 })
    {
        LevelMeterTicks ticks (&meter);
        ticks.tickSide = side;
        parent.addAndMakeVisible (ticks);
        ticks.placeNextToMeter();
        // Strips start 5 past the meter's right edge (40 + 5 = 45) and overhang it by 10 above and
        // below (y 30, height 220). The two-sided strip is 45 wide and the one-sided ones 50.
        EXPECT_EQ (ticks.getBounds(), juce::Rectangle<int> (45, 30, side == 2 ? 45 : 50, 220)) << side;
        EXPECT_FALSE (ticks.isOpaque());

        const auto image = render (ticks.getWidth(), ticks.getHeight(), [&] (juce::Graphics& g)
        {
            g.fillAll (juce::Colour (Default::background));
            ticks.paintEntireComponent (g, true);
        }, "levelmeter_ticks_" + juce::String (side));

        const auto w = ticks.getWidth();
        // -30 dB is proportion 0.25, which is row 200 - 50 = 150 in the meter; adding the 10-pixel
        // overhang gives row 160 in the strip.
        const auto y30 = juce::roundToInt (200.0f - (float) (200.0 * meter.decibelsToProportion (-30.0))) + 10;
        // Marks on their sides (the labels sit against the other side).
        if (side != 0)
            EXPECT_TRUE (pixelIs (image, 2, y30, Default::text)) << side;
        if (side != 1)
            EXPECT_TRUE (pixelIs (image, w - 2, y30, Default::text)) << side;
        if (side == 2)
            EXPECT_TRUE (pixelIs (image, 2, 10, Default::text));    // the 0 dB mark
        // Two rows below the -30 mark, the right edge of side 0 is background again.
        if (side == 0)
            EXPECT_TRUE (pixelIs (image, w - 2, y30 + 2, Default::background));

        // Only the two-sided strip has its -30 label checked against the embedded face, within a
        // band that leaves 6 pixels clear at each side.
        if (side == 2)
            expectTextInEmbeddedFace (image, Default::background, Default::text, contextFont(), contextFont (false),
                                      "-30", { 0, y30 - 10, w, 20 }, juce::Justification::centred, { 6, y30 - 10, w - 12, 20 });

        ticks.setEnabled (false);
        const auto disabled = render (w, ticks.getHeight(), [&] (juce::Graphics& g)
        {
            g.fillAll (juce::Colour (Default::background));
            ticks.paintEntireComponent (g, true);
        });
        // Disabled marks use the disabled text colour; the probe picks a side that carries a mark.
        EXPECT_TRUE (pixelIs (disabled, side != 0 ? 2 : w - 2, y30, Default::disabledText)) << side;
        parent.removeChildComponent (&ticks);
    }

    // A strip with no meter must still survive placement and painting.
    LevelMeterTicks orphan (nullptr);
    orphan.placeNextToMeter();
    render (10, 10, [&] (juce::Graphics& g) { orphan.paint (g); });
}

//==============================================================================
TEST_F (LevelMetersTest, StereoPairLayoutTooltipsColoursAndReset)
{
    LevelData data[2];
    for (auto& d : data)
        d.prepare (44100.0, 300.0f);
    // Both channels of one 4410-sample sine at 0.5 go through the array overload into data[0] and
    // data[1].
    LevelData::pushStereoBlock (data, juce::dsp::AudioBlock<const float> (sine (2, 4410, 441.0, 44100.0, 0.5f)));

    StereoLevelMeters pair (data, true, true);
    // 41 wide: a 20-pixel meter on each side of a 1-pixel spacer at x 20. Rows are peak 0-15 and
    // RMS 15-30, then the meters from y 38 to the bottom, 162 tall.
    pair.setSize (41, 200);
    pair.sendLookAndFeelChange();
    EXPECT_TRUE (pair.isOpaque());
    EXPECT_EQ (pair.leftMeter.source, &data[0]);
    EXPECT_EQ (pair.rightMeter.source, &data[1]);
    EXPECT_EQ (pair.leftPeak.getBounds(), juce::Rectangle<int> (0, 0, 20, 15));
    EXPECT_EQ (pair.leftRms.getBounds(), juce::Rectangle<int> (0, 15, 20, 15));
    EXPECT_EQ (pair.leftMeter.getBounds(), juce::Rectangle<int> (0, 38, 20, 162));
    EXPECT_EQ (pair.rightMeter.getBounds(), juce::Rectangle<int> (21, 38, 20, 162));
    EXPECT_EQ (pair.leftPeak.getTooltip(), "Max Peak Value: Click to reset");
    EXPECT_EQ (pair.rightRms.getTooltip(), "Max RMS Value: Click to reset");
    EXPECT_EQ (pair.leftMeter.getTooltip(), "Meter L: The left channel's levels");
    EXPECT_EQ (pair.rightMeter.getTooltip(), "Meter R: The right channel's levels");
    EXPECT_EQ (pair.leftMeter.findColour (0x2000050).getARGB(), Default::panel);
    // Peak readouts use the highlighted text colour and RMS readouts the plain text colour, both 8
    // pixels high.
    EXPECT_EQ (pair.leftPeak.findColour (juce::Label::textColourId).getARGB(), Default::highlightedText);
    EXPECT_EQ (pair.leftRms.findColour (juce::Label::textColourId).getARGB(), Default::text);
    EXPECT_FLOAT_EQ (pair.leftPeak.getFont().getHeight(), 8.0f);

    // Only the left side is polled; its peak text must be the strongest ink in the top-left 20 by
    // 15 cell.
    pair.leftMeter.timerCallback();
    pair.leftPeak.timerCallback();
    const auto image = snapshot (pair, "stereo_meters");
    EXPECT_TRUE (pixelIs (image, 20, 100, Default::background));   // the spacer
    EXPECT_TRUE (pixelIs (image, 10, 45, Default::panel));
    EXPECT_LE (channelDistance (strongestInk (image, { 0, 0, 20, 15 }, Default::background), juce::Colour (Default::highlightedText)), 24);

    // One click on the right RMS readout resets the maxima of both channels, not just its own.
    click (pair.rightRms, { 5.0f, 5.0f });
    EXPECT_EQ (data[0].getReadout().maxPeak, 0.0);
    EXPECT_EQ (data[1].getReadout().maxPeak, 0.0);

    // With no data and both flags false, no readouts are added, each meter takes the full height,
    // and reset and clicks have no effect.
    StereoLevelMeters bare (nullptr, false, false);
    bare.setSize (41, 200);
    EXPECT_EQ (bare.leftMeter.getBounds(), juce::Rectangle<int> (0, 0, 20, 200));
    EXPECT_EQ (bare.leftPeak.getParentComponent(), nullptr);
    bare.resetMaxima();
    click (bare.leftPeak, { 1.0f, 1.0f });
}

TEST_F (LevelMetersTest, InputOutputLayoutCaptionsAndResetChain)
{
    LevelData data[4];
    for (auto& d : data)
        d.prepare (44100.0, 300.0f);
    // Input channels get amplitude 0.5 and output channels 0.25, so the output peak reads 6 dB
    // lower.
    LevelData::pushStereoBlock (data[0], data[1], juce::dsp::AudioBlock<const float> (sine (2, 4410, 441.0, 44100.0, 0.5f)));
    LevelData::pushStereoBlock (data[2], data[3], juce::dsp::AudioBlock<const float> (sine (2, 4410, 441.0, 44100.0, 0.25f)));

    InputOutputMeters meters (data);
    meters.setSize (300, 400);   // aw 280, mh 350, pw 112
    meters.sendLookAndFeelChange();
    EXPECT_TRUE (meters.isOpaque());
    // 10-pixel margins leave 280 wide. The 112-wide groups sit at x 10 and at 290 - 112 = 178,
    // both 345 tall. Per-channel captions sit 5 below at y 360, each half of 112, and the In/Out
    // captions below those at y 375.
    EXPECT_EQ (meters.inputMeters.getBounds(), juce::Rectangle<int> (10, 10, 112, 345));
    EXPECT_EQ (meters.outputMeters.getBounds(), juce::Rectangle<int> (178, 10, 112, 345));
    EXPECT_EQ (meters.inCaption.getBounds(), juce::Rectangle<int> (10, 375, 112, 15));
    EXPECT_EQ (meters.outCaption.getBounds(), juce::Rectangle<int> (178, 375, 112, 15));
    EXPECT_EQ (meters.inputLeftCaption.getBounds(), juce::Rectangle<int> (10, 360, 56, 15));
    EXPECT_EQ (meters.inputRightCaption.getBounds(), juce::Rectangle<int> (66, 360, 56, 15));
    EXPECT_EQ (meters.outputRightCaption.getBounds(), juce::Rectangle<int> (234, 360, 56, 15));

    const auto rightMeter = meters.getLocalArea (&meters.inputMeters.rightMeter, meters.inputMeters.rightMeter.getLocalBounds());
    // The shared tick strip sits beside the input's right meter with the two-sided geometry: 5 to
    // the right, 10 beyond each end, 45 wide. The Peak and RMS captions stack at the top of its
    // column.
    EXPECT_EQ (meters.ticks.getBounds(), juce::Rectangle<int> (rightMeter.getRight() + 5, rightMeter.getY() - 10, 45, rightMeter.getHeight() + 20));
    EXPECT_EQ (meters.peakCaption.getBounds(), juce::Rectangle<int> (meters.ticks.getX(), 10, 45, 15));
    EXPECT_EQ (meters.rmsCaption.getBounds(), juce::Rectangle<int> (meters.ticks.getX(), 25, 45, 15));

    const juce::StringArray texts { "Peak", "RMS", "In", "Out", "L", "R", "L", "R" };
    const juce::Label* labels[] = { &meters.peakCaption, &meters.rmsCaption, &meters.inCaption, &meters.outCaption,
                                    &meters.inputLeftCaption, &meters.inputRightCaption, &meters.outputLeftCaption, &meters.outputRightCaption };
    // All eight captions must show their text, be centred and be visible.
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (labels[i]->getText(), texts[i]);
        EXPECT_EQ (labels[i]->getJustificationType(), juce::Justification::centred);
        EXPECT_TRUE (labels[i]->isVisible());
    }
    EXPECT_EQ (meters.inputMeters.leftMeter.getTooltip(), "Meter L: The left channel's levels at the input");
    EXPECT_EQ (meters.outputMeters.rightMeter.getTooltip(), "Meter R: The right channel's levels at the output");

    for (auto* m : { &meters.inputMeters.leftMeter, &meters.inputMeters.rightMeter, &meters.outputMeters.leftMeter, &meters.outputMeters.rightMeter })
        m->timerCallback();
    for (auto* v : { &meters.inputMeters.leftPeak, &meters.inputMeters.leftRms, &meters.outputMeters.leftPeak, &meters.outputMeters.leftRms })
        v->timerCallback();
    // Polled by hand, the input peak of 0.5 reads -6.0 and the output peak of 0.25 reads -12.0.
    EXPECT_EQ (meters.inputMeters.leftPeak.getText(), "-6.0");
    EXPECT_EQ (meters.outputMeters.leftPeak.getText(), "-12.0");
    const auto image = snapshot (meters, "input_output_meters");
    EXPECT_TRUE (pixelIs (image, 5, 5, Default::background));
    EXPECT_TRUE (pixelIs (image, 30, 340, Default::theme));

    // A click on an output readout resets all four through the outer callback.
    click (meters.outputMeters.leftRms, { 5.0f, 5.0f });
    for (auto& d : data)
        EXPECT_EQ (d.getReadout().maxPeak, 0.0);

    int outerResets = 0;
    // A callback set from outside runs once for each readout click.
    meters.onReset = [&] { ++outerResets; };
    click (meters.inputMeters.rightPeak, { 5.0f, 5.0f });
    EXPECT_EQ (outerResets, 1);

    // With no data, the panel must still lay out, reset and paint at a small size.
    InputOutputMeters orphan (nullptr);
    orphan.setSize (40, 30);
    orphan.resetMaxima();
    snapshot (orphan, "input_output_orphan");
}
