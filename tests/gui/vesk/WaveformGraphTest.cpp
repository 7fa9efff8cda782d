/*
 * Checks the scrolling waveform graph against a WaveformCollector with two rows, one filled in the
 * theme colour and one drawn as a line in a colour looked up by id. It covers the decibel-to-y
 * mapping, the background child and its cached image, and the row styles read when the graph is
 * sized. Snapshots check rows, the write position, the fade, grid, labels, the disabled and loud
 * states, and narrow sizes. A row added after sizing has no style until the next setSize, while
 * colour and look-and-feel changes restyle rows at once.
 */
#include "support/WidgetTestSupport.h"

#include "analysis/WaveformCollector.h"
#include "vesk/gui/WaveformGraph.h"

#include <limits>

using namespace vorn_gui_test;
using vesk::WaveformGraph;

namespace
{
    constexpr double rate = 44100.0;

    /** A collector with the product's two rows: a filled row in the theme colour and a line row in
        the text colour, one second wide, and a 400 x 200 graph on it. */
    struct Graph
    {
        WaveformCollector collector;
        // The pointer lets the graph be built after the rows are added and the collector prepared;
        // it is declared after the collector, so it is destroyed first.
        std::unique_ptr<WaveformGraph> graph;

        Graph (int w = 400, int h = 200)
        {
            collector.addRow (Default::theme, 0, 0.0f);
            // This row takes its colour from id 0x5000005, which the construction test shows
            // resolves to the text colour.
            collector.addRowWithColourId (0x5000005, 1, 0.0f);
            collector.prepare (rate, 1.0f);
            graph = std::make_unique<WaveformGraph> (&collector);
            graph->setSize (w, h);
        }

        /** 1.25 s: the rings wrap once, so old values lie ahead of the write position. */
        void feed (float filledAmplitude, float lineAmplitude, int samples = 55125)
        {
            // 441 Hz at 44.1 kHz is exactly 100 samples per cycle.
            const auto a = sine (2, samples, 441.0, rate, filledAmplitude);
            const auto b = sine (2, samples, 441.0, rate, lineAmplitude);
            pushInBlocks (a, [&] (const auto& block) { collector.pushBlock (0, block, 1.0f); });
            pushInBlocks (b, [&] (const auto& block) { collector.pushBlock (1, block, 1.0f); });
        }
    };

    class WaveformGraphTest : public WidgetTest {};

    // The expected fill colour at height y: the theme colour at the top, blending down to half its
    // brightness at the bottom.
    juce::uint32 gradientAt (float y, float height)
    {
        const auto top = juce::Colour (Default::theme);
        const juce::ColourGradient gradient (top, 0.0f, 0.0f, top.withBrightness (top.getBrightness() * 0.5f), 0.0f, height, false);
        // Callers pass pixel centres such as 150.5 to match the pixel row they sample.
        return gradient.getColourAtPosition (y / height).getARGB();
    }
}

struct MappingCase { float decibels; int height, y; };

class WaveformMapping : public ::testing::TestWithParam<MappingCase> {};

// The cases pin +8 dB and above to y 0 and -39 dB and below to the full height, and minus infinity
// and NaN also land at the bottom. On 200 px, -6 dB gives 60 and 0 dB gives 34, and a height of
// zero gives 0.
TEST_P (WaveformMapping, PinsLoudToTheTopAndSilenceToTheBottom)
{
    WaveformGraph graph (nullptr);
    EXPECT_EQ (graph.decibelsToY (GetParam().decibels, GetParam().height), GetParam().y) << GetParam().decibels;
}

INSTANTIATE_TEST_SUITE_P (Cases, WaveformMapping, ::testing::Values (
    MappingCase { 8.0f, 200, 0 }, MappingCase { 8.5f, 200, 0 }, MappingCase { 60.0f, 200, 0 },
    MappingCase { -39.0f, 200, 200 }, MappingCase { -39.5f, 200, 200 }, MappingCase { -100.0f, 200, 200 },
    MappingCase { -std::numeric_limits<float>::infinity(), 200, 200 },
    MappingCase { std::numeric_limits<float>::quiet_NaN(), 200, 200 },
    MappingCase { -6.0f, 200, 60 }, MappingCase { 0.0f, 200, 34 }, MappingCase { -15.5f, 100, 50 },
    MappingCase { 0.0f, 0, 0 }));

