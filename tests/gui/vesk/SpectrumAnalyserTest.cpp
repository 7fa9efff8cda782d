/*
 * Checks the spectrum analyser widget against a SpectrumAccumulator fed with test signals in
 * blocks. It covers the defaults after construction, the four axis mappings and their finite
 * results on degenerate sizes and ranges, and which bins get drawn. It also checks rendered
 * snapshots of a tone, a disabled widget, chosen paint flags, peak hold and a missing source. The
 * Analyser helper declares the accumulator before the widget, so the accumulator outlives the
 * widget that points at it. Pixel checks take their coordinates from the widget's own mappings.
 */
#include "support/WidgetTestSupport.h"

#include "support/TestSignals.h"

#include "analysis/SpectrumAccumulator.h"
#include "vesk/gui/SpectrumAnalyser.h"

using namespace vorn_gui_test;
using vesk::LogGraphBase;
using vesk::SpectrumAnalyser;

namespace
{
    constexpr double rate = 44100.0;
    // The peakHold[70] checks below read the bin that this tone lands on: 70 x 44100 / 2048 is
    // about 1507.3 Hz.
    constexpr double toneFrequency = 70.0 * rate / 2048.0;     // the centre of bin 70, about 1507 Hz

    // pushInBlocks splits the buffer and each block is handed to the accumulator in turn.
    void feed (SpectrumAccumulator& accumulator, const juce::AudioBuffer<float>& buffer)
    {
        pushInBlocks (buffer, [&] (const auto& block) { accumulator.pushBlock (block); });
    }

    struct Analyser
    {
        SpectrumAccumulator accumulator;
        SpectrumAnalyser analyser { &accumulator };

        // The default 440 x 240 gives the graph area (20, 20, 400, 200) that the pixel coordinates
        // below assume.
        Analyser (int w = 440, int h = 240)
        {
            accumulator.prepare (rate);
            analyser.setSize (w, h);
            // Without this call lineColour and backgroundColour stay transparent, as the
            // construction test shows.
            analyser.sendLookAndFeelChange();
        }
    };

    class SpectrumAnalyserTest : public WidgetTest {};
}

//==============================================================================
TEST_F (SpectrumAnalyserTest, ConstructionSetsRangesLabelsAndFlags)
{
    // A null source is enough here, since none of these checks need audio.
    SpectrumAnalyser analyser (nullptr);
    EXPECT_EQ (analyser.minimumFrequency, 17);
    EXPECT_EQ (analyser.maximumFrequency, 22050);
    EXPECT_EQ (analyser.minimumDecibels, -60);
    EXPECT_EQ (analyser.maximumDecibels, 0);
    EXPECT_EQ (analyser.decibelLabelValues, juce::Array<int> ({ 0, -12, -24, -36, -48, -60 }));
    // 0x7FFFFFFF sets every bit below the sign bit, so every paint flag is on by default.
    EXPECT_EQ (analyser.paintFlags, 0x7FFFFFFF);
    EXPECT_FLOAT_EQ (analyser.fillAlpha, 0.5f);
    // peakHold has 2048 entries, so index 2047 in the click test is its last.
    EXPECT_EQ (analyser.peakHold.size(), 2048);
    EXPECT_TRUE (analyser.isTimerRunning());
    // 33 ms gives about 30 timer callbacks a second.
    EXPECT_EQ (analyser.getTimerInterval(), 33);
    EXPECT_EQ (analyser.gridFrequencies.size(), 28);
    // Colours stay transparent until the first look-and-feel change.
    EXPECT_EQ (analyser.lineColour.getARGB(), 0u);
    analyser.sendLookAndFeelChange();
    EXPECT_EQ (analyser.lineColour.getARGB(), Default::text);
    EXPECT_EQ (analyser.backgroundColour.getARGB(), Default::background);
}

struct AxisCase { double value, expected; int axis; };   // axis 0 f->x, 1 x->f, 2 dB->y, 3 y->dB

class SpectrumAxes : public ::testing::TestWithParam<AxisCase> {};

