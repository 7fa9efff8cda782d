/*
 * Builds the editor and keeps its layout in step with the processor. The constructor makes the
 * nine section editors from the processor's sections by index, colours and titles them, and
 * listens to "layout" and "enable". Those parameter callbacks only trigger layoutUpdater, and the
 * updater then runs layoutContent on the message thread. layoutContent stores the editor's size in
 * the processor, applies "enable" to every part, chooses the shown sections from "layout" and
 * arranges everything in nested flex boxes. stateReplaced defers restoring the graph views to the
 * message thread.
 */
#include "editor/PluginEditor.h"

#include "PluginProcessor.h"

namespace
{
    constexpr int splitterHeight = 100;
    constexpr int controlRowHeight = 462;
    constexpr int inputPanelWidth = 140;
    // Taken off the content width before it is split among the shown sections; it leaves room for
    // the 140-pixel input panel and the output panel. Example: 1300 pixels wide in Multi Band
    // gives (1300 - 440) / 4 = 215 per section, and 1300 - 140 - 860 = 300 for the output panel.
    constexpr int sectionWidthAllowance = 440;

    // Dereferences the clipper of the section at index, so sections 0 to 8 must exist before the
    // editor is built.
    MultiModeClipper& clipperAt (TamrickAudioProcessor& p, int index)
    {
        return *p.sections.getReference (index).clipper;
    }

    juce::String sectionIdAt (TamrickAudioProcessor& p, int index)
    {
        return p.sections.getReference (index).sectionId;
    }
}

// Section indices map to the editors as 0 to 2 for the bands, 3 and 4 for mid and side, 5 and 6
// for left and right, 7 for single and 8 for post.
TamrickAudioProcessorEditor::TamrickAudioProcessorEditor (TamrickAudioProcessor& p)
    : quorvane::QuorvaneEditor (p),
      processor (&p),
      waveformGraph (&p.waveformCollector),
      splitterEditor (&p.spectrumAccumulator, p.apvts, ParameterIDs::crossoverLow, ParameterIDs::crossoverHigh),
      lowBandEditor (clipperAt (p, 0), sectionIdAt (p, 0), p.apvts),
      midBandEditor (clipperAt (p, 1), sectionIdAt (p, 1), p.apvts),
      highBandEditor (clipperAt (p, 2), sectionIdAt (p, 2), p.apvts),
      midEditor (clipperAt (p, 3), sectionIdAt (p, 3), p.apvts),
      sideEditor (clipperAt (p, 4), sectionIdAt (p, 4), p.apvts),
      leftEditor (clipperAt (p, 5), sectionIdAt (p, 5), p.apvts),
      rightEditor (clipperAt (p, 6), sectionIdAt (p, 6), p.apvts),
      singleEditor (clipperAt (p, 7), sectionIdAt (p, 7), p.apvts),
      postEditor (clipperAt (p, 8), sectionIdAt (p, 8), p.apvts),
      inputPanel (p.apvts),
      outputPanel (&p.levelData[0], &p.inputReadout.shortTerm, &p.outputReadout.shortTerm,
                   &p.inputLoudnessMeter, &p.outputLoudnessMeter, &p.shortTermDifference,
                   &p.inputPeakDecibels, &p.outputPeakDecibels, &p.peakDifference)
{
    // Derived once: a later theme change keeps the section and band colours of this one.
    const auto primary = findColour (vesk::ColourIds::themePrimary);
    // Quarter-turn hue steps from the primary colour; colourA is the primary colour itself.
    colourA = primary.withRotatedHue (0.0f);
    colourB = primary.withRotatedHue (-0.25f);
    colourC = primary.withRotatedHue (-0.5f);
    colourD = primary.withRotatedHue (-0.75f);

    // Entry i styles editor i of getSectionEditors, so the two lists must keep the same order.
    // Sections shown together get different colours, and colourD is used only for Post.
    const std::pair<const char*, juce::Colour> styles[] = {
        { "Low", colourA }, { "Mid", colourB }, { "High", colourC }, { "Mid", colourA }, { "Side", colourB },
        { "Left", colourA }, { "Right", colourB }, { "Clipper", colourA }, { "Post", colourD }
    };

    const auto editors = getSectionEditors();

    for (size_t i = 0; i < editors.size(); ++i)
        styleSection (*editors[i], styles[i].first, styles[i].second);

    addAndMakeVisible (waveformGraph);
    waveformGraph.setTooltip ("Waveform Graph: The filled waveform is the input to the plugin, and the line is the output");

    // Added hidden: layoutContent shows the splitter only in Multi Band, and its band colours
    // match the three band sections.
    addChildComponent (splitterEditor);
    splitterEditor.setBandColours (colourA, colourB, colourC);

    addAndMakeVisible (inputPanel);

    // Both listeners are removed in the destructor, before the tree can call into a destroyed
    // editor.
    apvts.addParameterListener (ParameterIDs::layout, this);
    apvts.addParameterListener (ParameterIDs::enable, this);

    addAndMakeVisible (outputPanel);

    setResizable (true, true);
    // Opens at the size the last editor stored into the processor in layoutContent.
    setSize (processor->editorWidth.load(), processor->editorHeight.load());

    const auto standalone = juce::JUCEApplicationBase::isStandaloneApp();
    // Minimum 977 x 800; a standalone app allows a much larger maximum than a plugin window.
    setResizeLimits (977, 800, standalone ? 20000 : 2000, standalone ? 15000 : 1500);
}

