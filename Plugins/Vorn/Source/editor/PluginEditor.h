#pragma once

#include "quorvane/QuorvaneEditor.h"
#include "vesk/gui/WaveformGraph.h"

#include "editor/InputPanel.h"
#include "editor/MultiModeClipperEditor.h"
#include "editor/OutputPanel.h"
#include "editor/ThreeBandSplitterEditor.h"
#include "vesk/gui/MessageThreadUpdater.h"

#include <array>

class TamrickAudioProcessor;

/** Vorn's editor: between the framework's bars, the waveform graph, the band splitter (Multi
    Band only), the clipper sections of the chosen layout and the input and output panels. It
    follows "layout" and "enable", gives every section its title and colour and hands its size
    back to the processor for the next editor.
*/
class TamrickAudioProcessorEditor : public quorvane::QuorvaneEditor,
                                    public juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit TamrickAudioProcessorEditor (TamrickAudioProcessor&);
    ~TamrickAudioProcessorEditor() override;

    void layoutContent() override;
    void paintContent (juce::Graphics&) override {}
    void stateReplaced() override;

    /** "layout" and "enable", from any thread: the layout follows on the message thread. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void refreshGraphModes();

    /** The nine section editors, in section order. */
    std::array<MultiModeClipperEditor*, 9> getSectionEditors() noexcept;

    /** The colours A to D, derived once from the theme's primary colour. */
    std::array<juce::Colour, 4> getSectionColours() const noexcept  { return { colourA, colourB, colourC, colourD }; }

    bool isLayoutUpdatePending() const noexcept    { return layoutUpdater.isUpdatePending(); }

    //==============================================================================
    TamrickAudioProcessor* processor = nullptr;

    vesk::WaveformGraph waveformGraph;
    ThreeBandSplitterEditor splitterEditor;
    MultiModeClipperEditor lowBandEditor, midBandEditor, highBandEditor, midEditor, sideEditor,
                           leftEditor, rightEditor, singleEditor, postEditor;
    InputPanel inputPanel;
    OutputPanel outputPanel;

private:
    void styleSection (MultiModeClipperEditor&, const juce::String& title, juce::Colour);
    void showSections (const juce::Array<MultiModeClipperEditor*>& shown);
    float getRoundedParameter (const juce::String& parameterID) const;

    juce::Colour colourA, colourB, colourC, colourD;

    vesk::MessageThreadUpdater layoutUpdater { *this, [this] { layoutContent(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamrickAudioProcessorEditor)
};
