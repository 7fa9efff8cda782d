/*
 * GUI tests of the product editor, each driven through an Instance that owns the processor, the
 * editor and its window. They cover bypass greying, layout and enable changes from another thread,
 * stored and limited editor size, theme reload, the three-band splitter's mouse handling, drawing
 * and tooltips, and the displays fed by processBlock. Parameter changes are made with
 * setParameter, and the message thread is then pumped with pump or pumpUntil before the UI is
 * checked, because the editor catches up with parameters on that thread. Pixel checks sample
 * editor snapshots and compare them with a tolerance through channelDistance, pixelIs,
 * strongestInk and inkMismatch.
 */
#include "support/ProductEditorSupport.h"
#include "support/TestSignals.h"

#include "quorvane/PresetManager.h"

#include <cmath>
#include <thread>
#include <utility>

using namespace vorn_gui_test;
using namespace vorn_gui_test::product;

//==============================================================================
TEST_F (ProductEditorTest, BypassGreysEveryAreaButTheBars)
{
    Instance instance;
    // Layout 1 makes the splitter visible, so its bands can be sampled later.
    setParameter (instance.p(), "layout", 1.0f);
    auto& editor = instance.openEditor();
    pump (80);

    auto& splitter = editor.splitterEditor;
    // The sample point is halfway across the mid band's width and 15 px above the graph bottom,
    // moved from splitter to editor coordinates by adding the splitter's position.
    const auto bandPoint = editor.splitterEditor.getPosition()
                         + juce::Point<int> ((splitter.getBands()[1].bounds.getX() + splitter.getBands()[1].bounds.getRight()) / 2,
                                             splitter.graphBounds.getBottom() - 15);

    const auto on = editorSnapshot (editor, "product_editor_enabled");
    const auto background = Default::background;
    // The mid band's gradient over the background.
    EXPECT_GT (channelDistance (on.getPixelAt (bandPoint.x, bandPoint.y), juce::Colour (background)), 3);

    setParameter (instance.p(), "enable", 0.0f);
    // Both editors are awaited because the bypass reaches hidden sections too; singleEditor is not
    // shown in layout 1. The pump afterwards lets the greyed state repaint before the snapshot.
    ASSERT_TRUE (pumpUntil ([&] { return ! editor.singleEditor.isEnabled() && ! editor.splitterEditor.isEnabled(); }));
    pump (80);
    const auto off = editorSnapshot (editor, "product_editor_bypassed");

    // The top bar is the only area that keeps enabled while bypassed.
    EXPECT_TRUE (editor.getTopBar().isEnabled());
    EXPECT_FALSE (editor.waveformGraph.isEnabled());
    EXPECT_FALSE (editor.inputPanel.isEnabled());
    EXPECT_FALSE (editor.outputPanel.isEnabled());
    for (auto* section : editor.getSectionEditors())
        EXPECT_FALSE (section->isEnabled());

    // No bands over the spectrum's area; the readouts show "-".
    EXPECT_TRUE (pixelIs (off, bandPoint.x, bandPoint.y, background, 2));
    for (auto* readout : editor.outputPanel.getReadouts())
        EXPECT_EQ (readout->getValueText(), "-") << readout->getTitle();

    // The section switches show the disabled element colour instead of the section colour.
    auto& low = editor.lowBandEditor;
    const auto button = low.enableButton.getBounds() + low.getPosition();
    // The same switch pixel is more than 30 away from the section colour when bypassed, but within
    // 12 of it when enabled.
    EXPECT_GT (channelDistance (off.getPixelAt (button.getX() + 3, button.getY() + 3), editor.getSectionColours()[0]), 30);
    EXPECT_TRUE (pixelIs (on, button.getX() + 3, button.getY() + 3, editor.getSectionColours()[0].getARGB(), 12));

    // A readout's caption is drawn in the disabled-text colour.
    auto& peakIn = editor.outputPanel.peakInLabel;
    // The caption is a 16 px strip at the top of a 34 px block centred vertically in the label;
    // for a 50 px label, that strip covers y 8 to 24. Adding the label's and the output panel's
    // positions moves it into editor coordinates.
    const auto captionArea = juce::Rectangle<int> (0, (peakIn.getHeight() - 34) / 2, peakIn.getWidth(), 16)
                           + peakIn.getBounds().getPosition() + editor.outputPanel.getPosition();
    EXPECT_EQ (strongestInk (off, captionArea, background).getARGB(), Default::disabledText);
    EXPECT_EQ (strongestInk (on, captionArea, background).getARGB(), Default::text);

    // Enable is restored at the end, and the test waits for the editor to follow.
    setParameter (instance.p(), "enable", 1.0f);
    ASSERT_TRUE (pumpUntil ([&] { return editor.singleEditor.isEnabled(); }));
}

