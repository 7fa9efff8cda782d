/*
 * Opens the editor at the size stored on the processor and writes the size back on each layout, so
 * the next editor opens at that size.
 */
#include "PluginEditor.h"

#include "PluginProcessor.h"

TamrickAudioProcessorEditor::TamrickAudioProcessorEditor (TamrickAudioProcessor& p)
    : quorvane::QuorvaneEditor (p),
      audioProcessor (p)
{
    setResizable (true, true);
    setSize (audioProcessor.editorWidth.load(), audioProcessor.editorHeight.load());

    // A standalone app may grow ten times larger than a plug-in window.
    const auto maxWidth = juce::JUCEApplicationBase::isStandaloneApp() ? 20000 : 2000;
    const auto maxHeight = juce::JUCEApplicationBase::isStandaloneApp() ? 15000 : 1500;
    setResizeLimits (977, 800, maxWidth, maxHeight);
}

TamrickAudioProcessorEditor::~TamrickAudioProcessorEditor() = default;

void TamrickAudioProcessorEditor::layoutContent()
{
    // The next editor of this processor opens at the size this one had.
    audioProcessor.editorWidth = getWidth();
    audioProcessor.editorHeight = getHeight();
}
