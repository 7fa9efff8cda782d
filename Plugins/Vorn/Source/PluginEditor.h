#pragma once

#include <quorvane/QuorvaneEditor.h>

class TamrickAudioProcessor;

/** Vorn's editor: the framework's frame, with the product's content area between the bars. */
class TamrickAudioProcessorEditor : public quorvane::QuorvaneEditor
{
public:
    explicit TamrickAudioProcessorEditor (TamrickAudioProcessor&);
    ~TamrickAudioProcessorEditor() override;

    void layoutContent() override;

private:
    TamrickAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamrickAudioProcessorEditor)
};
