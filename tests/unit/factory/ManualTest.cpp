// The built user manual, read back with poppler's tools as a PDF viewer would read it.
#include <gtest/gtest.h>

#include "factory/FactoryBank.h"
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

/** The text of the manual with each run of white space made one blank, so lines broken by the
    typesetter still match, and table rows read across. */
juce::String manualText()
{
    const auto result = poppler ("pdftotext", { "-layout", "-enc", "UTF-8" });
    EXPECT_EQ (result.exitCode, 0) << result.output;
    // Typographic minus, apostrophe and ligatures back to plain letters.
    auto plain = result.output;
    for (const auto& [from, to] : { std::pair { "\xe2\x88\x92", "-" }, { "\xe2\x80\x99", "'" }, { "\xef\xac\x81", "fi" }, { "\xef\xac\x82", "fl" } })
        plain = plain.replace (juce::String (juce::CharPointer_UTF8 (from)), to);

    juce::String text;
    for (const auto& word : juce::StringArray::fromTokens (plain, " \t\r\n\f", ""))
        if (word.isNotEmpty())
            text << word << " ";
    return text;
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
        "Settings and themes", "The log file", "Troubleshooting", "About the Linux build",
    };
    for (auto* section : sections)
        EXPECT_TRUE (text.contains (section)) << section;

    // Controls with their ranges, the files the plug-in uses, and what this build leaves out.
    const char* facts[] = {
        "-18 to 0 dB (default 0 dB)", "-18 to +18 dB (default 0 dB)", "from 60 to 1000 Hz (default 160 Hz)",
        "from 2000 to 10000 Hz (default 3500 Hz)", "/opt/Quorvane/Vorn/Presets", "~/.config/Quorvane/Vorn/Presets",
        "~/.config/Quorvane/Vorn/log.log", "~/.config/Quorvane/Vorn/settings.settings", "AAX",
        "No factory presets found!", "Sorry, we can't find the manual.",
    };
    for (auto* fact : facts)
        EXPECT_TRUE (text.contains (fact)) << fact;
}

TEST (Manual, ListsTheFactoryBankAndTheMeasuredLatencies)
{
    const auto text = manualText();

    juce::StringArray errors;
    const auto bank = FactoryBank::parse (juce::File (VORN_FACTORY_TABLE).loadFileAsString(), errors);
    ASSERT_TRUE (errors.isEmpty());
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
