/*
 * Tests a SaturatorGraph against two saturators: a hard clipper fed a real sine so that it has an
 * envelope, and a curve that returns only non-finite values. The tests cover defaults,
 * value-to-pixel mapping, rendered pixels, rebuilding driven by the change counter, and the
 * right-click view-mode menu. makeGraph sets the saturator, then the size, then sends a
 * look-and-feel change before anything is drawn or measured. Pixel checks compare against the
 * support's default colours with small channel tolerances. Menu tests place the graph in a parent
 * hierarchy and run the message loop, because the popup opens asynchronously.
 */
#include "support/WidgetTestSupport.h"

#include "dsp/MultiModeClipper.h"
#include "vesk/dsp/SaturatorCurves.h"
#include "vesk/gui/SaturatorGraph.h"

#include <limits>

using namespace vorn_gui_test;
using vesk::SaturatorGraph;

namespace
{
    /** A hard clipper at 0 dB whose envelope follows a real sine. */
    struct Clipper
    {
        // The helper owns this saturator, so a graph pointed at it stays valid for as long as the
        // helper lives.
        vesk::HardClipper saturator;

        // Sets a 0 dB threshold and prepares for 44.1 kHz. It then processes one 512-sample stereo
        // block of a 441 Hz sine, which is 100 samples per cycle and about 5 cycles, so the
        // envelope reflects the given amplitude.
        Clipper (float envelopeAmplitude)
        {
            saturator.setParameter (MultiModeClipper::thresholdParameter, 0.0f);
            saturator.prepare ({ 44100.0, 512, 2 });
            auto buffer = sine (2, 512, 441.0, 44100.0, envelopeAmplitude);
            juce::dsp::AudioBlock<float> block (buffer);
            saturator.process (juce::dsp::ProcessContextReplacing<float> (block));
        }
    };

    // Returns +infinity for positive inputs and NaN for all others. Its block and parameter
    // overrides do nothing, so only the curve shape matters.
    struct NonFiniteCurve : vesk::Saturator
    {
        float processSample (float x) override           { return x > 0.0f ? std::numeric_limits<float>::infinity()
                                                                               : std::numeric_limits<float>::quiet_NaN(); }
        void processBlock (const juce::dsp::ProcessContextReplacing<float>&) override {}
        void setParameter (int, float) override {}
    };

    // The default 240x240 leaves a 20 px margin around a 200 px graph area.
    std::unique_ptr<SaturatorGraph> makeGraph (vesk::Saturator* saturator, int w = 240, int h = 240)
    {
        auto graph = std::make_unique<SaturatorGraph>();
        graph->setSaturator (saturator);
        graph->setSize (w, h);
        graph->sendLookAndFeelChange();
        return graph;
    }

    class SaturatorGraphTest : public WidgetTest {};
}

TEST_F (SaturatorGraphTest, ConstructionState)
{
    SaturatorGraph graph;
    EXPECT_EQ (graph.getViewMode(), SaturatorGraph::decibels);
    EXPECT_EQ (graph.decibelRange.start, -30.0f);
    EXPECT_EQ (graph.decibelRange.end, 6.0f);
    EXPECT_EQ (graph.amplitudeRange.start, 0.0f);
    EXPECT_EQ (graph.decibelGridStep, 6);
    EXPECT_EQ (graph.saturator, nullptr);
    EXPECT_FALSE (graph.viewModeMenuEnabled);
    EXPECT_EQ (graph.getTimerInterval(), 33);
    EXPECT_TRUE (graph.background.isOpaque());
    // The amplitude view uses a range of -1.2 to 1.2 with grid lines at -1, 0 and 1. The decibel
    // grid steps by 6 from -30 to 6, and a step of 0 yields no lines.
    graph.setViewMode (SaturatorGraph::amplitude);
    EXPECT_EQ (graph.amplitudeRange.start, -1.2f);
    EXPECT_EQ (graph.amplitudeRange.end, 1.2f);
    EXPECT_EQ (graph.getGridValues(), juce::Array<int> ({ -1, 0, 1 }));
    graph.setViewMode (SaturatorGraph::decibels);
    EXPECT_EQ (graph.getGridValues(), juce::Array<int> ({ -30, -24, -18, -12, -6, 0, 6 }));
    graph.decibelGridStep = 0;
    EXPECT_TRUE (graph.getGridValues().isEmpty());

    graph.setTooltip ("Curve");
    EXPECT_EQ (graph.background.getTooltip(), "Curve");
}