TEST_F (ProductEditorTest, LayoutAndEnableFollowAutomationFromAnotherThread)
{
    Instance instance;
    auto& editor = instance.openEditor();
    pump (50);
    // The waveform height is taken before any change; it is the reference that the splitter's 100
    // px is measured against.
    const auto fullHeight = editor.waveformGraph.getHeight();

    // Each change is made on a worker thread that is joined straight away, so the editor can only
    // notice it later on the message thread, which pumpUntil drives.
    std::thread ([&] { setParameter (instance.p(), "layout", 1.0f); }).join();
    ASSERT_TRUE (pumpUntil ([&] { return editor.splitterEditor.isVisible(); }));
    EXPECT_TRUE (editor.lowBandEditor.isVisible());
    EXPECT_FALSE (editor.singleEditor.isVisible());
    EXPECT_EQ (editor.waveformGraph.getHeight(), fullHeight - 100);

    std::thread ([&] { setParameter (instance.p(), "layout", 3.0f); }).join();
    ASSERT_TRUE (pumpUntil ([&] { return editor.leftEditor.isVisible(); }));
    EXPECT_FALSE (editor.splitterEditor.isVisible());
    // Leaving the multi-band layout gives the splitter's 100 px back to the waveform.
    EXPECT_EQ (editor.waveformGraph.getHeight(), fullHeight);

    std::thread ([&] { setParameter (instance.p(), "enable", 0.0f); }).join();
    ASSERT_TRUE (pumpUntil ([&] { return ! editor.leftEditor.isEnabled(); }));
}

TEST_F (ProductEditorTest, SizeIsKeptByTheProcessorAndLimited)
{
    Instance instance;
    // The processor holds the editor size in atomics, which start at 1068x800.
    EXPECT_EQ (instance.p().editorWidth.load(), 1068);
    EXPECT_EQ (instance.p().editorHeight.load(), 800);

    auto& editor = instance.openEditor (false);
    editor.setSize (1500, 900);
    instance.closeEditor();
    // A reopened editor takes the size the closed one was set to.
    auto& reopened = instance.openEditor (false);
    EXPECT_EQ (reopened.getWidth(), 1500);
    EXPECT_EQ (reopened.getHeight(), 900);

    // The stored size passes through the limits when the next editor opens.
    struct Case { int w, h, expectedW, expectedH; };
    // Worked limits: 500x500 rises to the minimum of 977x800, 3000x3000 falls to the maximum of
    // 2000x1500, and 977x800 passes unchanged. editorWidth is checked too, because the limited
    // value is written back to the processor.
    for (auto c : { Case { 500, 500, 977, 800 }, Case { 3000, 3000, 2000, 1500 }, Case { 977, 800, 977, 800 } })
    {
        instance.closeEditor();
        instance.p().editorWidth = c.w;
        instance.p().editorHeight = c.h;
        auto& limited = instance.openEditor (false);
        EXPECT_EQ (limited.getWidth(), c.expectedW);
        EXPECT_EQ (limited.getHeight(), c.expectedH);
        EXPECT_EQ (instance.p().editorWidth.load(), c.expectedW);
    }

    // The section widths decide their inner layout: at the narrowest size the sections are
    // 268, 134 and 179 wide.
    struct WidthCase { int layout, width; MultiModeClipperEditor* section; };
    // instance.editor is the one opened last, at 977x800. Of its width, 977-440 = 537 goes to the
    // sections: 268 each for two, 134 for four and 179 for three, all rounded down.
    auto& narrowest = *instance.editor;
    const WidthCase widths[] = { { 0, 268, &narrowest.singleEditor }, { 1, 134, &narrowest.lowBandEditor }, { 2, 179, &narrowest.midEditor } };
    for (auto& w : widths)
    {
        setParameter (instance.p(), "layout", (float) w.layout);
        pump (30);
        EXPECT_EQ (w.section->getWidth(), w.width);
    }

    // At the largest size the single-band sections are 780 wide: the wide arrangement.
    instance.closeEditor();
    // The stored size is set while no editor is open, so the next one opens at 2000x1500; the
    // sections then get (2000-440)/2 = 780 each.
    instance.p().editorWidth = 2000;
    instance.p().editorHeight = 1500;
    setParameter (instance.p(), "layout", 0.0f);
    auto& largest = instance.openEditor (false);
    EXPECT_EQ (largest.singleEditor.getWidth(), 780);
    EXPECT_EQ (largest.singleEditor.graph.getWidth(), 382);
    editorSnapshot (largest, "product_editor_largest");
}

