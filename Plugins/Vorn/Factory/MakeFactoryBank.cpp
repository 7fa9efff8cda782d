// Builds the factory folder from FactoryBank.txt, and the manual's list of the factory presets.
//
//   vorn_factory_bank TABLE PRESETS_FOLDER MANUAL_LIST [--figures | --unmeasured]
//
// Every preset is first played with the build's programme material and measured against the
// figures the table states. Any problem in the table, and any figure a preset does not keep, is
// printed with its line number and fails the build. --figures also prints every measurement.
// --unmeasured writes the same files without playing the presets: the sanitizer builds, where the
// bank's figures test plays them all under the sanitizer.
#include "FactoryBank.h"
#include "PresetFigures.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <mutex>

namespace
{
/** One line of plain text made safe for groff: backslashes kept, a leading "." or "'" kept as text,
    and a minus before a number set as a minus sign rather than a hyphen. */
juce::String escape (const juce::String& text)
{
    juce::String out;
    const auto plain = text.replace ("\\", "\\e").replace ("\n", " ");

    for (int i = 0; i < plain.length(); ++i)
    {
        const auto c = plain[i];
        const bool startsNumber = juce::CharacterFunctions::isDigit (plain[i + 1])
                                  && (i == 0 || ! juce::CharacterFunctions::isLetterOrDigit (plain[i - 1]));
        out << (c == '-' && startsNumber ? juce::String ("\\-") : juce::String::charToString (c));
    }

    return "\\&" + out;
}

/** The factory presets for the manual, folder by folder, in the order of the preset menu (names
    compared by code point, as the preset index sorts them). */
juce::String manualList (const FactoryBank::Bank& bank)
{
    auto folders = bank.folders;
    std::sort (folders.begin(), folders.end(), [] (const auto& a, const auto& b) { return a.path.compare (b.path) < 0; });
    auto presets = bank.presets;
    std::sort (presets.begin(), presets.end(), [] (const auto& a, const auto& b) { return a.name.compare (b.name) < 0; });

    juce::String text;
    text << ".\\\" Written by vorn_factory_bank from FactoryBank.txt; do not edit.\n";

    for (const auto& folder : folders)
    {
        text << ".SH 3\n" << escape (folder.path.replace ("/", " / ")) << "\n"
             << ".LP\n" << escape (folder.description) << "\n";

        for (const auto& preset : presets)
        {
            if (preset.folder != folder.path)
                continue;

            text << ".IP \\(bu 2\n"
                 << "\\fB" << escape (preset.name) << "\\fP"
                 << " (" << escape (preset.categories) << "). "
                 << escape (preset.description) << "\n";
        }
    }

    return text;
}

int fail (const juce::StringArray& errors)
{
    for (const auto& e : errors)
        std::cerr << "vorn_factory_bank: " << e << "\n";
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::String option (argc == 5 ? argv[4] : "");
    const bool printFigures = option == "--figures";
    const bool measure = option != "--unmeasured";
    if ((argc != 4 && argc != 5) || (argc == 5 && ! printFigures && measure))
    {
        std::cerr << "usage: vorn_factory_bank TABLE PRESETS_FOLDER MANUAL_LIST [--figures | --unmeasured]\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File table (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File presetsFolder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const juce::File listFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));

    if (! table.existsAsFile())
        return fail ({ "cannot read " + table.getFullPathName() });

    juce::StringArray errors;
    const auto bank = FactoryBank::parse (table.loadFileAsString(), errors);
    if (! errors.isEmpty())
        return fail (errors);

    if (printFigures)
        for (const auto& signal : PresetFigures::makeProgramme())
            std::cout << signal.name.paddedRight (' ', 28) << juce::String (PresetFigures::integratedLoudness (signal.signal), 1) << " LUFS, "
                      << juce::String (PresetFigures::truePeakDecibels (signal.signal), 2) << " dBTP, DC "
                      << juce::String (PresetFigures::dcDecibels (signal.signal), 1) << " dBFS\n";

    // The measurements come from several threads at once; they are printed in the table's order.
    std::mutex linesLock;
    std::map<size_t, juce::String> lines;
    const auto keep = [&] (const FactoryBank::Measured& m)
    {
        const auto line = (m.preset->folder + "/" + m.preset->name).paddedRight (' ', 42) + m.signalName.paddedRight (' ', 28)
                          + "LU " + juce::String (m.loudnessChange, 2).paddedLeft (' ', 7)
                          + "  DC " + juce::String (m.dc, 1).paddedLeft (' ', 7)
                          + "  peak " + juce::String (m.samplePeak, 2).paddedLeft (' ', 6)
                          + "  TP " + juce::String (m.truePeak, 2).paddedLeft (' ', 6) + "\n";
        const std::lock_guard<std::mutex> lock (linesLock);
        lines[m.order] = line;
    };
    const auto kept = ! measure
                      || FactoryBank::checkFigures (bank, errors, printFigures ? std::function<void (const FactoryBank::Measured&)> (keep) : nullptr);
    for (const auto& [order, line] : lines)
        std::cout << line;
    if (! kept)
        return fail (errors);

    if (! FactoryBank::write (bank, presetsFolder, errors))
        return fail (errors);

    listFile.getParentDirectory().createDirectory();
    if (! listFile.replaceWithText (manualList (bank), false, false, "\n"))
        return fail ({ "cannot write " + listFile.getFullPathName() });

    std::cout << "vorn_factory_bank: " << bank.presets.size() << " presets in " << bank.folders.size()
              << " folders under " << presetsFolder.getFullPathName() << "\n";
    return 0;
}