struct MapCase { int view; float value; float x, y; };

class SaturatorMapping : public ::testing::TestWithParam<MapCase> {};

TEST_P (SaturatorMapping, ClampsToTheRange)
{
    SaturatorGraph graph;
    graph.setSize (240, 240);   // graph area (20, 20, 200, 200)
    graph.setViewMode ((SaturatorGraph::ViewMode) GetParam().view);
    // In decibels, -30 to 6 maps onto x 20 to 220, so -12 dB lies 18/36 of the way, at x 120. The
    // y axis is flipped. Out-of-range values clamp (-100 goes to 20, 12 to 220) and NaN goes to
    // the range start. In amplitude, 0 falls at the centre, 120.
    EXPECT_NEAR (graph.inputToX (GetParam().value), GetParam().x, 1.0e-3f);
    EXPECT_NEAR (graph.outputToY (GetParam().value), GetParam().y, 1.0e-3f);
}

INSTANTIATE_TEST_SUITE_P (Cases, SaturatorMapping, ::testing::Values (
    MapCase { 0, -30.0f, 20.0f, 220.0f }, MapCase { 0, 6.0f, 220.0f, 20.0f }, MapCase { 0, -100.0f, 20.0f, 220.0f },
    MapCase { 0, 12.0f, 220.0f, 20.0f }, MapCase { 0, -12.0f, 120.0f, 120.0f },
    MapCase { 1, 0.0f, 120.0f, 120.0f }, MapCase { 1, -1.2f, 20.0f, 220.0f }, MapCase { 1, 5.0f, 220.0f, 20.0f },
    MapCase { 0, std::numeric_limits<float>::quiet_NaN(), 20.0f, 220.0f }));

TEST_F (SaturatorGraphTest, DecibelViewDrawsCurveGridLabelsAndTheReachedArea)
{
    Clipper clipper (0.5f);   // envelope near -6 dB
    auto graph = makeGraph (&clipper.saturator);
    const auto image = snapshot (*graph, "saturator_decibels");

    // Drawing records the change counter it drew from.
    EXPECT_EQ (clipper.saturator.lastDrawnCounter.load(), clipper.saturator.changeCounter.load());
    // A pixel left of the graph area shows only the background.
    EXPECT_TRUE (pixelIs (image, 5, 30, Default::background));
    // Clipped: inputs above 0 dB stay at 0 dB (y 53.3).
    EXPECT_EQ (strongestInk (image, { (int) graph->inputToX (3.0f), 50, 1, 8 }, Default::background).getARGB(), Default::theme);
    // Below the threshold the curve is the identity (-20 dB in gives -20 dB out).
    EXPECT_EQ (strongestInk (image, { (int) graph->inputToX (-20.0f), (int) graph->outputToY (-20.0f) - 3, 1, 7 }, Default::background).getARGB(),
               Default::theme);
    // Under the curve, left of the envelope: highlighted; right of it: not.
    EXPECT_TRUE (pixelIs (image, (int) graph->inputToX (-21.0f), 210, over (Default::background, Default::text, 128), 4));
    EXPECT_TRUE (pixelIs (image, (int) graph->inputToX (-3.0f), 210, Default::background, 4));
    // Grid lines at alpha 76.
    EXPECT_TRUE (pixelIs (image, (int) graph->inputToX (-18.0f), 210, over (over (Default::background, Default::text, 128), Default::text, 76), 4));
    // The 0 dB grid line lies right of the roughly -6 dB envelope, so it blends over the plain
    // background. The -18 dB line sits in the highlight and blends over that instead.
    EXPECT_TRUE (pixelIs (image, (int) graph->inputToX (0.0f), 210, over (Default::background, Default::text, 76), 4));
    // Labels, font height 11 in the embedded face.
    const auto labelX = (int) graph->inputToX (-12.0f) - 10;
    // The "-12" label must match the embedded face rather than the system face.
    expectTextInEmbeddedFace (image, Default::background, Default::text,
                              embeddedFont (11.0f / 1.6f).withExtraKerningFactor (0.0f),
                              systemFont (11.0f / 1.6f).withExtraKerningFactor (0.0f),
                              "-12", { labelX, 3, 20, 16 }, juce::Justification::centred);
}