TEST_F (ProductEditorTest, ThemeChangeKeepsTheSectionColours)
{
    Instance instance;
    auto& editor = instance.openEditor();
    const auto before = editor.getSectionColours();

    juce::PropertiesFile settings (quorvane::SettingsFile::getFile(), quorvane::SettingsFile::getOptions());
    writeTheme ("Night");
    // reloadSettings makes the editor read the theme just written; pump lets the change repaint.
    editor.reloadSettings();
    pump (30);

    EXPECT_EQ (editor.getSharedLookAndFeel().getThemeName(), "Night");
    // The section colours keep the values taken when the editor opened, even though "Night" has a
    // different primary colour in the layout test's table. The check covers the colour list, a
    // section, a section graph and a splitter band.
    EXPECT_EQ (editor.getSectionColours()[0], before[0]);
    EXPECT_EQ (editor.singleEditor.findColour (0x5000000), before[0]);
    EXPECT_EQ (editor.postEditor.graph.findColour (0x5000000), before[3]);
    EXPECT_EQ (editor.splitterEditor.getBands()[1].colour, before[1]);
}

//==============================================================================
// The splitter: crossover drags, band buttons, tooltips.
class SplitterTest : public ProductEditorTest
{
protected:
    void SetUp() override
    {
        // Layout is set before the editor opens, so every splitter test starts with the splitter
        // shown; pump lets its bands and handles lay out.
        ProductEditorTest::SetUp();
        setParameter (instance.p(), "layout", 1.0f);
        editor = &instance.openEditor();
        pump (60);
    }

    void TearDown() override
    {
        // The last editor takes the shared look-and-feel with it; that must happen before the
        // tests' own default is given back.
        instance.closeEditor();
        ProductEditorTest::TearDown();
    }

    ThreeBandSplitterEditor& splitter() { return editor->splitterEditor; }

    // This is the test's own logarithmic axis: the graph's left edge is 17 Hz and each step across
    // multiplies the frequency, up to 17*1297 Hz at the right edge. At the middle, for example, it
    // gives 17*sqrt(1297), about 612 Hz. The result is snapped to the parameter's range, so x
    // values off the graph come back clamped.
    float expectedCrossover (const juce::String& id, int x)
    {
        const auto& g = splitter().graphBounds;
        const auto f = 17.0 * std::pow (10.0, (x - g.getX()) * std::log10 (1297.0) / g.getWidth());
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (instance.p().apvts.getParameter (id));
        return parameter->getNormalisableRange().snapToLegalValue ((float) f);
    }

    void pressOnHandle (int crossover)
    {
        // The handle is taken at the graph's vertical centre, on the crossover's current x.
        const juce::Point<int> handle { splitter().getCrossoverX (crossover), splitter().graphBounds.getCentreY() };
        // The mouse moves over the handle first, so the hover state picks the crossover; the
        // ASSERT confirms that before pressing and, on failure, returns only from this helper.
        instance.window->move (splitter(), handle);
        ASSERT_EQ (splitter().getHoverState().crossover, crossover);
        instance.window->press (splitter(), handle);
    }

    void dragTo (int x)
    {
        // A send with the left button modifier acts as a drag step with the button held.
        instance.window->send (splitter(), { x, splitter().graphBounds.getCentreY() }, juce::ModifierKeys::leftButtonModifier);
    }

    Instance instance;
    TamrickAudioProcessorEditor* editor = nullptr;
};

