#include "FactoryBank.h"

#include "PluginProcessor.h"
#include "quorvane/PresetManager.h"

#include <set>

namespace FactoryBank
{
namespace
{
    /** One "key = value" line of the table (continuation lines already joined) or a header. */
    struct Entry
    {
        juce::String header;
        juce::String key;
        juce::String value;
        int line = 0;
    };

    juce::String where (int line)
    {
        return "line " + juce::String (line) + ": ";
    }

    std::vector<Entry> readEntries (const juce::String& text, juce::StringArray& errors)
    {
        std::vector<Entry> entries;
        juce::String header;
        bool canContinue = false;
        const auto lines = juce::StringArray::fromLines (text);

        for (int i = 0; i < lines.size(); ++i)
        {
            const auto& raw = lines[i];
            const auto trimmed = raw.trim();
            const int line = i + 1;

            if (trimmed.isEmpty() || trimmed.startsWithChar ('#'))
            {
                canContinue = false;
                continue;
            }

            if (juce::CharacterFunctions::isWhitespace (raw[0]))
            {
                if (canContinue)
                    entries.back().value << " " << trimmed;
                else
                    errors.add (where (line) + "an indented line continues nothing");
                continue;
            }

            if (trimmed.startsWithChar ('['))
            {
                if (! trimmed.endsWithChar (']'))
                    errors.add (where (line) + "a header needs its closing \"]\"");

                header = trimmed.substring (1).upToLastOccurrenceOf ("]", false, false).trim();
                entries.push_back ({ header, {}, {}, line });
                canContinue = false;
                continue;
            }

            if (! trimmed.containsChar ('=') || header.isEmpty())
            {
                errors.add (where (line) + "expected \"key = value\" under a header");
                canContinue = false;
                continue;
            }

            entries.push_back ({ header, trimmed.upToFirstOccurrenceOf ("=", false, false).trim(),
                                 trimmed.fromFirstOccurrenceOf ("=", false, false).trim(), line });
            canContinue = true;
        }

        return entries;
    }