// The frequency axis is logarithmic: x = 20 + 400 x log10(f / 17) / log10(1297), so 170 Hz lands
// at about 148.5. The decibel axis is linear: 0 dB is y 20 and -60 dB is y 220, so y 170 reads
// back as -45 dB.
TEST_P (SpectrumAxes, MapsWithTheIntegerFrequencyQuotient)
{
    SpectrumAnalyser analyser (nullptr);
    analyser.setSize (440, 240);   // graph area (20, 20, 400, 200)
    const auto& c = GetParam();
    // All four mappings are evaluated for every case, and the axis field picks the one to compare,
    // so one table covers both directions of both axes.
    const double results[] = { analyser.frequencyToX (c.value), analyser.xToFrequency (c.value),
                               analyser.decibelsToY (c.value), analyser.yToDecibels (c.value) };
    EXPECT_NEAR (results[c.axis], c.expected, 1.0e-6);
}

// 22050 / 17 is 1297 in integers, so the right edge is 17 x 1297 = 22049 Hz.
INSTANTIATE_TEST_SUITE_P (Cases, SpectrumAxes, ::testing::Values (
    AxisCase { 17.0, 20.0, 0 }, AxisCase { 22049.0, 420.0, 0 },
    AxisCase { 170.0, 20.0 + 400.0 / std::log10 (1297.0), 0 },
    AxisCase { 0.0, 17.0, 1 }, AxisCase { 400.0, 22049.0, 1 },
    AxisCase { 0.0, 20.0, 2 }, AxisCase { -60.0, 220.0, 2 }, AxisCase { -30.0, 120.0, 2 },
    AxisCase { 20.0, 0.0, 3 }, AxisCase { 220.0, -60.0, 3 }, AxisCase { 170.0, -45.0, 3 }));

TEST_F (SpectrumAnalyserTest, DegenerateSizesAndRangesStayFinite)
{
    SpectrumAccumulator accumulator;
    accumulator.prepare (rate);
    // Noise gives every bin a value, so binToPoint and the snapshot have a full spectrum to map
    // under each broken setting.
    feed (accumulator, TestSignals::makeNoise (2, 8192, 1, 0.5f));

    struct Case { int w, h, minF, maxF, minDb, maxDb; };
    // The cases cover an empty, a tiny and a flat size, a zero or negative minimum frequency,
    // equal and reversed frequency ranges, and an empty and a reversed decibel range.
    for (const auto& c : { Case { 0, 0, 17, 22050, -60, 0 }, Case { 40, 40, 17, 22050, -60, 0 },
                           Case { 30, 10, 17, 22050, -60, 0 }, Case { 440, 240, 0, 22050, -60, 0 },
                           Case { 440, 240, 100, 100, -60, 0 }, Case { 440, 240, 1000, 100, -60, 0 },
                           Case { 440, 240, -5, 22050, -6, -6 }, Case { 440, 240, 17, 22050, 0, -60 } })
    {
        SpectrumAnalyser analyser (&accumulator);
        analyser.setSize (c.w, c.h);
        analyser.minimumFrequency = c.minF;
        analyser.maximumFrequency = c.maxF;
        analyser.minimumDecibels = c.minDb;
        analyser.maximumDecibels = c.maxDb;

        // These frequencies fall below, inside and above the range, including 0 Hz, whose
        // logarithm is minus infinity.
        for (auto f : { 0.0, 10.0, 1000.0, 30000.0 })
        {
            EXPECT_TRUE (std::isfinite (analyser.frequencyToX (f))) << c.w << " " << c.minF << " " << f;
            const auto p = analyser.binToPoint ((float) f, 0.0f);
            EXPECT_TRUE (std::isfinite (p.x) && std::isfinite (p.y)) << c.w << " " << c.minF << " " << f;
        }

        EXPECT_TRUE (std::isfinite (analyser.xToFrequency (10.0)));
        EXPECT_TRUE (std::isfinite (analyser.decibelsToY (-10.0)));
        EXPECT_TRUE (std::isfinite (analyser.yToDecibels (10.0)));

        // Only the cases with a positive size are rendered.
        if (c.w > 0 && c.h > 0)
            snapshot (analyser, "spectrum_degenerate");
    }
}