TEST_F (SplitterTest, DraggingAHandleSetsItsCrossoverByTheAxisMapping)
{
    struct Case { int crossover; const char* id; int x; };
    // The x values include points near or past the graph edges (5, 20, 1040, 1060), so clamping is
    // tested along with the mapping.
    const Case cases[] = {
        { 0, "crossover_low", 300 }, { 0, "crossover_low", 600 }, { 0, "crossover_low", 20 }, { 0, "crossover_low", 1040 },
        { 1, "crossover_high", 900 }, { 1, "crossover_high", 760 }, { 1, "crossover_high", 1060 }, { 1, "crossover_high", 5 },
    };

    for (const auto& c : cases)
    {
        auto* parameter = instance.p().apvts.getParameter (c.id);
        GestureLog log (*parameter);

        pressOnHandle (c.crossover);
        // A step 3 px short comes first, so x is reached by a move and not by the first drag
        // event.
        dragTo (c.x - 3);
        dragTo (c.x);
        instance.window->release (splitter(), { c.x, splitter().graphBounds.getCentreY() });

        EXPECT_NEAR (parameterValue (instance.p(), c.id), expectedCrossover (c.id, c.x), 0.05f) << c.id << " at " << c.x;
        // A GestureLog made fresh for each case must see exactly one gesture begin and one end per
        // drag.
        EXPECT_EQ (log.begins, 1);
        EXPECT_EQ (log.ends, 1);

        // The band edges follow on the message thread.
        pump (30);
        // The handle is placed again from the stored parameter value once the message thread has
        // run.
        EXPECT_EQ (splitter().getCrossoverX (c.crossover), (int) splitter().frequencyToX (parameterValue (instance.p(), c.id)));
    }
}

TEST_F (ProductEditorTest, LowCrossoverPastTheHighOneLeavesTheMidBandNoWidth)
{
    // The product's ranges keep the two crossovers apart; on a tree whose ranges overlap the low
    // one can pass the high one, and the strip then clamps neither: the low band reaches the low
    // crossover, the high band starts at the high one, the mid band has no width.
    const auto crossingLayout = []
    {
        // A minimal tree with only the parameters the splitter reads; both crossovers share 20 to
        // 20000 Hz, so nothing stops the low one from passing the high one.
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        for (const auto* id : { "crossover_low", "crossover_high" })
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id,
                                                                      juce::NormalisableRange<float> (20.0f, 20000.0f), 500.0f));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "solo_band", 1 }, "Solo",
                                                                  juce::NormalisableRange<float> (0.0f, 3.0f), 3.0f));
        for (const auto* band : { "low_band", "mid_band", "high_band" })
            for (const auto* prefix : { "enable_", "mute_" })
                layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { juce::String (prefix) + band, 1 },
                                                                          juce::String (prefix) + band,
                                                                          juce::NormalisableRange<float> (0.0f, 1.0f), 1.0f));
        return layout;
    };
    vorn_gui_test::TestProcessor processor (crossingLayout());

    // The splitter is built on its own, outside any editor, with a null first argument and the two
    // crossover IDs.
    ThreeBandSplitterEditor splitter (nullptr, processor.tree, "crossover_low", "crossover_high");
    splitter.setSize (1000, 200);
    for (const auto& [id, hertz] : { std::pair { "crossover_low", 4000.0f }, std::pair { "crossover_high", 300.0f } })
    {
        auto* parameter = processor.tree.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (hertz));
    }

    const auto lowX = (int) splitter.frequencyToX (4000.0f);
    const auto highX = (int) splitter.frequencyToX (300.0f);
    // The handles must be more than 100 px apart in the crossed order, so the band checks below
    // test a real crossing.
    ASSERT_GT (lowX, highX + 100);
    // pumpUntil is needed because the handles follow the parameters on the message thread.
    ASSERT_TRUE (pumpUntil ([&] { return splitter.getCrossoverX (0) == lowX; }));
    EXPECT_EQ (splitter.getCrossoverX (1), highX);

    const auto& g = splitter.graphBounds;
    const auto& bands = splitter.getBands();
    EXPECT_EQ (bands[0].bounds, juce::Rectangle<int> (g.getX(), g.getY(), lowX - g.getX(), g.getHeight()));
    EXPECT_EQ (bands[1].bounds.getWidth(), 0);
    EXPECT_EQ (bands[1].bounds.getX(), highX);
    EXPECT_EQ (bands[2].bounds, juce::Rectangle<int> (highX, g.getY(), g.getRight() - highX, g.getHeight()));
    EXPECT_EQ (splitter.getHandleBounds (0).getCentreX(), lowX);
    EXPECT_EQ (splitter.getHandleBounds (1).getCentreX(), highX);
}