TEST_F (SaturatorGraphTest, EnvelopeAtOrBelowTheRangeStartHighlightsNothing)
{
    // -40 dB is below the -30 dB range start, so no highlight is drawn under the curve.
    Clipper clipper (0.01f);    // -40 dB
    auto graph = makeGraph (&clipper.saturator);
    const auto image = snapshot (*graph, "saturator_quiet");
    EXPECT_TRUE (pixelIs (image, (int) graph->inputToX (-27.0f), 215, Default::background, 4));
}

TEST_F (SaturatorGraphTest, AmplitudeViewBandsFollowTheEnvelope)
{
    struct Case { float envelope; bool centre, edge; };
    for (const auto& c : { Case { 0.0f, false, false }, Case { 0.5f, true, false }, Case { 2.0f, true, true } })
    {
        Clipper clipper (0.5f);
        // Storing the envelope directly overrides the measured one. At 0 nothing is banded, at 0.5
        // only inputs up to 0.5 are, and at 2.0 the band reaches beyond input 1.1.
        clipper.saturator.envelope.store (c.envelope);
        auto graph = makeGraph (&clipper.saturator);
        graph->setViewMode (SaturatorGraph::amplitude);
        const auto image = snapshot (*graph, "saturator_amplitude_" + juce::String (c.envelope));
        const auto highlight = over (Default::background, Default::text, 128);

        // Between the curve and the centre line: input 0.25 (x 140.8) gives output 0.25 (y 99.2).
        const auto centre = image.getPixelAt ((int) graph->inputToX (0.3f), 115);
        const auto edge = image.getPixelAt ((int) graph->inputToX (1.1f), 80);
        // A pixel counts as highlighted when every channel is within 4 of the blended highlight
        // colour.
        EXPECT_EQ (channelDistance (centre, juce::Colour (highlight)) <= 4, c.centre) << c.envelope;
        EXPECT_EQ (channelDistance (edge, juce::Colour (highlight)) <= 4, c.edge) << c.envelope;
    }
}

TEST_F (SaturatorGraphTest, CompactGraphHasNoGridButFullScaleLines)
{
    Clipper clipper (0.5f);
    auto graph = makeGraph (&clipper.saturator, 80, 80);
    // At 80x80 the graph is compact: its area fills the whole component, leaving no room for
    // labels or grid.
    EXPECT_TRUE (graph->compact);
    EXPECT_EQ (graph->graphBounds, juce::Rectangle<int> (0, 0, 80, 80));
    const auto image = snapshot (*graph, "saturator_compact");
    EXPECT_TRUE (pixelIs (image, (int) graph->inputToX (-15.0f), 2, Default::background, 4));   // no labels
    EXPECT_FALSE (graph->fullScalePath.isEmpty());
    // Full-scale lines are drawn at output 1.0, so some ink must lie within a pixel of that row.
    const auto fullScaleY = (int) graph->outputToY (1.0f);
    EXPECT_GT (countInk (image, { 60, fullScaleY - 1, 20, 3 }, Default::background, 8), 0);
    EXPECT_EQ (strongestInk (image, { 70, 0, 10, 30 }, Default::background).getARGB(), Default::theme);   // 2-px curve
}