TEST_F (SpectrumAnalyserTest, LabelTextsAndLists)
{
    struct Case { int frequency; const char* text; };
    // Kilohertz labels drop the remainder, so 2500 shows as 2kHz.
    for (const auto& c : { Case { 20, "20Hz" }, Case { 50, "50Hz" }, Case { 999, "999Hz" }, Case { 1000, "1kHz" },
                           Case { 2000, "2kHz" }, Case { 2500, "2kHz" }, Case { 20000, "20kHz" } })
        EXPECT_EQ (LogGraphBase::frequencyLabel (c.frequency), c.text);

    SpectrumAnalyser analyser (nullptr);
    // A component width of 399 gives the short list of five labels, and 400 gives ten.
    analyser.setSize (399, 200);
    EXPECT_EQ (analyser.getFrequencyLabelList(), juce::Array<int> ({ 20, 100, 1000, 5000, 20000 }));
    analyser.setSize (400, 200);
    EXPECT_EQ (analyser.getFrequencyLabelList().size(), 10);

    // The base class's default labels run from -18 to +18 in 6 dB steps, while the analyser uses
    // its own list from 0 down to -60.
    LogGraphBase base;
    EXPECT_EQ (base.getDecibelLabels(), juce::Array<int> ({ -18, -12, -6, 0, 6, 12, 18 }));
    EXPECT_EQ (analyser.getDecibelLabels(), juce::Array<int> ({ 0, -12, -24, -36, -48, -60 }));
}

TEST_F (SpectrumAnalyserTest, TheBinWalkThinsOutHighBinsAndStopsPastTheMaximum)
{
    // At 44.1 kHz a bin is 44100 / 2048, about 21.5 Hz, wide, so bin 92 is 1981 Hz and bin 93 is
    // 2003 Hz, just past the point where odd bins are skipped.
    const auto at44 = SpectrumAnalyser::getDrawnBins (44100.0, 22050);
    // Bin 1020 is about 21964 Hz and bin 1030 about 22179 Hz, so the walk ends on the first
    // multiple of ten past 22050 Hz.
    EXPECT_EQ (at44.getLast(), 1030);
    EXPECT_TRUE (at44.contains (92));        // 1981 Hz: every bin
    EXPECT_FALSE (at44.contains (93));       // 2003 Hz: even bins only
    EXPECT_TRUE (at44.contains (94));
    EXPECT_FALSE (at44.contains (466));      // 10035 Hz: multiples of 10 only
    EXPECT_TRUE (at44.contains (470));
    // At 96 kHz a bin is 46.875 Hz wide: bin 470 is 22031 Hz and bin 480 is 22500 Hz, the first
    // multiple of ten past the maximum.
    EXPECT_EQ (SpectrumAnalyser::getDrawnBins (96000.0, 22050).getLast(), 480);
}

TEST_F (SpectrumAnalyserTest, MagnitudesBecomePointsFlooredAtMinusOneHundred)
{
    SpectrumAnalyser analyser (nullptr);
    analyser.setSize (440, 240);
    // The first argument is treated as a frequency in Hz and the second as a linear magnitude, and
    // x is clamped to the graph at both ends.
    EXPECT_FLOAT_EQ (analyser.binToPoint (0.0f, 1.0f).x, 20.0f);        // 0 Hz on the left edge
    EXPECT_FLOAT_EQ (analyser.binToPoint (30000.0f, 1.0f).x, 420.0f);   // clamped to the right edge
    EXPECT_FLOAT_EQ (analyser.binToPoint (1000.0f, 1.0f).y, 20.0f);
    EXPECT_FLOAT_EQ (analyser.binToPoint (1000.0f, 0.001f).y, 220.0f);  // -60 dB
    // A magnitude of zero or below maps to -100 dB, 40 dB under the range, so y lies below the
    // graph at 20 + 200 x 100 / 60, about 353.
    EXPECT_FLOAT_EQ (analyser.binToPoint (1000.0f, 0.0f).y, 20.0f + 200.0f * 100.0f / 60.0f);
    EXPECT_FLOAT_EQ (analyser.binToPoint (1000.0f, -1.0f).y, 20.0f + 200.0f * 100.0f / 60.0f);
}

