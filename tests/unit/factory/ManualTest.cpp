// The built user manual, read back with poppler's tools as a PDF viewer would read it.
#include <gtest/gtest.h>

#include "factory/CeilingPeaks.h"
#include "factory/FactoryBank.h"
#include "support/FactoryTable.h"
#include "support/FactoryContent.h"
#include "support/PresetFixture.h"
#include "support/ProcessorSupport.h"

#include "PluginProcessor.h"

using namespace vorn_test;

namespace
{
CommandResult poppler (const juce::String& tool, const juce::StringArray& arguments)
{
    juce::StringArray command { tool };
    command.addArray (arguments);
    command.add (builtManual().getFullPathName());
    if (tool == "pdftotext")
        command.add ("-");
    return runCommand (command);
}

/** The text of the manual as laid out on its pages, with typographic minus, apostrophe and
    ligatures back to plain letters; read from the PDF once. */
const juce::String& layoutText()
{
    static const auto plain = []
    {
        const auto result = poppler ("pdftotext", { "-layout", "-enc", "UTF-8" });
        EXPECT_EQ (result.exitCode, 0) << result.output;
        auto text = result.output;
        for (const auto& [from, to] : { std::pair { "\xe2\x88\x92", "-" }, { "\xe2\x80\x99", "'" }, { "\xef\xac\x81", "fi" }, { "\xef\xac\x82", "fl" } })
            text = text.replace (juce::String (juce::CharPointer_UTF8 (from)), to);
        return text;
    }();
    return plain;
}

/** Each run of white space made one blank, so lines broken by the typesetter still match, and
    table rows read across. */
juce::String collapsed (const juce::String& plain)
{
    juce::String text;
    for (const auto& word : juce::StringArray::fromTokens (plain, " \t\r\n\f", ""))
        if (word.isNotEmpty())
            text << word << " ";
    return text;
}

/** The text of the manual, read across lines and pages. */
juce::String manualText()
{
    return collapsed (layoutText());
}

/** The text of the manual with the words that the typesetter hyphenated at a line's end joined
    again ("re-" and "member" read "remember"); a compound broken at its own hyphen is joined too. */
juce::String dehyphenatedText()
{
    const auto& plain = layoutText();
    juce::String joined;
    for (int i = 0; i < plain.length(); ++i)
    {
        if (plain[i] == '-' && i > 0 && juce::CharacterFunctions::isLetter (plain[i - 1]) && plain[i + 1] == '\n')
        {
            int next = i + 1;
            while (next < plain.length() && juce::CharacterFunctions::isWhitespace (plain[next]))
                ++next;
            if (juce::CharacterFunctions::isLowerCase (plain[next]))
            {
                i = next - 1;
                continue;
            }
        }
        joined << juce::String::charToString (plain[i]);
    }
    return collapsed (joined);
}

/** Whether the manual says a statement, however the typesetter broke and hyphenated its lines. */
bool says (const juce::String& statement)
{
    static const auto text = manualText();
    static const auto dehyphenated = dehyphenatedText();
    return text.contains (statement) || dehyphenated.contains (statement);
}

} // namespace

TEST (Manual, IsAPdfWithItsTitleAndPages)
{
    ASSERT_TRUE (builtManual().existsAsFile()) << builtManual().getFullPathName();

    const auto info = poppler ("pdfinfo", {});
    ASSERT_EQ (info.exitCode, 0) << info.output;
    EXPECT_TRUE (info.output.contains ("Title:           Vorn Manual 1.0.1")) << info.output;
    EXPECT_TRUE (info.output.contains ("Author:          Quorvane")) << info.output;
    const auto pages = info.output.fromFirstOccurrenceOf ("Pages:", false, false).trim().getIntValue();
    EXPECT_GE (pages, 10);
    EXPECT_TRUE (info.output.contains ("Page size:       595 x 842 pts (A4)")) << info.output;
}

TEST (Manual, HasEverySectionAProducerNeeds)
{
    const auto text = manualText();
    const char* sections[] = {
        "What Vorn is for", "Signal flow", "The editor", "Top bar", "Waveform", "Clipper sections",
        "The five curves", "Input panel", "Output panel", "Layouts", "Single Band", "Multi Band",
        "Mid / Side", "Left / Right", "Oversampling and latency", "Presets", "Saving a preset",
        "The preset browser", "The factory presets", "Your project, automation and programs",
        "Settings and themes", "The log file", "The standalone application", "The loops",
        "The options menu", "What the next start remembers", "Troubleshooting", "About the Linux build",
        "Sample peaks and true peaks",
    };
    for (auto* section : sections)
        EXPECT_TRUE (text.contains (section)) << section;

    // Controls with their ranges, the files the plug-in uses, and what this build leaves out.
    const char* facts[] = {
        "-18 to 0 dB (default 0 dB)", "-18 to +18 dB (default 0 dB)", "from 60 to 1000 Hz (default 160 Hz)",
        "from 2000 to 10000 Hz (default 3500 Hz)", "/opt/Quorvane/Vorn/Presets", "~/.config/Quorvane/Vorn/Presets",
        "~/.config/Quorvane/Vorn/log.log", "~/.config/Quorvane/Vorn/settings.settings", "AAX",
        "No factory presets found!", "Sorry, we can't find the manual.", "Sorry, we couldn't open the manual.",
        "Sorry, we couldn't open the folder.",
    };
    for (auto* fact : facts)
        EXPECT_TRUE (text.contains (fact)) << fact;
}

