#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "quorvane/PresetKeys.h"

namespace quorvane
{
/** One entry of the preset index. An entry without a path is the built-in default state. */
struct Preset
{
    juce::String name;
    int presetIndex = 0;
    bool isFactory = false;
    juce::String author;
    juce::StringArray categories;
    juce::String path;
    juce::String description;

    /** Fills this record from a "preset" node of the index tree. The categories are the
        comma-separated "categories" text, each piece trimmed, sorted ignoring case. */
    void fromValueTree (juce::ValueTree node)
    {
        name        = node.getProperty (presetkeys::nameProperty).toString();
        presetIndex = (int) node.getProperty (presetkeys::presetIndexProperty, 0);
        path        = node.getProperty (presetkeys::pathProperty).toString();
        isFactory   = (bool) node.getProperty (presetkeys::factoryProperty, false);
        author      = node.getProperty (presetkeys::authorProperty).toString();
        description = node.getProperty (presetkeys::descriptionProperty).toString();

        categories.clear();
        categories.addTokens (node.getProperty (presetkeys::categoriesProperty).toString(), ",", "");
        categories.trim();
        categories.sort (true);
    }

    /** True for the built-in "Initial Patch", which is the captured default state, not a file. */
    bool isBuiltIn() const noexcept     { return path.isEmpty(); }
};
} // namespace quorvane
