/*
 * Tests of the per-section clipper editor inside the product editor. They cover the mode menu and
 * its selection, how a mode choice sets the shape knob's title, visibility and the graph's curve,
 * the enable and link switches, tooltips, and the width-based layout classes. They also cover the
 * graph view modes stored as properties of a "graph_modes" child of the parameter tree, and follow
 * them through reopening, host state chunks and presets. Several tests move parameters from a
 * second thread and then pump the message loop, because the editors apply those changes only on
 * the message thread.
 */
#include "support/ProductEditorSupport.h"

#include "quorvane/PresetManager.h"

#include <thread>

using namespace vorn_gui_test;
using namespace vorn_gui_test::product;

namespace
{
// Returns an invalid tree when the child is absent, which the tests use to tell whether opening an
// editor has created it.
juce::ValueTree graphModes (TamrickAudioProcessor& p)
{
    return p.apvts.state.getChildWithName ("graph_modes");
}

// Builds a host state chunk in a separate processor whose post graph is stored as 1, the value the
// later tests read back as amplitude, so it can be restored into a different instance.
juce::MemoryBlock stateWithPostAmplitude()
{
    TamrickAudioProcessor source;
    source.apvts.state.getOrCreateChildWithName ("graph_modes", nullptr).setProperty ("clipper_post", 1, nullptr);
    juce::MemoryBlock chunk;
    source.getStateInformation (chunk);
    return chunk;
}
} // namespace