TamrickAudioProcessorEditor::~TamrickAudioProcessorEditor()
{
    apvts.removeParameterListener (ParameterIDs::layout, this);
    apvts.removeParameterListener (ParameterIDs::enable, this);
}

std::array<MultiModeClipperEditor*, 9> TamrickAudioProcessorEditor::getSectionEditors() noexcept
{
    return { &lowBandEditor, &midBandEditor, &highBandEditor, &midEditor, &sideEditor,
             &leftEditor, &rightEditor, &singleEditor, &postEditor };
}

void TamrickAudioProcessorEditor::styleSection (MultiModeClipperEditor& editor, const juce::String& title, juce::Colour colour)
{
    // Sections start hidden; showSections decides which ones are visible.
    addChildComponent (editor);
    editor.setColour (vesk::ColourIds::themePrimary, colour);
    editor.setColour (quorvane::QuorvaneLookAndFeel::sliderTrack, colour);
    // The section hands the colours to its controls.
    editor.sendLookAndFeelChange();
    editor.setName (title);
}

//==============================================================================
void TamrickAudioProcessorEditor::parameterChanged (const juce::String&, float)
{
    // Host automation calls this on the audio thread: nothing is touched or allocated here.
    layoutUpdater.trigger();
}

void TamrickAudioProcessorEditor::stateReplaced()
{
    // The SafePointer turns to null if the editor is deleted before the queued call runs, so the
    // refresh is then skipped.
    juce::Component::SafePointer<TamrickAudioProcessorEditor> safeThis (this);

    juce::MessageManager::callAsync ([safeThis]
    {
        if (safeThis != nullptr)
            safeThis->refreshGraphModes();
    });
}

void TamrickAudioProcessorEditor::refreshGraphModes()
{
    for (auto* editor : getSectionEditors())
        editor->restoreGraphMode();
}

// Rounded so that choice and switch parameters compare as exact integers; an unknown ID reads as
// 0.
float TamrickAudioProcessorEditor::getRoundedParameter (const juce::String& parameterID) const
{
    if (auto* value = apvts.getRawParameterValue (parameterID))
        return (float) juce::roundToInt (value->load());

    return 0.0f;
}

void TamrickAudioProcessorEditor::showSections (const juce::Array<MultiModeClipperEditor*>& shown)
{
    // Each section not in shown is hidden, so sections from the previous layout disappear.
    for (auto* editor : getSectionEditors())
        editor->setVisible (shown.contains (editor));
}

void TamrickAudioProcessorEditor::layoutContent()
{
    // The next editor of this processor opens at the size this one had.
    processor->editorWidth = getWidth();
    processor->editorHeight = getHeight();

    // An enable value of 0 disables every part, and the disabled readouts then show "-".
    const auto on = getRoundedParameter (ParameterIDs::enable) != 0.0f;

    for (juce::Component* c : { (juce::Component*) &waveformGraph, (juce::Component*) &splitterEditor,
                                (juce::Component*) &inputPanel, (juce::Component*) &outputPanel })
        c->setEnabled (on);

    for (auto* editor : getSectionEditors())
        editor->setEnabled (on);

    const auto layout = juce::roundToInt (getRoundedParameter (ParameterIDs::layout));
    juce::Array<MultiModeClipperEditor*> shown;

    switch (layout)
    {
        case ParameterIDs::singleBand:  shown = { &singleEditor, &postEditor }; break;
        case ParameterIDs::multiBand:   shown = { &lowBandEditor, &midBandEditor, &highBandEditor, &postEditor }; break;
        case ParameterIDs::midSide:     shown = { &midEditor, &sideEditor, &postEditor }; break;
        case ParameterIDs::leftRight:   shown = { &leftEditor, &rightEditor, &postEditor }; break;
        // An unknown layout value leaves the visible sections and their bounds as they were, but
        // the size and enablement above are already applied.
        default:                        return;
    }

    showSections (shown);

    const auto multiBand = layout == ParameterIDs::multiBand;
    splitterEditor.setVisible (multiBand);

    const auto content = getContentBounds();
    // Integer division; shown always has at least two sections, so the divisor is never zero.
    const auto sectionWidth = (content.getWidth() - sectionWidthAllowance) / shown.size();

    using Flex = juce::FlexBox;
    Flex row;
    row.flexDirection = Flex::Direction::row;
    row.items.add (juce::FlexItem (inputPanel).withWidth ((float) inputPanelWidth));

    for (auto* editor : shown)
        row.items.add (juce::FlexItem (*editor).withWidth ((float) sectionWidth));

    // The output panel takes all the width left after the input panel and the sections.
    row.items.add (juce::FlexItem (outputPanel).withFlex (1.0f));

    Flex column;
    column.flexDirection = Flex::Direction::column;
    // The waveform gets the height left over: for a 700-pixel content height in Multi Band, 700 -
    // 100 - 462 = 138 pixels.
    column.items.add (juce::FlexItem (waveformGraph).withFlex (1.0f));

    if (multiBand)
        column.items.add (juce::FlexItem (splitterEditor).withHeight ((float) splitterHeight));

    column.items.add (juce::FlexItem (row).withHeight ((float) controlRowHeight));
    column.performLayout (content);
}