//==============================================================================
TEST_F (SpectrumAnalyserTest, DrawsARealToneOverTheGrid)
{
    Analyser a;
    // One second of a sine at amplitude 0.5, about -6 dB, on a bin centre.
    feed (a.accumulator, sine (2, 44100, toneFrequency, rate, 0.5f));
    const auto image = snapshot (a.analyser, "spectrum_tone");

    const auto toneX = (int) a.analyser.frequencyToX (toneFrequency);
    const auto quietX = (int) a.analyser.frequencyToX (6500.0);
    // The expected fill is the text colour at alpha 128 over the background, matching fillAlpha
    // 0.5.
    const auto fill = over (Default::background, Default::text, 128);

    EXPECT_TRUE (pixelIs (image, 5, 5, Default::background));
    EXPECT_TRUE (pixelIs (image, 20, 125, Default::text));               // graph outline
    EXPECT_TRUE (pixelIs (image, toneX, 125, fill, 6));                  // under the tone's peak
    EXPECT_TRUE (pixelIs (image, toneX, 35, Default::background, 6));    // above it (-6 dB is y 40)
    EXPECT_TRUE (pixelIs (image, quietX, 125, Default::background, 6));  // nothing at 6.5 kHz
    EXPECT_TRUE (pixelIs (image, (int) a.analyser.frequencyToX (1000.0), 105,
                          over (Default::background, Default::text, 128), 6)); // labelled line, alpha 128
    EXPECT_TRUE (pixelIs (image, (int) a.analyser.frequencyToX (3000.0), 105,
                          over (Default::background, Default::text, 51), 6));  // other line, alpha 51

    // The peak-hold trace follows the top of the tone.
    EXPECT_NEAR (a.analyser.peakHold[70], 0.5f, 0.05f);

    // Labels in the context's font, in the embedded face.
    expectTextInEmbeddedFace (image, Default::background, Default::text, contextFont(), contextFont (false),
                              "1kHz", { (int) a.analyser.frequencyToX (1000.0) - 20, 220, 40, 20 }, juce::Justification::centred);
    // The -24 label sits right-justified in the 18 px strip left of the graph, centred vertically
    // on that grid line.
    expectTextInEmbeddedFace (image, Default::background, Default::text, contextFont(), contextFont (false),
                              "-24", { 0, juce::roundToInt (a.analyser.decibelsToY (-24.0)) - 10, 18, 20 }, juce::Justification::right);
}

TEST_F (SpectrumAnalyserTest, DisabledDrawsDimmedGridAndNoSpectrumButStillPaintsOver)
{
    // Counts calls to paintOverGraph, so the test can show that the hook still runs while
    // disabled.
    struct Probe : SpectrumAnalyser
    {
        using SpectrumAnalyser::SpectrumAnalyser;
        void paintOverGraph (juce::Graphics&) override { ++overPaints; }
        int overPaints = 0;
    };

    SpectrumAccumulator accumulator;
    accumulator.prepare (rate);
    feed (accumulator, sine (2, 44100, toneFrequency, rate, 0.5f));

    Probe analyser (&accumulator);
    analyser.setSize (440, 240);
    analyser.setEnabled (false);
    analyser.sendLookAndFeelChange();
    const auto image = snapshot (analyser, "spectrum_disabled");

    EXPECT_EQ (analyser.overPaints, 1);
    EXPECT_TRUE (pixelIs (image, 20, 125, dimmed (Default::text)));
    EXPECT_TRUE (pixelIs (image, (int) analyser.frequencyToX (toneFrequency), 125, Default::background, 6));
    EXPECT_EQ (strongestInk (image, { (int) analyser.frequencyToX (1000.0) - 20, 220, 40, 20 }, Default::background).getARGB(),
               dimmed (Default::text));
    // The peak hold stays empty while disabled, even though the source was fed a tone.
    EXPECT_EQ (analyser.peakHold[70], 0.0f);
}