    void checkPreset (const Bank& bank, const Preset& preset, const std::set<juce::String>& folders, juce::StringArray& errors)
    {
        const auto at = where (preset.line) + "\"" + preset.folder + "/" + preset.name + "\": ";

        if (folders.count (preset.folder) == 0)
            errors.add (at + "its folder has no [" + preset.folder + "] entry with a description");

        if (preset.name.isEmpty() || juce::File::createLegalFileName (preset.name) != preset.name)
            errors.add (at + "the name must be a legal file name");

        if (preset.description.isEmpty())
            errors.add (at + "needs a description");

        juce::StringArray categories;
        categories.addTokens (preset.categories, ",", "");
        categories.trim();
        categories.removeEmptyStrings();

        if (categories.isEmpty())
            errors.add (at + "needs at least one category");

        for (const auto& category : categories)
            if (! bank.categories.contains (category))
                errors.add (at + "category \"" + category + "\" is not one of the bank's: " + bank.categories.joinIntoString (", "));

        std::set<juce::String> ids;
        for (const auto& setting : preset.settings)
            if (! ids.insert (setting.parameterID).second)
                errors.add (where (setting.line) + setting.parameterID + " is set twice");
    }
} // namespace

//==============================================================================
Bank parse (const juce::String& tableText, juce::StringArray& errors)
{
    Bank bank;
    const auto entries = readEntries (tableText, errors);

    for (const auto& entry : entries)
    {
        const bool isHeader = entry.key.isEmpty();

        if (entry.header == "bank")
        {
            if (isHeader)
                continue;

            if (entry.key == "author")
                bank.author = entry.value;
            else if (entry.key == "categories")
            {
                bank.categories.addTokens (entry.value, ",", "");
                bank.categories.trim();
                bank.categories.removeEmptyStrings();
            }
            else
                errors.add (where (entry.line) + "[bank] knows only author and categories");
        }
        else if (! entry.header.containsChar ('/'))
        {
            if (isHeader)
                bank.folders.push_back ({ entry.header, {}, entry.line });
            else if (entry.key == "description")
                bank.folders.back().description = entry.value;
            else
                errors.add (where (entry.line) + "a folder has only a description");
        }
        else
        {
            if (isHeader)
            {
                Preset preset;
                preset.folder = entry.header.upToLastOccurrenceOf ("/", false, false).trim();
                preset.name = entry.header.fromLastOccurrenceOf ("/", false, false).trim();
                preset.line = entry.line;
                bank.presets.push_back (preset);
            }
            else if (entry.key == "categories")
                bank.presets.back().categories = entry.value;
            else if (entry.key == "description")
                bank.presets.back().description = entry.value;
            else
                bank.presets.back().settings.push_back ({ entry.key, entry.value, entry.line });
        }
    }

    if (bank.author.isEmpty())
        errors.add ("[bank] needs an author");
    if (bank.categories.isEmpty())
        errors.add ("[bank] needs the list of categories");

    std::set<juce::String> folders, presetPaths;
    for (const auto& folder : bank.folders)
    {
        if (folder.description.isEmpty())
            errors.add (where (folder.line) + "[" + folder.path + "] needs a description");
        if (! folders.insert (folder.path).second)
            errors.add (where (folder.line) + "[" + folder.path + "] appears twice");
        if (folder.path.containsChar ('/') && folders.count (folder.path.upToLastOccurrenceOf ("/", false, false)) == 0)
            errors.add (where (folder.line) + "[" + folder.path + "] comes before its parent folder");
    }

    for (const auto& preset : bank.presets)
    {
        checkPreset (bank, preset, folders, errors);
        if (! presetPaths.insert (preset.getRelativePath()).second)
            errors.add (where (preset.line) + "\"" + preset.getRelativePath() + "\" appears twice");
    }

    return bank;
}

bool applySettings (TamrickAudioProcessor& processor, const Preset& preset, juce::StringArray& errors)
{
    bool ok = true;

    for (const auto& setting : preset.settings)
    {
        auto* parameter = processor.apvts.getParameter (setting.parameterID);
        if (parameter == nullptr)
        {
            errors.add (where (setting.line) + "there is no parameter \"" + setting.parameterID + "\"");
            ok = false;
            continue;
        }

        parameter->setValueNotifyingHost (parameter->getValueForText (setting.text));

        const auto shown = parameter->getCurrentValueAsText();
        if (shown != setting.text)
        {
            errors.add (where (setting.line) + setting.parameterID + " = " + setting.text + ": the plug-in shows \"" + shown
                        + "\" (write the value exactly as shown, inside the parameter's range)");
            ok = false;
        }
    }

    return ok;
}

juce::File fileFor (const Preset& preset, const juce::File& presetsFolder)
{
    return presetsFolder.getChildFile (preset.getRelativePath());
}

bool write (const Bank& bank, const juce::File& presetsFolder, juce::StringArray& errors)
{
    if (! presetsFolder.deleteRecursively() || ! presetsFolder.createDirectory())
    {
        errors.add ("cannot empty " + presetsFolder.getFullPathName());
        return false;
    }

    for (const auto& folder : bank.folders)
    {
        const auto directory = presetsFolder.getChildFile (folder.path);
        // The whole file is the folder's tooltip, so it carries no line end of its own.
        if (! directory.createDirectory() || ! directory.getChildFile ("_description.txt").replaceWithText (folder.description, false, false))
        {
            errors.add ("cannot write the description of " + directory.getFullPathName());
            return false;
        }
    }

    for (const auto& preset : bank.presets)
    {
        // A new processor holds exactly the state "Initial Patch" loads.
        TamrickAudioProcessor processor;
        if (! applySettings (processor, preset, errors))
            return false;

        const auto xml = processor.presetManager.createPresetXml (preset.name, preset.description, preset.categories, bank.author);
        const auto file = fileFor (preset, presetsFolder);

        if (xml == nullptr
            || ! quorvane::PresetManager::writeFileAtomically (file, quorvane::PresetManager::presetXmlToText (*xml)))
        {
            errors.add ("cannot write " + file.getFullPathName());
            return false;
        }
    }

    return true;
}
} // namespace FactoryBank