TEST_F (WaveformGraphTest, ConstructionAndResizeSetRowsStylesAndColours)
{
    Graph g;
    EXPECT_TRUE (g.graph->isOpaque());
    EXPECT_TRUE (g.graph->background.isOpaque());
    // The background child keeps a cached image of its own.
    EXPECT_NE (g.graph->background.getCachedComponentImage(), nullptr);
    EXPECT_EQ (g.graph->getTimerInterval(), 33);
    // The background child covers the whole graph.
    EXPECT_EQ (g.graph->background.getBounds(), juce::Rectangle<int> (0, 0, 400, 200));
    // History holds 400 minus 30 values, the same 30 px that the narrow-graph test subtracts.
    EXPECT_EQ (g.collector.getRowCopy (0).history.size(), 370);
    ASSERT_EQ (g.graph->rowStyles.size(), 2);
    EXPECT_EQ (g.graph->rowStyles[0].first, 0);
    EXPECT_EQ (g.graph->rowStyles[0].second.getARGB(), Default::theme);
    EXPECT_EQ (g.graph->rowStyles[1].first, 1);
    EXPECT_EQ (g.graph->rowStyles[1].second.getARGB(), Default::text);
    EXPECT_EQ (g.graph->backgroundColour.getARGB(), Default::background);
    EXPECT_EQ (g.graph->gridColour.getARGB(), Default::text);

    g.graph->setTooltip ("Waveform");
    // setTooltip on the graph passes the text on to the background child.
    EXPECT_EQ (g.graph->background.getTooltip(), "Waveform");
}

TEST_F (WaveformGraphTest, DrawsRowsWritePositionFadeGridAndLabels)
{
    Graph g;
    g.feed (0.125f, 0.5f);     // filled row at -18 dB (y 111), line row at -6 dB (y 60)
    const auto image = snapshot (*g.graph, "waveform_rows");
    // Pixel checks are placed relative to row 1's write index, and the bounds below keep offsets
    // from w - 30 to w + 250 inside the image.
    const auto w = g.collector.getRowCopy (1).writeIndex;
    ASSERT_GT (w, 60);
    ASSERT_LT (w, 110);

    // The fade starts at w + 1 at full background. At w + 101 its column index is 100, so alpha is
    // 255 x (1 - 100 / 200), rounded to 128, and by w + 250 the row's gradient shows unfaded.
    EXPECT_TRUE (pixelIs (image, w, 150, Default::text));                                 // write position
    EXPECT_TRUE (pixelIs (image, w + 1, 150, Default::background));                      // fully faded
    EXPECT_TRUE (pixelIs (image, w + 250, 150, gradientAt (150.5f, 200.0f), 6));          // past the fade
    EXPECT_TRUE (pixelIs (image, w + 101, 150,
                          juce::Colour (gradientAt (150.5f, 200.0f)).overlaidWith (juce::Colour (Default::background).withAlpha ((juce::uint8) 128)).getARGB(), 8));
    EXPECT_TRUE (pixelIs (image, w - 20, 100, Default::background, 4));                   // above the filled row
    EXPECT_TRUE (pixelIs (image, w - 20, 130, gradientAt (130.5f, 200.0f), 6));           // inside it
    EXPECT_TRUE (pixelIs (image, 0, 150, Default::background));                           // 1-px border
    EXPECT_TRUE (pixelIs (image, 385, 175, Default::background));                         // label margin

    // The -6 dB line row crosses y 60. Its strongest pixel there must be bright and nearly grey,
    // which matches the text colour rather than the theme.
    const auto line = strongestInk (image, { w - 30, 55, 10, 10 }, Default::background);
    EXPECT_GT (line.getRed(), 0x60);                  // the line row in the text colour, across two rows
    EXPECT_LT (std::abs (line.getRed() - line.getBlue()), 6);

    // Grid line at alpha 26 where no row is drawn.
    const auto gridPicture = snapshot (*g.graph, "waveform_rows_again");
    EXPECT_TRUE (pixelIs (gridPicture, 380, 60, Default::background));   // lines stop at the margin

    // The decibel label in the right margin is drawn in the text colour.
    EXPECT_LE (channelDistance (strongestInk (image, { 372, 24, 26, 20 }, Default::background), juce::Colour (Default::text)), 16);
    expectTextInEmbeddedFace (image, Default::background, Default::text, contextFont(), contextFont (false),
                              "-12", { 0, 75, 395, 20 }, juce::Justification::centredRight, { 371, 75, 29, 20 });
}

TEST_F (WaveformGraphTest, GridLinesAreFaintAndSilenceDrawsNothing)
{
    Graph g;   // nothing pushed: every value is minus infinity
    const auto image = snapshot (*g.graph, "waveform_empty");
    // Grid lines are the text colour at alpha 26, about 10%, over the background.
    EXPECT_TRUE (pixelIs (image, 300, 60, over (Default::background, Default::text, 26)));
    EXPECT_TRUE (pixelIs (image, 300, 150, Default::background));
    EXPECT_TRUE (pixelIs (image, 0, 60, Default::background));            // the border covers column 0
}

TEST_F (WaveformGraphTest, DisabledShowsTheGridOnly)
{
    Graph g;
    g.feed (0.125f, 0.5f);
    g.graph->setEnabled (false);
    const auto image = snapshot (*g.graph, "waveform_disabled");
    const auto w = g.collector.getRowCopy (1).writeIndex;
    // Disabled hides both the row fill past the fade and the write-position line.
    EXPECT_TRUE (pixelIs (image, w + 250, 150, Default::background));
    EXPECT_TRUE (pixelIs (image, w, 150, Default::background));
    EXPECT_TRUE (pixelIs (image, 300, 60, over (Default::background, Default::text, 26)));
}

