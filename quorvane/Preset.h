#pragma once

#include <juce_core/juce_core.h>

namespace quorvane
{
/** One entry of the preset index. An entry without a path is the built-in default state. */
struct Preset
{
    juce::String name;
    int presetIndex = -1;
    bool isFactory = false;
    juce::String author;
    juce::StringArray categories;
    juce::String path;
    juce::String description;
};
} // namespace quorvane
