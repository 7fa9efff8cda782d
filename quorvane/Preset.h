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

    /** The longest description the save dialog takes. JUCE's text layout costs more than the
        length of a text, most for a long run without blanks (CJK, emoji), so a description is
        kept to what a field lays out and a view draws at once. Well within what a preset file or
        a host state reads back. */
    static constexpr int maxDescriptionLength = 500;

    /** A description, or a folder's, as it is shown: one stored longer by other means is shown
        cut to the dialog's length; the file keeps it whole until the preset is saved again. */
    static juce::String shownDescription (const juce::String& text)
    {
        return text.length() > maxDescriptionLength ? text.substring (0, maxDescriptionLength) : text;
    }
};
} // namespace quorvane