TEST_F (WaveformGraphTest, LoudValuesReachTheTop)
{
    Graph g;
    g.feed (4.0f, 0.0f);     // +12 dB, above the range
    const auto image = snapshot (*g.graph, "waveform_loud");
    const auto w = g.collector.getRowCopy (0).writeIndex;
    // The clamped fill reaches y 1, just inside the 1 px border.
    EXPECT_TRUE (pixelIs (image, w - 20, 1, gradientAt (1.5f, 200.0f), 6));
}

TEST_F (WaveformGraphTest, NarrowGraphsHaveNoRowsAndDoNotCrash)
{
    // At 30 px or less no column is left for history, so the rows are empty and painting must
    // still not fail.
    for (auto w : { 31, 30, 10, 1, 0 })
    {
        Graph g (w, 100);
        g.feed (0.5f, 0.5f, 4096);
        EXPECT_EQ (g.collector.getRowCopy (0).history.size(), juce::jmax (0, w - 30)) << w;

        // The image is at least 1 px wide so that the zero-width case has something to paint into.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, w), 100, true);
        juce::Graphics context (image);
        g.graph->paintEntireComponent (context, true);
    }
}

TEST_F (WaveformGraphTest, RowsAddedAfterTheLastResizeWaitForTheNext)
{
    // A red line row added after the graph was sized: given values, it still has no style of the
    // graph's and draws in transparent black, so nothing red shows until the next resize.
    const auto redPixels = [] (const juce::Image& image)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // Counts strongly red pixels.
                n += c.getRed() > 150 && c.getGreen() < 90 && c.getBlue() < 90 ? 1 : 0;
            }
        return n;
    };
    const auto feedRed = [] (Graph& g)
    {
        const auto loud = sine (2, 55125, 441.0, rate, 0.5f);
        pushInBlocks (loud, [&] (const auto& block) { g.collector.pushBlock (2, block, 1.0f); });
    };

    Graph g;
    g.collector.addRow (0xffff0000, 1, 0.0f);
    // This widens the collector's rows to 370 directly, leaving the graph's rowStyles at the two
    // it read when sized.
    g.collector.setWidth (370);
    feedRed (g);
    EXPECT_EQ (g.graph->rowStyles.size(), 2);
    EXPECT_EQ (redPixels (snapshot (*g.graph, "waveform_late_row")), 0);

    // A size that differs from 400 makes the graph read the rows again and pick up the red row's
    // style.
    g.graph->setSize (401, 200);
    ASSERT_EQ (g.graph->rowStyles.size(), 3);
    EXPECT_EQ (g.graph->rowStyles[2].second.getARGB(), 0xffff0000u);
    feedRed (g);
    EXPECT_GT (redPixels (snapshot (*g.graph, "waveform_late_row_styled")), 100);
}

TEST_F (WaveformGraphTest, ThemeAndColourChangesTakeEffectWithoutAResize)
{
    constexpr juce::uint32 newBackground = 0xff203040, newGrid = 0xffe0d0c0, newLine = 0xffff2020;
    Graph g;
    snapshot (*g.graph, "waveform_before_theme_change");

    // A theme change: the look-and-feel's colours change and the editor sends a look-and-feel change.
    lookAndFeel().setColour (WaveformGraph::backgroundColourId, juce::Colour (newBackground));
    lookAndFeel().setColour (WaveformGraph::gridColourId, juce::Colour (newGrid));
    g.graph->sendLookAndFeelChange();
    EXPECT_EQ (g.graph->backgroundColour.getARGB(), newBackground);
    EXPECT_EQ (g.graph->gridColour.getARGB(), newGrid);

    const auto image = snapshot (*g.graph, "waveform_after_theme_change");
    EXPECT_TRUE (pixelIs (image, 300, 150, newBackground));
    EXPECT_TRUE (pixelIs (image, 300, 60, over (newBackground, newGrid, 26)));

    // A colour set on the graph itself reaches the row that reads it.
    g.graph->setColour (0x5000005, juce::Colour (newLine));
    ASSERT_EQ (g.graph->rowStyles.size(), 2);
    // Row 1 reads its colour by id, so setting that id on the graph restyles the row without a
    // resize.
    EXPECT_EQ (g.graph->rowStyles[1].second.getARGB(), newLine);
}

TEST_F (WaveformGraphTest, WithoutASourceTheGridStillShows)
{
    WaveformGraph graph (nullptr);
    graph.setSize (400, 200);
    // A timer tick without a collector must not fail.
    graph.timerCallback();
    const auto image = snapshot (graph, "waveform_no_source");
    EXPECT_TRUE (pixelIs (image, 300, 60, over (Default::background, Default::text, 26)));
}
