#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "quorvane/Preset.h"

namespace quorvane
{
/** The details of the current preset in the browser's sidebar: name, author, categories and
    description. Draws nothing while it has no preset. */
class PresetDisplay : public juce::Component
{
public:
    PresetDisplay();
    ~PresetDisplay() override;

    void setPreset (const Preset&);
    const Preset& getShownPreset() const noexcept   { return shownPreset; }

    void paint (juce::Graphics&) override;

private:
    Preset shownPreset;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetDisplay)
};
} // namespace quorvane
