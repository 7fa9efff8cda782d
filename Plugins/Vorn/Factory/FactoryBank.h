#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class TamrickAudioProcessor;

/** The factory bank as the table in FactoryBank.txt describes it, and the writer that turns it into
    the factory folder through the preset manager's own save code. */
namespace FactoryBank
{
/** One parameter of a preset: its ID and its value as the plug-in shows it ("-4.0dB", "Hard"). */
struct Setting
{
    juce::String parameterID;
    juce::String text;
    int line = 0;
};

struct Folder
{
    /** The folder's path inside the bank, "/" between levels ("Drums"). */
    juce::String path;
    juce::String description;
    int line = 0;
};

struct Preset
{
    juce::String folder;
    juce::String name;
    /** Comma-separated, as the save dialog takes them. */
    juce::String categories;
    juce::String description;
    std::vector<Setting> settings;
    int line = 0;

    juce::String getRelativePath() const    { return folder + "/" + name + ".qpre"; }
};

struct Bank
{
    juce::String author;
    /** The categories presets may use. */
    juce::StringArray categories;
    std::vector<Folder> folders;
    std::vector<Preset> presets;
};

/** Reads the table. Every problem found is added to errors with its line number; the bank is
    only usable when errors stays empty. */
Bank parse (const juce::String& tableText, juce::StringArray& errors);

/** Sets a preset's parameters on a processor. A setting fails when its parameter does not exist
    or when the parameter does not show exactly the written text afterwards (a typo, a value out
    of range or with more decimals than the parameter shows). */
bool applySettings (TamrickAudioProcessor& processor, const Preset& preset, juce::StringArray& errors);

/** Writes every preset of the bank under the presets folder, each from a fresh processor (so it
    starts from "Initial Patch") through the preset manager's save code, and each folder's
    "_description.txt". The folder is emptied first, so a preset removed from the table leaves
    no file behind. */
bool write (const Bank& bank, const juce::File& presetsFolder, juce::StringArray& errors);

/** The preset file's path under the presets folder. */
juce::File fileFor (const Preset& preset, const juce::File& presetsFolder);
} // namespace FactoryBank