TEST_F (SpectrumAnalyserTest, PaintFlagsSelectWhatIsDrawn)
{
    Analyser a;
    feed (a.accumulator, sine (2, 44100, toneFrequency, rate, 0.5f));
    a.analyser.paintFlags = SpectrumAnalyser::frequencyLabels | SpectrumAnalyser::spectrumFill;   // as the splitter editor
    a.analyser.fillAlpha = 0.1f;
    const auto image = snapshot (a.analyser, "spectrum_flags_40");

    const auto toneX = (int) a.analyser.frequencyToX (toneFrequency);
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);      // no background
    EXPECT_EQ (image.getPixelAt (20, 125).getAlpha(), 0);   // no outline
    // 0.1 x 255 is 25.5, so with nothing painted underneath, the fill pixel's alpha is about 26.
    EXPECT_NEAR (image.getPixelAt (toneX, 125).getAlpha(), 26, 2);   // fill at alpha 0.1
    // Comparing against transparent black counts any pixel that was painted at all.
    EXPECT_GT (countInk (image, { 0, 220, 440, 20 }, 0x00000000), 20);         // frequency labels
    EXPECT_EQ (countInk (image, { 0, 0, 19, 215 }, 0x00000000), 0);            // no decibel labels
}

TEST_F (SpectrumAnalyserTest, PeakHoldStaysUntilAnyClick)
{
    Analyser a;
    feed (a.accumulator, sine (2, 44100, toneFrequency, rate, 0.5f));
    snapshot (a.analyser, "spectrum_peak_before");
    juce::AudioBuffer<float> silence (2, 5 * 44100);   // a new buffer holds whatever the heap held
    silence.clear();
    feed (a.accumulator, silence);   // silence: the spectrum decays
    const auto image = snapshot (a.analyser, "spectrum_peak_hold");
    const auto toneX = (int) a.analyser.frequencyToX (toneFrequency);
    // After five seconds of silence the held peak is still about 0.5, the tone's amplitude.
    EXPECT_NEAR (a.analyser.peakHold[70], 0.5f, 0.05f);

    // With the trace off, only the fill is drawn, and after the decay it no longer shows at the
    // tone.
    a.analyser.paintFlags &= ~SpectrumAnalyser::peakHoldLine;
    const auto withoutTrace = snapshot (a.analyser, "spectrum_peak_hold_fill_only");
    EXPECT_TRUE (pixelIs (withoutTrace, toneX, 125, Default::background, 6));          // spectrum gone
    // The flags are restored before the clicks, and the earlier image is the one still checked for
    // the trace.
    a.analyser.paintFlags = 0x7FFFFFFF;
    EXPECT_GT (countInk (image, { toneX - 3, 36, 7, 10 }, Default::background), 0);  // trace at -6 dB

    // Refilling with 0.3 before each click makes every button prove on its own that it clears the
    // whole hold.
    for (auto mods : { rightButton, middleButton, leftButton })
    {
        a.analyser.peakHold.fill (0.3f);
        click (a.analyser, { 100.0f, 100.0f }, mods);
        EXPECT_EQ (a.analyser.peakHold[70], 0.0f);
        EXPECT_EQ (a.analyser.peakHold[2047], 0.0f);
    }

    const auto cleared = snapshot (a.analyser, "spectrum_peak_cleared");
    EXPECT_EQ (countInk (cleared, { toneX - 3, 36, 7, 10 }, Default::background), 0);
}

TEST_F (SpectrumAnalyserTest, WithoutASourceOnlyTheGridIsDrawn)
{
    SpectrumAnalyser analyser (nullptr);
    analyser.setSize (440, 240);
    analyser.sendLookAndFeelChange();
    // A timer tick without an accumulator must not fail, and it leaves nothing to draw.
    analyser.timerCallback();
    const auto image = snapshot (analyser, "spectrum_no_source");
    EXPECT_TRUE (pixelIs (image, 20, 125, Default::text));
    // x 270 lies inside the graph where a spectrum could show, yet only the background is there.
    EXPECT_TRUE (pixelIs (image, 270, 125, Default::background));
}