TEST_F (SaturatorGraphTest, DisabledOrWithoutSaturatorOnlyTheBackgroundShows)
{
    Clipper clipper (0.5f);
    auto graph = makeGraph (&clipper.saturator);
    graph->setEnabled (false);
    auto image = snapshot (*graph, "saturator_disabled");
    // Disabled, no strong ink (tolerance 120) appears inside the graph area, and the labels take
    // the disabled text colour.
    EXPECT_EQ (countInk (image, { 21, 21, 198, 198 }, Default::background, 120), 0);    // no curve
    EXPECT_LE (channelDistance (strongestInk (image, { (int) graph->inputToX (-12.0f) - 10, 3, 20, 16 }, Default::background),
                                juce::Colour (Default::disabledText)), 12);

    auto empty = makeGraph (nullptr);
    image = snapshot (*empty, "saturator_none");
    EXPECT_EQ (countInk (image, { 21, 21, 198, 198 }, Default::background, 120), 0);
    // Without a saturator, no curve path is built.
    EXPECT_TRUE (empty->curvePath.isEmpty());
}

TEST_F (SaturatorGraphTest, RebuildsOnlyWhenTheChangeCounterMoves)
{
    Clipper clipper (0.5f);
    auto graph = makeGraph (&clipper.saturator);
    snapshot (*graph, "saturator_counter_1");
    const auto before = graph->curvePath.getBounds();

    // Changing the parameter without bumping the counter leaves timerCallback seeing the same
    // count, so the old path stays.
    clipper.saturator.setParameter (MultiModeClipper::thresholdParameter, -12.0f);
    graph->timerCallback();
    EXPECT_EQ (graph->curvePath.getBounds(), before);   // not bumped: nothing rebuilt

    clipper.saturator.bumpChangeCounter();
    snapshot (*graph, "saturator_counter_2");
    EXPECT_EQ (clipper.saturator.lastDrawnCounter.load(), clipper.saturator.changeCounter.load());
    // The graph area spans 36 dB over 200 px, so the ceiling moves from y 53.3 at 0 dB down to y
    // 120 at -12 dB. That is a drop of about 67 px, well over 30.
    EXPECT_GT (graph->curvePath.getBounds().getY(), before.getY() + 30.0f);   // ceiling now at -12 dB
}

TEST_F (SaturatorGraphTest, NonFiniteCurveValuesAreDrawnAsZero)
{
    NonFiniteCurve curve;
    for (auto view : { SaturatorGraph::decibels, SaturatorGraph::amplitude })
    {
        auto graph = makeGraph (&curve);
        graph->setViewMode (view);
        const auto bounds = graph->curvePath.getBounds();
        EXPECT_TRUE (std::isfinite (bounds.getY()) && std::isfinite (bounds.getHeight()));
        // Non-finite values become zero. This gives a flat line at the decibel view's bottom (y
        // 220) or at the amplitude view's centre (y 120), with zero height in both.
        EXPECT_NEAR (bounds.getY(), view == SaturatorGraph::decibels ? 220.0f : 120.0f, 0.01f);
        EXPECT_NEAR (bounds.getHeight(), 0.0f, 0.01f);
        snapshot (*graph, "saturator_nonfinite");
    }
}

//==============================================================================
struct MenuCase { bool enabled; juce::ModifierKeys mods; bool opens; };

class SaturatorMenuClicks : public ::testing::TestWithParam<MenuCase> {};

// dismissAllActiveMenus returns whether any menu was open. Running the loop afterwards lets the
// dismissal finish before the components go away.
TEST_P (SaturatorMenuClicks, OnlyAnEnabledRightClickOpensTheMenu)
{
    fillWidgetColours();
    // The graph sits two levels down; the menu window turns up as an extra child of the top
    // component, as the later test counts.
    juce::Component grandparent, parent;
    SaturatorGraph graph;
    grandparent.setSize (300, 300);
    parent.setSize (300, 300);
    graph.setSize (240, 240);
    grandparent.addAndMakeVisible (parent);
    parent.addAndMakeVisible (graph);
    graph.viewModeMenuEnabled = GetParam().enabled;

    graph.mouseDown (mouseEvent (graph.background, { 50.0f, 50.0f }, GetParam().mods));
    EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), GetParam().opens);
    runMessageLoop (20);
}

