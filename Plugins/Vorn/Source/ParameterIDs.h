#pragma once

#include "quorvane/CommonParameterIDs.h"
#include "quorvane/PresetKeys.h"

#include <juce_core/juce_core.h>

/** The shared vocabulary of parameter, section and choice names. Every literal is part of the
    plug-in's external interface: hosts automate and state chunks store values under these IDs. */
namespace ParameterIDs
{
// Clipper sections, in section order.
inline const juce::String lowBand      { "low_band" };
inline const juce::String midBand      { "mid_band" };
inline const juce::String highBand     { "high_band" };
inline const juce::String midChannel   { "mid_channel" };
inline const juce::String sideChannel  { "high_channel" };
inline const juce::String leftChannel  { "left_channel" };
inline const juce::String rightChannel { "right_channel" };
inline const juce::String single       { "single" };
inline const juce::String post         { "post" };

inline const juce::StringArray sectionIDs { lowBand, midBand, highBand, midChannel, sideChannel,
                                            leftChannel, rightChannel, single, post };

// Global parameters; "enable" comes with the framework.
inline const juce::String inGain        { "in_gain" };
inline const juce::String oversampling  { "oversampling" };
inline const juce::String layout        { "layout" };
inline const juce::String soloBand      { "solo_band" };
inline const juce::String crossoverLow  { "crossover_low" };
inline const juce::String crossoverHigh { "crossover_high" };

/** Type of the child of the state tree that holds the transfer graphs' view modes. */
inline const juce::String graphModes    { quorvane::presetkeys::graphModesType.toString() };

// Per-section prefixes.
inline const juce::String thresholdPrefix { "threshold_" };
inline const juce::String shapePrefix     { "shape_" };
inline const juce::String modePrefix      { "mode_" };
inline const juce::String gainPrefix      { "gain_" };
inline const juce::String enablePrefix    { "enable_" };
inline const juce::String mutePrefix      { "mute_" };
inline const juce::String linkPrefix      { "link_" };

inline const juce::StringArray layoutChoices { "Single Band", "Multi Band", "Mid / Side", "Left / Right" };
inline const juce::StringArray soloChoices   { "Low", "Mid", "High", "None" };

enum Layout { singleBand = 0, multiBand = 1, midSide = 2, leftRight = 3 };
enum Solo   { soloLow = 0, soloMid = 1, soloHigh = 2, soloNone = 3 };
} // namespace ParameterIDs

/** Builds a per-section parameter ID: the prefix followed directly by the section ID. */
juce::String makeSectionParameterID (const juce::String& prefix, const juce::String& sectionID);

juce::String makeThresholdID (const juce::String& sectionID);
juce::String makeShapeID (const juce::String& sectionID);
juce::String makeModeID (const juce::String& sectionID);
juce::String makeGainID (const juce::String& sectionID);
juce::String makeEnableID (const juce::String& sectionID);
juce::String makeMuteID (const juce::String& sectionID);
juce::String makeLinkID (const juce::String& sectionID);

/** "Off", "2x", "4x", "8x", "16x": index i means a factor of 2^i. */
juce::StringArray getOversamplingChoices();

/** The shape parameters' text: the value times 100, rounded half to even, followed by "%". */
juce::String formatPercent (float value);

/** Inverse of formatPercent for text typed into a host: "50%" and "50" both give 0.5. */
float parsePercent (const juce::String& text);