TEST_F (SplitterTest, InterruptedDragsStillEndTheirGesture)
{
    auto* low = instance.p().apvts.getParameter ("crossover_low");

    struct Interruption { const char* name; std::function<void()> interrupt; };
    // Each interruption changes a parameter that hides or disables the splitter while a handle is
    // held.
    const Interruption interruptions[] = {
        { "bypass", [&] { setParameter (instance.p(), "enable", 0.0f); } },
        { "layout", [&] { setParameter (instance.p(), "layout", 0.0f); } },
    };

    for (const auto& interruption : interruptions)
    {
        // Both parameters are restored at the start of each pass, so the second interruption
        // starts from the same shown, enabled splitter.
        setParameter (instance.p(), "enable", 1.0f);
        setParameter (instance.p(), "layout", 1.0f);
        ASSERT_TRUE (pumpUntil ([&] { return splitter().isVisible() && splitter().isEnabled(); }));

        GestureLog log (*low);
        pressOnHandle (0);
        dragTo (400);
        ASSERT_TRUE (splitter().isDraggingCrossover());

        interruption.interrupt();
        // The gesture must end from the interruption itself, before any mouse release arrives.
        ASSERT_TRUE (pumpUntil ([&] { return log.ends == 1; })) << interruption.name;
        EXPECT_FALSE (splitter().isDraggingCrossover());

        // The late release must not start or end another gesture; the counts stay at one each.
        instance.window->release (splitter(), { 400, 50 });
        pump (20);
        EXPECT_EQ (log.begins, 1) << interruption.name;
        EXPECT_EQ (log.ends, 1) << interruption.name;
    }

    // Closing the editor in the middle of a drag.
    setParameter (instance.p(), "enable", 1.0f);
    setParameter (instance.p(), "layout", 1.0f);
    ASSERT_TRUE (pumpUntil ([&] { return splitter().isVisible() && splitter().isEnabled(); }));
    GestureLog log (*low);
    pressOnHandle (0);
    dragTo (400);
    // Closing the editor with the button still held must end the gesture as well. No release is
    // sent, so the global modifiers are cleared by hand to keep the held left button from reaching
    // later code.
    instance.closeEditor();
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (log.ends, 1);
}

TEST_F (SplitterTest, DragOnAGraphWithoutWidthChangesNothing)
{
    auto* low = instance.p().apvts.getParameter ("crossover_low");
    pressOnHandle (0);
    const auto before = low->getValue();

    // The strip shrinks to no graph width while the button is held.
    splitter().setSize (40, 100);
    ASSERT_EQ (splitter().graphBounds.getWidth(), 0);
    // The drag and the release are sent straight to the handlers, which skips the window's hit
    // testing.
    splitter().mouseDrag (mouseEvent (splitter(), { 30.0f, 50.0f }, leftButton, 1, { 20.0f, 50.0f }));
    EXPECT_EQ (low->getValue(), before);
    EXPECT_TRUE (std::isfinite (parameterValue (instance.p(), "crossover_low")));

    splitter().mouseUp (mouseEvent (splitter(), { 30.0f, 50.0f }, {}));
    EXPECT_FALSE (splitter().isDraggingCrossover());
    juce::ModifierKeys::currentModifiers = {};
}