TEST (Manual, ListsTheFactoryBankAndTheMeasuredLatencies)
{
    const auto text = manualText();

    const auto bank = vorn_test::readFactoryTable();
    for (const auto& preset : bank.presets)
        EXPECT_TRUE (text.contains (preset.name + " (" + preset.categories + ")")) << preset.name;

    // The table quotes what the processor reports to the host.
    const auto choices = getOversamplingChoices();
    for (int index = 1; index < choices.size(); ++index)
    {
        const auto samples = processor_test::inProcessLatency (index);
        const auto row = choices[index] + " ";
        const auto at44 = juce::String (samples) + " (" + juce::String (samples * 1000.0 / 44100.0, 2) + " ms)";
        const auto at48 = juce::String (samples) + " (" + juce::String (samples * 1000.0 / 48000.0, 2) + " ms)";
        EXPECT_TRUE (text.contains (row + at44 + " " + at48)) << row << at44 << " " << at48;
    }
}

TEST (Manual, HoldsThePicturesOfTheEditor)
{
    const auto list = poppler ("pdfimages", { "-list" });
    ASSERT_EQ (list.exitCode, 0) << list.output;

    // page num type width height ...: the whole editor (drawn at twice its 1068 x 800) once per
    // layout and once with the preset browser open, plus the close-ups and the dialogs.
    int images = 0, wholeEditors = 0;
    for (const auto& line : juce::StringArray::fromLines (list.output))
    {
        const auto fields = juce::StringArray::fromTokens (line, " ", "");
        juce::StringArray words;
        for (const auto& f : fields)
            if (f.isNotEmpty())
                words.add (f);
        if (words.size() < 5 || words[2] != "image")
            continue;
        ++images;
        if (words[3] == "2136" && words[4] == "1600")
            ++wholeEditors;
    }

    EXPECT_EQ (wholeEditors, 5);
    EXPECT_GE (images, 10);

    const auto text = manualText();
    for (auto* caption : { "The editor in the Single Band layout", "The top bar", "A clipper section",
                           "The input panel (left) and the output panel (right)", "Multi Band, with the factory preset",
                           "The band splitter", "Mid / Side, with the factory preset", "Left / Right, with the factory preset",
                           "The preset browser, with the factory folders", "The save dialog", "The settings dialog" })
        EXPECT_TRUE (text.contains (caption)) << caption;
}

TEST (Manual, DescribesTheStandaloneApplication)
{
    // Where it is, the strip from left to right, the options menu as the application names its
    // items, the input that does nothing, and what a start brings back and what not.
    const char* statements[] = {
        "standalone application (~/.local/bin/Vorn)", "start it from a terminal on your desktop with ~/.local/bin/Vorn",
        "Options Opens the options menu", "4/4, 93 BPM The time signature and the tempo",
        "Position Bar, beat and thousandths of the beat", "Play Starts the play head again from bar 1",
        "Stop Stops the play head where it is", "Stop does not silence it", "Centre Moves the window",
        "Size Makes the window 1098 pixels wide", "Audio File Lists the loops",
        "installed with the factory presets in /opt/Quorvane/Vorn/Audio", "one bar at 93 beats per minute",
        "Audio/MIDI Settings...", "Save current state...", "Load a saved state...", "Reset to default state",
        "The input device and Mute audio input have no effect: the loop replaces the input",
        "~/.config/Vorn/Vorn.settings", "the window's position", "It does not remember the loop: every start plays Drum Loop",
        "Vorn: no display to show the window on; quitting",
    };
    for (auto* statement : statements)
        EXPECT_TRUE (says (statement)) << statement;

    // Every loop the build makes, by the name the Audio File menu gives it.
    const auto loops = builtFactoryContent().getChildFile ("Audio").findChildFiles (juce::File::findFiles, false, "*.wav");
    EXPECT_GE (loops.size(), 4);
    for (const auto& loop : loops)
        EXPECT_TRUE (says (loop.getFileNameWithoutExtension() + " ")) << loop.getFileName();
}