INSTANTIATE_TEST_SUITE_P (Cases, SaturatorMenuClicks, ::testing::Values (
    MenuCase { true, rightButton, true }, MenuCase { false, rightButton, false },
    MenuCase { true, leftButton, false }, MenuCase { true, middleButton, false }));

TEST_F (SaturatorGraphTest, MenuResultsSetTheViewAndReportIt)
{
    SaturatorGraph graph;
    juce::Array<int> reported;
    graph.onViewModeChanged = [&] (SaturatorGraph::ViewMode m) { reported.add ((int) m); };

    // The menu lists Decibels then Amplitude, with a tick on the current mode.
    const auto menu = graph.createViewModeMenu();
    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Decibels");
    EXPECT_TRUE (items.getItem().isTicked);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Amplitude");
    EXPECT_FALSE (items.getItem().isTicked);

    struct Case { int result; SaturatorGraph::ViewMode mode; int reports; };
    for (const auto& c : { Case { 0, SaturatorGraph::decibels, 0 }, Case { 2, SaturatorGraph::amplitude, 1 },
                           Case { 2, SaturatorGraph::amplitude, 2 }, Case { 1, SaturatorGraph::decibels, 3 } })
    {
        // Result 0 changes and reports nothing. Results 2 and 1 map to amplitude and decibels and
        // report every time, even when the mode is already set, so the reports read 1, 1, 0.
        graph.handleViewModeMenuResult (c.result);
        EXPECT_EQ (graph.getViewMode(), c.mode) << c.result;
        EXPECT_EQ (reported.size(), c.reports) << c.result;
    }
    EXPECT_EQ (reported, juce::Array<int> ({ 1, 1, 0 }));
}

namespace
{
    /** Picks the n-th item of the open popup menu with the keyboard, as a user would. */
    void chooseMenuItem (juce::Component& menuParent, juce::Component& except, int n)
    {
        // Takes the first child other than except as the menu window. It presses down n times and
        // then return, and fails the test if no such child exists.
        for (auto* child : menuParent.getChildren())
        {
            if (child == &except)
                continue;

            for (int i = 0; i < n; ++i)
                child->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
            child->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            return;
        }
        ADD_FAILURE() << "no menu window";
    }
}

TEST_F (SaturatorGraphTest, ChoosingFromTheMenuSwitchesTheView)
{
    juce::Component grandparent, parent;
    auto graph = std::make_unique<SaturatorGraph>();
    grandparent.setSize (300, 300);
    parent.setSize (300, 300);
    graph->setSize (240, 240);
    grandparent.addAndMakeVisible (parent);
    parent.addAndMakeVisible (*graph);
    graph->viewModeMenuEnabled = true;
    int reported = -1;
    graph->onViewModeChanged = [&] (SaturatorGraph::ViewMode m) { reported = (int) m; };

    graph->mouseDown (mouseEvent (graph->background, { 50.0f, 50.0f }, rightButton));
    // The menu opens asynchronously; on a busy machine that can take a while.
    for (int waited = 0; waited < 3000 && grandparent.getNumChildComponents() < 2; waited += 20)
        runMessageLoop (20);
    // Two down presses land on Amplitude, which the callback reports as 1.
    chooseMenuItem (grandparent, parent, 2);
    runMessageLoop (50);
    EXPECT_EQ (graph->getViewMode(), SaturatorGraph::amplitude);
    EXPECT_EQ (reported, 1);

    // The menu outlives the graph: choosing afterwards reaches nothing.
    reported = -1;
    graph->mouseDown (mouseEvent (graph->background, { 50.0f, 50.0f }, rightButton));
    for (int waited = 0; waited < 3000 && grandparent.getNumChildComponents() < 2; waited += 20)
        runMessageLoop (20);
    // The graph is destroyed while its menu is still open. Choosing Decibels afterwards must not
    // call the callback.
    graph.reset();
    chooseMenuItem (grandparent, parent, 1);
    runMessageLoop (50);
    EXPECT_EQ (reported, -1);
    // Closes the menu that is still open so that it does not outlive the test.
    juce::PopupMenu::dismissAllActiveMenus();
}