TEST_F (SplitterTest, BandButtonsToggleMuteSoloAndEnable)
{
    auto& p = instance.p();
    const juce::StringArray ids { "low_band", "mid_band", "high_band" };

    // Each button is clicked twice, so each band ends where it began: mute goes 0 to 1 to 0,
    // enable 1 to 0 to 1, and solo_band moves to the band's index and back to 3, which means no
    // band is soloed.
    for (int i = 0; i < 3; ++i)
    {
        const auto& band = splitter().getBands()[i];
        const auto mute = band.muteBounds.getCentre(), solo = band.soloBounds.getCentre(), enable = band.enableBounds.getCentre();

        instance.window->click (splitter(), mute);
        EXPECT_EQ (parameterValue (p, "mute_" + ids[i]), 1.0f) << i;
        instance.window->click (splitter(), mute);
        EXPECT_EQ (parameterValue (p, "mute_" + ids[i]), 0.0f) << i;

        instance.window->click (splitter(), enable);
        EXPECT_EQ (parameterValue (p, "enable_" + ids[i]), 0.0f) << i;
        instance.window->click (splitter(), enable);
        EXPECT_EQ (parameterValue (p, "enable_" + ids[i]), 1.0f) << i;

        instance.window->click (splitter(), solo);
        EXPECT_EQ (parameterValue (p, "solo_band"), (float) i) << i;
        instance.window->click (splitter(), solo);
        EXPECT_EQ (parameterValue (p, "solo_band"), 3.0f) << i;
    }

    // Another band's mute still toggles while a band is soloed.
    instance.window->click (splitter(), splitter().getBands()[1].soloBounds.getCentre());
    ASSERT_EQ (parameterValue (p, "solo_band"), 1.0f);
    instance.window->click (splitter(), splitter().getBands()[0].muteBounds.getCentre());
    EXPECT_EQ (parameterValue (p, "mute_low_band"), 1.0f);

    // A press elsewhere in a band does nothing.
    const auto& high = splitter().getBands()[2];
    // A click 5 px above the band's bottom, clear of its buttons, must leave mute and solo
    // unchanged.
    instance.window->click (splitter(), { high.bounds.getCentreX(), high.bounds.getBottom() - 5 });
    EXPECT_EQ (parameterValue (p, "mute_high_band"), 0.0f);
    EXPECT_EQ (parameterValue (p, "solo_band"), 1.0f);
}

TEST_F (SplitterTest, SoloedBandLookAndHover)
{
    // Mid is soloed, and the mouse rests 15 px below the high band's centre so that band is
    // hovered; each step is pumped so the snapshot shows both.
    setParameter (instance.p(), "solo_band", 1.0f);
    pump (60);
    instance.window->move (splitter(), splitter().getBands()[2].bounds.getCentre() + juce::Point<int> (0, 15));
    pump (60);
    // The strip draws over the editor's background: its pixels are taken from the whole editor.
    const auto whole = editorSnapshot (*editor, "splitter_mid_soloed");
    const auto image = whole.getClippedImage (splitter().getBounds());
    const auto background = Default::background;

    // The mid "S" is filled in the solo colour; the other bands' "M" and enable buttons are drawn
    // as outlines in the off colour.
    const auto& mid = splitter().getBands()[1];
    const auto solo = splitter().soloColour;
    // The sample is taken 4 px in from the "S" button's left edge at its vertical centre, which
    // lies inside the fill.
    const auto filled = image.getPixelAt (mid.soloBounds.getX() + 4, mid.soloBounds.getCentreY());
    EXPECT_LE (channelDistance (filled, solo), 8) << filled.toDisplayString (true);

    for (int i : { 0, 2 })
    {
        const auto& band = splitter().getBands()[i];
        for (auto bounds : { band.muteBounds, band.enableBounds })
        {
            // For outlines, strongestInk picks the pixel farthest from the background in the
            // button's area, which is checked against the off colour within 40.
            const auto ink = strongestInk (image, bounds, background);
            EXPECT_LE (channelDistance (ink, splitter().offColour), 40) << i << " " << ink.toDisplayString (true);
        }
    }

    // Hovering a band raises its gradient.
    const auto& high = splitter().getBands()[2];
    ASSERT_EQ (splitter().getHoverState().band, &splitter().getBands().getReference (2));
    const auto p = juce::Point<int> (high.bounds.getCentreX(), high.bounds.getY() + 2);
    // Two px below the band tops, the hovered high band should show its colour at alpha 0.3 over
    // the background, and the low band, not hovered, at 0.2.
    const auto hovered = juce::Colour (background).overlaidWith (high.colour.withAlpha (0.3f));
    EXPECT_LE (channelDistance (image.getPixelAt (p.x, p.y), hovered), 3);
    const auto& low = splitter().getBands()[0];
    const auto q = juce::Point<int> (low.bounds.getX() + 3, low.bounds.getY() + 2);
    EXPECT_LE (channelDistance (image.getPixelAt (q.x, q.y), juce::Colour (background).overlaidWith (low.colour.withAlpha (0.2f))), 3);

    // Clicking the mid "S" again clears the solo.
    instance.window->click (splitter(), mid.soloBounds.getCentre());
    EXPECT_EQ (parameterValue (instance.p(), "solo_band"), 3.0f);
}

