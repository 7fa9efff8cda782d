#pragma once

#include <juce_core/juce_core.h>

namespace quorvane::presetkeys
{
// Node types and properties of the preset index tree, the attributes a preset file adds to the
// state it stores, and the state's own root properties and view child. Shared by the preset
// manager's index and its file loading and saving, the host state and the state reader.
inline const juce::Identifier presetsType ("presets");
inline const juce::Identifier presetType ("preset");
inline const juce::Identifier folderNameProperty ("folder_name");
inline const juce::Identifier descriptionProperty ("description");
inline const juce::Identifier nameProperty ("name");
inline const juce::Identifier pathProperty ("path");
inline const juce::Identifier factoryProperty ("factory");
inline const juce::Identifier authorProperty ("author");
inline const juce::Identifier categoriesProperty ("categories");
inline const juce::Identifier presetIndexProperty ("preset_index");

inline const juce::Identifier versionProperty ("version");
inline const juce::Identifier presetPathProperty ("preset_path");
inline const juce::Identifier graphModesType ("graph_modes");

inline const juce::String presetExtension (".qpre");
} // namespace quorvane::presetkeys
