#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>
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

/** The figures a preset keeps, as the table writes them: "-2.0 .. +6.0 LU". */
struct Range
{
    double low = -HUGE_VAL, high = HUGE_VAL;
    int line = 0;

    bool isSet() const                  { return line > 0; }
    bool contains (double value) const  { return value >= low && value <= high; }
    juce::String toString (const juce::String& unit) const;
};

/** A figure that must not be exceeded: "-1.0 dBTP". */
struct Limit
{
    double value = HUGE_VAL;
    /** The figure as written, which the description must quote ("-1.0 dBTP"). */
    juce::String text;
    int line = 0;

    bool isSet() const                  { return line > 0; }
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

    /** What the description states, in the form the build measures. "ceiling": the output's
        sample-peak ceiling, which the description names; "true_peak_at_most": a true-peak
        figure the description names (a preset offered for streaming needs one, at -1 dBTP or
        below); "loudness_change": what the description says about its loudness, inside the
        bank's range. */
    Limit ceiling, truePeak;
    Range loudnessChange;

    juce::String getRelativePath() const    { return folder + "/" + name + ".qpre"; }
};

struct Bank
{
    juce::String author;
    /** The categories presets may use. */
    juce::StringArray categories;
    std::vector<Folder> folders;
    std::vector<Preset> presets;

    /** What every preset keeps on the programme material: its loudness change and its DC. */
    Range loudnessChange;
    Limit dc;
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

/** What one preset did to one signal of the programme material: the signal, the preset's
    output (aligned with it) and the figures measured on them. */
struct Measured
{
    const Preset* preset = nullptr;
    juce::String signalName;
    const juce::AudioBuffer<float>* input = nullptr;
    const juce::AudioBuffer<float>* output = nullptr;
    double loudnessChange = 0.0, dc = 0.0, samplePeak = 0.0, truePeak = 0.0;
    /** The measurement's place in the table's order: preset by preset, signal by signal. */
    size_t order = 0;
};

/** Plays the build's programme material (a dense, a sparse, a bass-heavy and a bright mix, each
    at -6 and -1 dBFS peak) through every preset, each on a fresh processor, and checks every
    figure the table states: the bank's loudness change and DC for every preset, and each
    preset's ceiling (which must be the ceiling its settings give the output clipper), true peak
    and loudness change.
    The presets and signals are played in parallel, one task each, on as many threads as the
    machine has cores, each taking the next task as it finishes one. Each broken figure is added
    to errors with the preset's line, in the table's order; `onMeasured` sees every measurement,
    called from those threads at once and in no set order (`Measured::order` gives the
    table's). */
bool checkFigures (const Bank& bank, juce::StringArray& errors,
                   const std::function<void (const Measured&)>& onMeasured = {});

/** The preset file's path under the presets folder. */
juce::File fileFor (const Preset& preset, const juce::File& presetsFolder);
} // namespace FactoryBank