TEST_F (SplitterTest, TooltipsFollowTheHover)
{
    const juce::StringArray names { "Low", "Mid", "High" };

    for (int i = 0; i < 3; ++i)
    {
        const auto& band = splitter().getBands()[i];
        instance.window->move (splitter(), band.muteBounds.getCentre());
        EXPECT_EQ (splitter().getTooltip(), names[i] + " Band Mute: Toggle the mute of this band");
        instance.window->move (splitter(), band.soloBounds.getCentre());
        EXPECT_EQ (splitter().getTooltip(), names[i] + " Band Solo: Toggle the solo status of this band");
        instance.window->move (splitter(), band.enableBounds.getCentre());
        EXPECT_EQ (splitter().getTooltip(), names[i] + " Band Enable: Toggle the clipper enablement");
    }

    // The handles are probed 5 px above the graph bottom, clear of the band buttons; the middle of
    // the mid band at that height gets the general editor tooltip and a pointing-hand cursor.
    const auto y = splitter().graphBounds.getBottom() - 5;
    instance.window->move (splitter(), { splitter().getCrossoverX (0), y });
    EXPECT_EQ (splitter().getTooltip(), "Low/Mid Crossover: Drag to adjust the crossover frequency of the low and mid bands");
    EXPECT_EQ (splitter().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));
    instance.window->move (splitter(), { splitter().getCrossoverX (1), y });
    EXPECT_EQ (splitter().getTooltip(), "Mid/High Crossover: Drag to adjust the crossover frequency of the mid and high bands");
    instance.window->move (splitter(), { splitter().getBands()[1].bounds.getCentreX(), y });
    EXPECT_EQ (splitter().getTooltip(), "Band Editor: Change band frequencies by dragging the vertical bars");
    EXPECT_EQ (splitter().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // The tooltip bar shows what the mouse is over.
    instance.window->move (splitter(), splitter().getBands()[0].muteBounds.getCentre());
    // The tooltip bar updates on the message thread, so it is polled rather than read once.
    EXPECT_TRUE (pumpUntil ([&] { return editor->getTooltipPanel().getShownTooltip() == "Low Band Mute: Toggle the mute of this band"; }));
}

TEST_F (SplitterTest, DisabledSplitterIgnoresTheMouse)
{
    setParameter (instance.p(), "enable", 0.0f);
    ASSERT_TRUE (pumpUntil ([&] { return ! splitter().isEnabled(); }));
    const auto& band = splitter().getBands()[0];
    // While bypassed, a click on the low band's mute must leave it at 0.
    instance.window->click (splitter(), band.muteBounds.getCentre());
    EXPECT_EQ (parameterValue (instance.p(), "mute_low_band"), 0.0f);
}

TEST_F (ProductEditorTest, DisplaysShowTheProcessorsAnalysis)
{
    Instance instance;
    auto& p = instance.p();
    setParameter (p, "layout", 1.0f);
    auto& editor = instance.openEditor();
    // prepareToPlay is called after the editor opens; the silent snapshot then records the
    // displays with no audio yet.
    p.prepareToPlay (44100.0, 512);
    pump (50);

    const auto silent = editorSnapshot (editor, "product_editor_silent");

    // A fixed seed keeps the noise the same on every run: 200 blocks of 512 samples is 102400
    // samples, about 2.3 s at 44100 Hz.
    juce::Random random (11);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 200; ++b)
    {
        TestSignals::fillNoise (buffer, random, 0.9f);
        p.processBlock (buffer, midi);
    }

    // Each display repaints from its own timer.
    pump (150);
    const auto playing = editorSnapshot (editor, "product_editor_playing");

    // The waveform is compared without its right 40 px, and the spectrum 4 px inside the graph,
    // moved into editor coordinates. The required mismatch with the silent image is above 0.3 and
    // 0.1 respectively.
    const auto waveform = editor.waveformGraph.getBounds().withTrimmedRight (40);
    const auto spectrum = editor.splitterEditor.graphBounds.reduced (4) + editor.splitterEditor.getPosition();
    EXPECT_GT (inkMismatch (playing, silent, waveform, Default::background, 10), 0.3);
    EXPECT_GT (inkMismatch (playing, silent, spectrum, Default::background, 4), 0.1);
    // The peak-in readout, "-" while no audio is analysed, must now show a value.
    EXPECT_NE (editor.outputPanel.peakInLabel.getValueText(), "-");
}