TEST (Manual, SaysWhatTheReadoutsAndTheDescriptionShow)
{
    // The difference readouts show a figure where the readouts beside them show "-"; the save
    // dialog keeps a description to its bound.
    for (auto* statement : { "It always shows a figure, never \"-\": 0.0 LUFS while neither side has one yet",
                             "It always shows a figure, never \"-\": 0.0 dB while neither peak readout has one yet",
                             "Free text on one line, up to 500 characters" })
        EXPECT_TRUE (says (statement)) << statement;
}

TEST (Manual, SaysNothingTheProductContradicts)
{
    // The build includes the standalone application; the bypass delays the input by the reported
    // latency; no ceiling is promised to be more than a sample-peak ceiling.
    const char* contradicted[] = {
        "(VST3 and VST2)", "Vorn runs inside a host", "does not delay the audio", "shifted early",
        "use your host's bypass instead", "use the host's bypass", "Bypass sounds out of time",
        "The manual button does nothing", "with a safe output ceiling",
    };
    for (auto* statement : contradicted)
        EXPECT_FALSE (says (statement)) << statement;

    for (auto* statement : { "delayed by the same latency that Vorn reports", "from the first sample on",
                             "a crossfade of 5 ms, with no jump" })
        EXPECT_TRUE (says (statement)) << statement;
}

TEST (Manual, QuotesTheMeasuredPeaksOfACeiling)
{
    for (auto* statement : { "It is a sample-peak ceiling", "true peak", "oversamples four times, as ITU-R BS.1770",
                             "keep the true peak at or below -1 dBTP", "These are sample peaks, not true peaks" })
        EXPECT_TRUE (says (statement)) << statement;

    // The table quotes the processor's output, and says what the text around it says: the ceiling
    // holds every sample, the waveform between them rises above it, and oversampling lowers that
    // overshoot without removing it.
    const auto choices = getOversamplingChoices();
    const auto off = CeilingPeaks::measure (0);
    for (int index = 0; index < choices.size(); ++index)
    {
        const auto peaks = index == 0 ? off : CeilingPeaks::measure (index);
        const auto row = choices[index] + " " + CeilingPeaks::format (peaks.samplePeak) + " dBFS "
                         + CeilingPeaks::format (peaks.truePeak) + " dBTP";
        EXPECT_TRUE (says (row)) << row;
        EXPECT_NEAR (peaks.samplePeak, CeilingPeaks::ceilingDecibels, 0.01) << choices[index];
        EXPECT_GT (peaks.truePeak, CeilingPeaks::ceilingDecibels + 0.5) << choices[index];
        if (index > 0)
            EXPECT_LT (peaks.truePeak, off.truePeak) << choices[index];
    }
}

TEST (Manual, KeepsEveryPathWholeOnOneLine)
{
    // Read line by line as typeset: a path broken across two lines is not found whole.
    const auto lines = juce::StringArray::fromLines (layoutText());
    const char* paths[] = {
        "(~/.vst3/Vorn.vst3)", "(~/.vst/Vorn.so)", "(~/.local/bin/Vorn).", "/opt/Quorvane/Vorn/Audio;",
        "~/.config/Vorn/Vorn.settings", "~/.config/Quorvane/Vorn/log.log,", "~/.config/Quorvane/Vorn/settings.settings",
        "/opt/Quorvane/Vorn/Presets,",
    };
    for (auto* path : paths)
    {
        bool whole = false;
        for (const auto& line : lines)
            whole = whole || line.contains (path);
        EXPECT_TRUE (whole) << path;
    }
}

TEST (Manual, FillsItsFirstPage)
{
    // The words of page 1 with their boxes: the lowest one above the page number must reach well
    // into the lower third, so a figure too tall for the page leaves no gap behind it.
    const auto result = poppler ("pdftotext", { "-bbox", "-f", "1", "-l", "1" });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    constexpr double pageHeight = 842.0;
    double lowest = 0.0;
    int words = 0;
    for (const auto& line : juce::StringArray::fromLines (result.output))
    {
        if (! line.trim().startsWith ("<word "))
            continue;
        const auto attribute = [&line] (const char* name)
        {
            return line.fromFirstOccurrenceOf (juce::String (name) + "=\"", false, false).upToFirstOccurrenceOf ("\"", false, false).getDoubleValue();
        };
        const auto word = line.fromFirstOccurrenceOf (">", false, false).upToFirstOccurrenceOf ("<", false, false);
        if (word == "1" && attribute ("yMin") > 0.9 * pageHeight)
            continue; // the page number
        ++words;
        lowest = juce::jmax (lowest, attribute ("yMax"));
    }

    EXPECT_GT (words, 100);
    EXPECT_GT (lowest, 0.8 * pageHeight);
}