//==============================================================================
TEST_F (ProductEditorTest, ModeMenuListsClippersThenEnhancersAndShowsTheCurrentMode)
{
    Instance instance;
    // Mode values are zero-based indices and menu item IDs are one-based, so 3.0 selects item 4,
    // "Pressure".
    setParameter (instance.p(), "mode_post", 3.0f);
    auto& editor = instance.openEditor();
    auto& post = editor.postEditor;
    pump (50);

    juce::StringArray entries;
    // Flattens the box's menu into one string: headers in brackets, separators as "---", items as
    // "ID text".
    for (juce::PopupMenu::MenuItemIterator it (*post.modeBox.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        entries.add (item.isSectionHeader ? "[" + item.text + "]"
                     : item.isSeparator   ? juce::String ("---")
                                          : juce::String (item.itemID) + " " + item.text);
    }
    // Two section headers split by a separator, with item IDs running 1 to 5 across both groups.
    EXPECT_EQ (entries.joinIntoString ("|"), "[Clippers]|1 Hard|2 Soft I|3 Soft II|---|[Enhancers]|4 Pressure|5 Boost");

    // The attachment came before the items; the box still shows the current mode.
    EXPECT_EQ (post.modeBox.getSelectedId(), 4);
    EXPECT_EQ (post.modeBox.getText(), "Pressure");
    EXPECT_EQ (editor.singleEditor.modeBox.getSelectedId(), 2); // the default "Soft I"
    EXPECT_EQ (parameterValue (instance.p(), "mode_post"), 3.0f);
}

TEST_F (ProductEditorTest, ModeChoiceSetsShapeTitleVisibilityAndCurve)
{
    Instance instance;
    auto& editor = instance.openEditor();
    auto& section = editor.singleEditor;
    auto& clipper = instance.p().singleClipper;

    // One row per menu item: the title the shape knob should show, whether it is visible, and
    // which saturator the graph should draw.
    struct Case { int itemId; const char* title; bool shapeShown; vesk::Saturator* curve; };
    const Case cases[] = {
        { 1, "Shape", false, &clipper.hardClipper }, { 2, "Shape", true, &clipper.softClipper },
        { 3, "Shape", false, &clipper.dough },       { 4, "Pressure", true, &clipper.inflatorClipper },
        { 5, "Boost", true, &clipper.boost },
    };

    for (const auto& c : cases)
    {
        // Taken before the change so the bounds check can show that hiding the knob leaves the
        // layout unmoved.
        const auto shapeBounds = section.shapeSlider.getBounds();
        // The synchronous notification makes the box's listeners, and so the parameter write, run
        // before this call returns; the pump then delivers whatever the section posts.
        section.modeBox.setSelectedId (c.itemId, juce::sendNotificationSync);
        pump (40);
        // itemId - 1 is the parameter value, e.g. item 4 gives 3.0.
        EXPECT_EQ (parameterValue (instance.p(), "mode_single"), (float) (c.itemId - 1));
        EXPECT_EQ (section.shapeSlider.getTitleLabel().getText(), c.title) << c.itemId;
        EXPECT_EQ (section.shapeSlider.isVisible(), c.shapeShown) << c.itemId;
        EXPECT_EQ (section.shapeSlider.getBounds(), shapeBounds); // a hidden knob keeps its place
        EXPECT_EQ (section.graph.saturator, c.curve);
        EXPECT_EQ (section.getShownSaturator(), c.curve);
    }

    // Host automation on another thread reaches the section on the message thread.
    std::thread ([&] { setParameter (instance.p(), "mode_single", 4.0f); }).join();
    // Polled, because the change made on the other thread reaches the section only after the
    // message loop delivers it.
    ASSERT_TRUE (pumpUntil ([&] { return section.shapeSlider.getTitleLabel().getText() == "Boost"; }));
    EXPECT_EQ (section.graph.saturator, &clipper.boost);
    // Value 4.0 maps back to item ID 5.
    EXPECT_EQ (section.modeBox.getSelectedId(), 5);

    // A change that arrives after the editor closed does nothing.
    instance.closeEditor();
    // Closing the editor clears the clipper's mode-change callback, so the later automation has no
    // editor left to call.
    EXPECT_FALSE ((bool) clipper.onModeChange);
    // The test passes if setting the parameter and pumping afterwards complete without touching
    // the destroyed section.
    std::thread ([&] { setParameter (instance.p(), "mode_single", 0.0f); }).join();
    pump (50);
}

TEST_F (ProductEditorTest, SwitchesToggleTheirParametersAndGreyTheControls)
{
    Instance instance;
    auto& editor = instance.openEditor();
    auto& section = editor.singleEditor;
    auto& window = *instance.window;

    // The section starts enabled, so the first click turns "enable_single" off and the second
    // turns it back on.
    window.clickCentre (section.enableButton);
    EXPECT_EQ (parameterValue (instance.p(), "enable_single"), 0.0f);
    EXPECT_FALSE (instance.p().singleClipper.isEnabled());
    // Everything that edits the clipper greys out while disabled.
    for (juce::Component* c : { (juce::Component*) &section.thresholdSlider, (juce::Component*) &section.shapeSlider,
                                (juce::Component*) &section.makeupSlider, (juce::Component*) &section.graph,
                                (juce::Component*) &section.modeBox, (juce::Component*) &section.modeLabel })
        EXPECT_FALSE (c->isEnabled());
    // The two header switches stay usable, or the section could never be re-enabled from the UI.
    EXPECT_TRUE (section.enableButton.isEnabled());
    EXPECT_TRUE (section.linkButton.isEnabled());

    window.clickCentre (section.enableButton);
    EXPECT_EQ (parameterValue (instance.p(), "enable_single"), 1.0f);
    EXPECT_TRUE (section.thresholdSlider.isEnabled());

    // Linking derives makeup from threshold, so only the makeup slider is disabled; the other two
    // stay enabled.
    window.clickCentre (section.linkButton);
    EXPECT_EQ (parameterValue (instance.p(), "link_single"), 1.0f);
    EXPECT_FALSE (section.makeupSlider.isEnabled());
    EXPECT_TRUE (section.thresholdSlider.isEnabled());
    EXPECT_TRUE (section.shapeSlider.isEnabled());

    // Host automation of the switches, from another thread.
    std::thread ([&] { setParameter (instance.p(), "link_single", 0.0f); }).join();
    // Unlinking from the other thread re-enables makeup only once the message thread has handled
    // it.
    ASSERT_TRUE (pumpUntil ([&] { return section.makeupSlider.isEnabled(); }));
    EXPECT_FALSE (section.linkButton.getToggleState());

    // Every tooltip takes the form "Name: description".
    EXPECT_EQ (section.enableButton.getTooltip(), "Enable: Enable the clipper section");
    EXPECT_EQ (section.linkButton.getTooltip(), "Link: Boost makeup gain to compensation for the threshold");
    EXPECT_EQ (section.thresholdSlider.getTooltip(), "Threshold: Values above this will be clipped");
    EXPECT_EQ (section.shapeSlider.getTooltip(), "Shape: The shape of the clipper");
    EXPECT_EQ (section.makeupSlider.getTooltip(), "Makeup: Gain to apply to the output of the clipper");
    EXPECT_EQ (section.modeBox.getTooltip(), "Mode: Set the clipper mode");
    EXPECT_EQ (section.modeLabel.getTooltip(), "Clipper Mode: Select a clipper mode");
    EXPECT_EQ (section.graph.getTooltip(), "Clipper Shape: Preview the shape and current level. Right click for more options");
    EXPECT_EQ (editor.waveformGraph.getTooltip(), "Waveform Graph: The filled waveform is the input to the plugin, and the line is the output");
}

// Width classes: above 550 is wide, 260 to 550 medium, 200 to 259 narrow, below 200 narrowest;
// each boundary is checked on both sides, and the mode caption shows only in the two wider
// classes.
TEST_F (ProductEditorTest, SectionLayoutClassesByWidth)
{
    using LC = MultiModeClipperEditor::LayoutClass;
    struct Case { int width; LC layoutClass; bool captionShown; };
    const Case cases[] = {
        { 551, LC::wide, true }, { 550, LC::medium, true }, { 260, LC::medium, true },
        { 259, LC::narrow, false }, { 200, LC::narrow, false }, { 199, LC::narrowest, false }, { 120, LC::narrowest, false },
    };

    TamrickAudioProcessor p;
    // A standalone section, not part of any editor, laid out at a fixed height of 462 for each
    // width.
    MultiModeClipperEditor section (p.singleClipper, "single", p.apvts);
    section.setName ("Clipper");

    for (const auto& c : cases)
    {
        EXPECT_EQ (MultiModeClipperEditor::getLayoutClass (c.width), c.layoutClass) << c.width;
        section.setSize (c.width, 462);
        const auto content = section.getContentBounds();

        EXPECT_EQ (section.modeLabel.isVisible(), c.captionShown) << c.width;
        // In every class the enable and link switches sit in header slots 0 and 1.
        EXPECT_EQ (section.enableButton.getBounds(), section.getHeaderButtonBounds (0));
        EXPECT_EQ (section.linkButton.getBounds(), section.getHeaderButtonBounds (1));

        const auto graph = section.graph.getBounds();
        // In every class the graph is square and lies inside the content area.
        EXPECT_EQ (graph.getWidth(), graph.getHeight()) << c.width;
        EXPECT_TRUE (content.contains (graph)) << c.width;

        if (c.layoutClass == LC::wide)
        {
            // Wide: the graph is a square as tall as the content area, at its top-left corner.
            EXPECT_EQ (graph, juce::Rectangle<int> (content.getX(), content.getY(), content.getHeight(), content.getHeight()));
            EXPECT_EQ (section.modeLabel.getJustificationType(), juce::Justification::centred);
            // Wide: the controls begin at least 20 px to the right of the graph.
            EXPECT_GE (section.thresholdSlider.getX(), graph.getRight() + 20);
        }
        else
        {
            // The graph is centred over the controls, which lie below it.
            EXPECT_NEAR (graph.getCentreX(), content.getCentreX(), 1) << c.width;
            // In the stacked layouts the mode row lies below the graph.
            EXPECT_GT (section.modeBox.getY(), graph.getBottom()) << c.width;
        }

        // The sizes of every class, as its boxes lay them out in the content area C.
        const auto& threshold = section.thresholdSlider;
        const auto& shape = section.shapeSlider;
        const auto& makeup = section.makeupSlider;
        const auto expectSize = [&] (const juce::Component& item, int w, int h, const char* name)
        {
            EXPECT_EQ (item.getWidth(), w) << name << " at " << c.width;
            EXPECT_EQ (item.getHeight(), h) << name << " at " << c.width;
        };
        // The graph is the largest square in the area left above the controls, centred there.
        const auto expectGraphIn = [&] (int freeHeight)
        {
            // The side is limited by whichever is smaller, the content width or the free height;
            // e.g. a 300 px wide area with 200 px free gives a 200 px graph, centred 100 px below
            // the content top.
            const auto side = juce::jmin (content.getWidth(), freeHeight);
            EXPECT_EQ (graph.getWidth(), side) << c.width;
            EXPECT_NEAR (graph.getCentreY(), content.getY() + freeHeight / 2, 1) << c.width;
        };

        if (c.layoutClass == LC::wide)
        {
            // Beside the graph, a column 20 px to its right filled with caption, box and sliders.
            const auto columnX = graph.getRight() + 20, columnWidth = content.getRight() - columnX;
            for (const auto* item : { (juce::Component*) &section.modeLabel, (juce::Component*) &section.modeBox,
                                      (juce::Component*) &threshold, (juce::Component*) &makeup, (juce::Component*) &shape })
                EXPECT_EQ (item->getX(), columnX) << item->getName();
            expectSize (section.modeLabel, columnWidth, 20, "caption");
            expectSize (section.modeBox, columnWidth, 20, "mode box");
            expectSize (threshold, columnWidth, 95, "threshold");
            expectSize (makeup, columnWidth, 95, "makeup");
            expectSize (shape, columnWidth, 95, "shape");
            // The caption and the box are stacked with no gap between them.
            EXPECT_EQ (section.modeBox.getY(), section.modeLabel.getBottom());
        }
        else if (c.layoutClass == LC::medium)
        {
            // Graph, a 20 px mode row 20 px above the bottom row of three 60 x 95 sliders.
            EXPECT_EQ (section.modeLabel.getJustificationType(), juce::Justification::centredLeft);
            // The sliders take the bottom 95 px, the box spans bottom-135 to bottom-115, and 20 px
            // more above it leaves content height minus 155 for the graph.
            expectGraphIn (content.getHeight() - 155);
            expectSize (section.modeLabel, 60, 20, "caption");
            EXPECT_EQ (section.modeLabel.getX(), graph.getX());
            // The caption takes the first 60 px of the graph's width and the box fills the rest,
            // so the mode row lines up with the graph's edges.
            EXPECT_EQ (section.modeBox.getX(), graph.getX() + 60);
            EXPECT_EQ (section.modeBox.getRight(), graph.getRight());
            EXPECT_EQ (section.modeBox.getHeight(), 20);
            EXPECT_EQ (section.modeBox.getY(), content.getBottom() - 135);
            for (const auto* slider : { &threshold, &shape, &makeup })
            {
                expectSize (*slider, 60, 95, "slider");
                EXPECT_EQ (slider->getBottom(), content.getBottom()) << c.width;
            }
            EXPECT_LT (threshold.getRight(), shape.getX());
            EXPECT_LT (shape.getRight(), makeup.getX());
            // The middle slider is centred, and the other two lie to its left and right without
            // touching it.
            EXPECT_NEAR (shape.getBounds().getCentreX(), content.getCentreX(), 1) << c.width;
        }
        else if (c.layoutClass == LC::narrow)
        {
            // Graph, the box, a row of threshold and makeup (60 x 95) and the shape slider below.
            expectGraphIn (content.getHeight() - 240);
            expectSize (section.modeBox, content.getWidth(), 20, "mode box");
            // Box at bottom-230, the slider pair at bottom-200 to bottom-105, shape over the last
            // 95 px; a 10 px gap above the box gives the graph content height minus 240.
            EXPECT_EQ (section.modeBox.getY(), content.getBottom() - 230);
            expectSize (threshold, 60, 95, "threshold");
            expectSize (makeup, 60, 95, "makeup");
            EXPECT_EQ (threshold.getY(), content.getBottom() - 200);
            EXPECT_EQ (makeup.getY(), threshold.getY());
            expectSize (shape, content.getWidth(), 95, "shape");
            EXPECT_EQ (shape.getBottom(), content.getBottom());
        }
        else if (c.layoutClass == LC::narrowest)
        {
            // Graph, the box and the three sliders one under another, 10 px apart.
            expectGraphIn (content.getHeight() - 345);
            expectSize (section.modeBox, content.getWidth(), 20, "mode box");
            // Box at bottom-335, then the sliders start at bottom-305, 105 px apart (95 px tall
            // plus a 10 px gap), so makeup ends exactly at the bottom; the graph gets content
            // height minus 345.
            EXPECT_EQ (section.modeBox.getY(), content.getBottom() - 335);
            int y = content.getBottom() - 305;
            for (const auto* slider : { &threshold, &shape, &makeup })
            {
                expectSize (*slider, content.getWidth(), 95, "slider");
                EXPECT_EQ (slider->getY(), y) << c.width;
                y += 105;
            }
        }
    }

    // A width of 600 is in the wide class.
    section.setSize (600, 462);
    snapshot (section, "section_wide");
}

//==============================================================================
TEST_F (ProductEditorTest, GraphModesAreCreatedStoredAndReopened)
{
    Instance instance;
    // A fresh processor has no "graph_modes" child; the editor creates it when opened.
    ASSERT_FALSE (graphModes (instance.p()).isValid());

    auto& editor = instance.openEditor();
    ASSERT_TRUE (graphModes (instance.p()).isValid());
    // The new child has no properties, and every section reads the missing property as decibels.
    EXPECT_EQ (graphModes (instance.p()).getNumProperties(), 0);
    for (auto* section : editor.getSectionEditors())
        EXPECT_EQ (section->graph.getViewMode(), vesk::SaturatorGraph::decibels);

    // "Amplitude" from the post graph's menu.
    editor.postEditor.graph.handleViewModeMenuResult (2);
    EXPECT_EQ ((int) graphModes (instance.p()).getProperty ("clipper_post"), 1);
    EXPECT_EQ (graphModes (instance.p()).getNumProperties(), 1);

    instance.closeEditor();
    // A new editor reads the stored modes, so post comes back as amplitude and the others stay
    // decibels.
    auto& reopened = instance.openEditor();
    EXPECT_EQ (reopened.postEditor.graph.getViewMode(), vesk::SaturatorGraph::amplitude);
    EXPECT_EQ (reopened.singleEditor.graph.getViewMode(), vesk::SaturatorGraph::decibels);

    // Through the host's state chunk into a new instance.
    juce::MemoryBlock chunk;
    // The "graph_modes" child is part of the state chunk, so a second instance restores it.
    instance.p().getStateInformation (chunk);
    instance.closeEditor();

    Instance restored;
    restored.p().setStateInformation (chunk.getData(), (int) chunk.getSize());
    auto& restoredEditor = restored.openEditor();
    EXPECT_EQ (restoredEditor.postEditor.graph.getViewMode(), vesk::SaturatorGraph::amplitude);
    EXPECT_EQ (restoredEditor.lowBandEditor.graph.getViewMode(), vesk::SaturatorGraph::decibels);
}

TEST_F (ProductEditorTest, HostStateRestoredWhileOpenRefreshesTheGraphs)
{
    Instance instance;
    auto& editor = instance.openEditor();
    const auto chunk = stateWithPostAmplitude();

    // Restoring state while the editor is open posts a refresh, hence the polling.
    instance.p().setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (pumpUntil ([&] { return editor.postEditor.graph.getViewMode() == vesk::SaturatorGraph::amplitude; }));

    // A state without the child: the refresh adds an empty one and shows decibels.
    TamrickAudioProcessor plain;
    juce::MemoryBlock plainChunk;
    plain.getStateInformation (plainChunk);
    // This chunk has no "graph_modes" child; after the refresh the child exists again and the post
    // graph shows decibels.
    instance.p().setStateInformation (plainChunk.getData(), (int) plainChunk.getSize());
    ASSERT_TRUE (pumpUntil ([&] { return editor.postEditor.graph.getViewMode() == vesk::SaturatorGraph::decibels; }));
    EXPECT_TRUE (graphModes (instance.p()).isValid());

    // Closing the editor before the posted refresh arrives is harmless.
    instance.p().setStateInformation (chunk.getData(), (int) chunk.getSize());
    // The refresh posted by this restore may arrive after the editor is gone; pumping afterwards
    // must do nothing.
    instance.closeEditor();
    pump (50);
}

TEST_F (ProductEditorTest, GraphModesComeBackWithAPreset)
{
    Instance instance;
    auto& editor = instance.openEditor();

    // The preset file is the current state with its "graph_modes" child replaced by one that
    // stores amplitude for the post graph.
    auto xml = instance.p().apvts.copyState().createXml();
    ASSERT_NE (xml, nullptr);
    xml->deleteAllChildElementsWithTagName ("graph_modes");
    xml->createNewChildElement ("graph_modes")->setAttribute ("clipper_post", 1);

    // The first of the returned preset folders is the user folder, created here if needed.
    const auto userFolder = quorvane::PresetManager::getPresetFolders ("Vorn").first;
    ASSERT_TRUE (userFolder.createDirectory());
    const auto file = userFolder.getChildFile ("Graph Views.qpre");
    ASSERT_TRUE (file.replaceWithText (xml->toString()));
    // A rescan is needed before the new file appears in the preset list, where it is found by name
    // to get its index.
    instance.p().presetManager.rescanPresets();

    int index = -1;
    for (const auto& preset : instance.p().presetManager.getPresetList())
        if (preset.name == "Graph Views")
            index = preset.presetIndex;
    ASSERT_GE (index, 0);

    ASSERT_TRUE (instance.p().presetManager.loadPreset (index));
    ASSERT_TRUE (pumpUntil ([&] { return editor.postEditor.graph.getViewMode() == vesk::SaturatorGraph::amplitude; }));
    EXPECT_EQ (editor.singleEditor.graph.getViewMode(), vesk::SaturatorGraph::decibels);
    // Runs only if every assertion above passed.
    file.deleteFile();
}

TEST_F (ProductEditorTest, StoredViewsOtherThanOneMeanDecibels)
{
    // Only a value equal to 1, the string "1" included, gives amplitude; 0, 2, -1, 1.5, other
    // text, large numbers and a missing property all give decibels.
    struct Case { juce::var stored; vesk::SaturatorGraph::ViewMode expected; };
    const Case cases[] = {
        { 1, vesk::SaturatorGraph::amplitude },      { 0, vesk::SaturatorGraph::decibels },
        { 2, vesk::SaturatorGraph::decibels },       { -1, vesk::SaturatorGraph::decibels },
        { 1.5, vesk::SaturatorGraph::decibels },     { "1", vesk::SaturatorGraph::amplitude },
        { "abc", vesk::SaturatorGraph::decibels },   { 1000000, vesk::SaturatorGraph::decibels },
        { juce::var(), vesk::SaturatorGraph::decibels },
    };

    Instance instance;
    auto& editor = instance.openEditor (false);

    for (const auto& c : cases)
    {
        // Each case starts from amplitude, so a decibels result can only come from the refresh.
        editor.postEditor.graph.setViewMode (vesk::SaturatorGraph::amplitude);
        auto modes = graphModes (instance.p());
        // The void case removes the key altogether instead of storing a void value.
        if (c.stored.isVoid())
            modes.removeProperty ("clipper_post", nullptr);
        else
            modes.setProperty ("clipper_post", c.stored, nullptr);

        // Calls the refresh directly, the same path a state restore takes.
        editor.refreshGraphModes();
        EXPECT_EQ (editor.postEditor.graph.getViewMode(), c.expected) << c.stored.toString();
    }
}

TEST_F (ProductEditorTest, AutomationRightAfterOpeningIsNotUndoneByTheModeBox)
{
    Instance instance;
    setParameter (instance.p(), "mode_post", 3.0f);
    auto& editor = instance.openEditor (false);

    // Before any message is delivered, the host moves the mode on another thread.
    std::thread ([&] { setParameter (instance.p(), "mode_post", 4.0f); }).join();
    // When the pending messages run, the mode box must take up the new value rather than push the
    // old 3.0 back.
    pump (80);

    EXPECT_EQ (parameterValue (instance.p(), "mode_post"), 4.0f);
    // Value 4.0 is item ID 5, "Boost".
    EXPECT_EQ (editor.postEditor.modeBox.getSelectedId(), 5);
    EXPECT_EQ (editor.postEditor.shapeSlider.getTitleLabel().getText(), "Boost");
}
