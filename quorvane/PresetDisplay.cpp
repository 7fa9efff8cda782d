/*
 * Shows one preset's details: setPreset keeps the preset and repaints, and paint draws its name,
 * author, categories and description at fixed baselines in the component's colours.
 */
#include "quorvane/PresetDisplay.h"

#include "vesk/gui/VeskColourIds.h"

namespace quorvane
{
PresetDisplay::PresetDisplay() = default;
PresetDisplay::~PresetDisplay() = default;

void PresetDisplay::setPreset (const Preset& preset)
{
    shownPreset = preset;
    repaint();
}

void PresetDisplay::paint (juce::Graphics& g)
{
    // Returning before fillAll leaves the area unpainted while the preset has no name.
    if (shownPreset.name.isEmpty())
        return;

    using namespace vesk::ColourIds;
    const auto line = [&g, this] (const juce::String& text, int baseline, int colourId)
    {
        g.setColour (findColour (colourId));
        g.drawSingleLineText (text, 0, baseline);
    };

    g.fillAll (findColour (background));

    line (shownPreset.name, 20, themePrimary);
    line ("by " + shownPreset.author, 35, highlightedText);
    line ("Categories", 65, text);
    line (shownPreset.categories.joinIntoString (", "), 80, highlightedText);
    line ("Description", 110, text);

    g.setColour (findColour (highlightedText));
    // The description wraps within the width less 20 pixels, starting 15 below the "Description"
    // heading.
    g.drawMultiLineText (Preset::shownDescription (shownPreset.description), 0, 125, getWidth() - 20, juce::Justification::left, 0.0f);
}
} // namespace quorvane
