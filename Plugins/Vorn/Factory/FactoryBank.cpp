/*
 * Reads the factory preset table, checks it, measures every preset on the test programme and
 * writes the preset files. The table is text made of [bank], [folder] and [folder/preset] headers
 * followed by "key = value" lines. parse turns the text into a Bank through readEntries and
 * gathers every problem it finds rather than stopping at the first. applySettings puts a preset's
 * settings on a processor by their display text and checks that they read back the same.
 * checkFigures plays presets on many threads, and write rebuilds the presets folder. Each error is
 * added to the caller's StringArray, mostly prefixed with its table line.
 */
#include "FactoryBank.h"

#include "PresetFigures.h"
#include "PluginProcessor.h"
#include "quorvane/AtomicFile.h"
#include "quorvane/PresetManager.h"
#include "quorvane/PresetName.h"

#include <atomic>
#include <set>
#include <thread>

namespace FactoryBank
{
namespace
{
    /** One "key = value" line of the table (continuation lines already joined) or a header. */
    struct Entry
    {
        // The header the entry falls under. On a header's own entry the key stays empty, and parse
        // uses that to tell headers from key lines.
        juce::String header;
        juce::String key;
        juce::String value;
        // The entry's line in the table, counted from one; it prefixes the error messages.
        int line = 0;
    };

    juce::String where (int line)
    {
        return "line " + juce::String (line) + ": ";
    }

    // Gives the prefix naming a preset, quoted as folder/name and followed by a colon.
    juce::String name (const Preset& preset)
    {
        return "\"" + preset.folder + "/" + preset.name + "\": ";
    }

    /** A plain decimal number: an optional sign, digits, an optional fraction. */
    bool parseNumber (const juce::String& text, double& value)
    {
        // One leading sign is stripped before the digit checks, so "+6.0" and "-1.0" pass but
        // "--1", "1e3" and " 1" do not.
        const auto digits = text.startsWithChar ('-') || text.startsWithChar ('+') ? text.substring (1) : text;
        const auto whole = digits.upToFirstOccurrenceOf (".", false, false);
        const auto fraction = digits.fromFirstOccurrenceOf (".", false, false);
        // At least one digit is required before the dot, and at least one after it if there is a
        // dot, so "1." and ".5" both fail.
        const bool ok = whole.isNotEmpty() && whole.containsOnly ("0123456789")
                        && (! digits.containsChar ('.') || (fraction.isNotEmpty() && fraction.containsOnly ("0123456789")));
        // value is assigned even when ok is false; callers report the error in that case.
        // getDoubleValue reads the original text, sign included.
        value = text.getDoubleValue();
        return ok;
    }

    /** "-1.0 dBTP": a number and the unit the key takes. */
    bool parseLimit (const Entry& entry, const juce::String& unit, Limit& limit, juce::StringArray& errors)
    {
        // Everything before the last " unit" is taken as the number. The endsWith test requires
        // the unit to close the value, so "-1.0 dBTP x" fails.
        const auto number = entry.value.upToLastOccurrenceOf (" " + unit, false, false);
        if (! entry.value.endsWith (" " + unit) || ! parseNumber (number, limit.value))
        {
            errors.add (where (entry.line) + entry.key + " takes a number and " + unit + " (\"-1.0 " + unit + "\"), not \"" + entry.value + "\"");
            return false;
        }
        // The value is kept exactly as written, because checkPreset looks for this text inside the
        // description.
        limit.text = entry.value;
        limit.line = entry.line;
        return true;
    }

    /** "-2.0 .. +6.0 LU": the lowest and the highest value and the key's unit. */
    bool parseRange (const Entry& entry, const juce::String& unit, Range& range, juce::StringArray& errors)
    {
        const auto numbers = entry.value.upToLastOccurrenceOf (" " + unit, false, false);
        // The split is at the first " .. ". E.g. "-2.0 .. +6.0 LU" gives low -2.0 and high 6.0; a
        // low above the high is rejected below.
        const auto low = numbers.upToFirstOccurrenceOf (" .. ", false, false);
        const auto high = numbers.fromFirstOccurrenceOf (" .. ", false, false);
        if (! entry.value.endsWith (" " + unit) || ! numbers.contains (" .. ")
            || ! parseNumber (low, range.low) || ! parseNumber (high, range.high) || range.low > range.high)
        {
            errors.add (where (entry.line) + entry.key + " takes the lowest and the highest value and " + unit
                        + " (\"-2.0 .. +6.0 " + unit + "\"), not \"" + entry.value + "\"");
            return false;
        }
        range.line = entry.line;
        return true;
    }

    /** The output clipper's ceiling in dBFS: the post section's threshold plus its makeup, at most
        0 dBFS, and 0 dBFS while the post section is off or linked. */
    double outputCeiling (TamrickAudioProcessor& processor)
    {
        // The raw values are read by fixed ids, in the parameters' own units, not through their
        // display text.
        auto value = [&processor] (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); };
        const auto sum = value ("threshold_post") + value ("gain_post");
        // E.g. a threshold of -1.5 and a makeup of +0.5 give -1.0 dBFS while post is on and
        // unlinked. A sum above zero, such as +0.5, gives 0.0 instead.
        const bool applies = juce::roundToInt (value ("enable_post")) != 0 && juce::roundToInt (value ("link_post")) == 0 && sum <= 0.0f;
        return applies ? (double) sum : 0.0;
    }

    juce::String signedDecibels (double value, int decimals = 1)
    {
        // Zero and positive values get a "+", and negatives carry their own "-": 0.0 prints as
        // "+0.0" and -2 as "-2.0".
        return (value >= 0.0 ? "+" : "") + juce::String (value, decimals);
    }

    /** Adds an error for each figure of the preset on the signal that breaks what the table states. */
    void checkMeasured (const Bank& bank, const Preset& preset, const juce::String& signalName,
                        const PresetFigures::Figures& figures, juce::StringArray& errors)
    {
        const auto at = where (preset.line) + name (preset) + "on the " + signalName + " ";
        // The bank's range is applied to every figure. A preset's own range is applied only when
        // the table gives one.
        if (! bank.loudnessChange.contains (figures.loudnessChange))
            errors.add (at + "the loudness changes by " + signedDecibels (figures.loudnessChange) + " LU, outside the bank's "
                        + bank.loudnessChange.toString ("LU"));
        if (preset.loudnessChange.isSet() && ! preset.loudnessChange.contains (figures.loudnessChange))
            errors.add (at + "the loudness changes by " + signedDecibels (figures.loudnessChange) + " LU, outside its "
                        + preset.loudnessChange.toString ("LU"));
        // DC is compared in dBFS, so a larger figure means more DC.
        if (figures.dc > bank.dc.value)
            errors.add (at + "it leaves DC at " + juce::String (figures.dc, 1) + " dBFS, above the bank's " + bank.dc.text);
        // A hard clip at the ceiling gives exactly the ceiling's float; the margin is its rounding.
        if (preset.ceiling.isSet() && figures.samplePeak > preset.ceiling.value + 0.001)
            errors.add (at + "the sample peak reaches " + juce::String (figures.samplePeak, 2) + " dBFS, above its ceiling "
                        + preset.ceiling.text);
        // Unlike the ceiling, the true peak gets no rounding margin.
        if (preset.truePeak.isSet() && figures.truePeak > preset.truePeak.value)
            errors.add (at + "the true peak reaches " + juce::String (figures.truePeak, 2) + " dBTP, above its "
                        + preset.truePeak.text);
    }

    // Turns the table text into entries. A blank or comment line ends any continuation. An
    // indented line is appended, after a space, to the value of the key line just before it. A
    // header takes the text between "[" and the last "]", trimmed.
    std::vector<Entry> readEntries (const juce::String& text, juce::StringArray& errors)
    {
        std::vector<Entry> entries;
        juce::String header;
        // True only straight after a key line, so an indented line after a header, a comment, a
        // blank line or an error is reported.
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

            // The untrimmed line's first character marks indentation; the line is not empty here,
            // so raw[0] exists.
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
                // A missing "]" is reported, but the header is still taken, so the lines under it
                // are read with it.
                if (! trimmed.endsWithChar (']'))
                    errors.add (where (line) + "a header needs its closing \"]\"");

                header = trimmed.substring (1).upToLastOccurrenceOf ("]", false, false).trim();
                // A header's entry has an empty key and value. E.g. "[Mastering/Loud]" gives the
                // header "Mastering/Loud".
                entries.push_back ({ header, {}, {}, line });
                canContinue = false;
                continue;
            }

            // A key line before any header is an error, as is a line with no "=".
            if (! trimmed.containsChar ('=') || header.isEmpty())
            {
                errors.add (where (line) + "expected \"key = value\" under a header");
                canContinue = false;
                continue;
            }

            // The split is at the first "=", so the value may itself hold "=".
            entries.push_back ({ header, trimmed.upToFirstOccurrenceOf ("=", false, false).trim(),
                                 trimmed.fromFirstOccurrenceOf ("=", false, false).trim(), line });
            canContinue = true;
        }

        return entries;
    }

    // Checks what the table says about one preset without playing it; folders holds every folder
    // header that parse has read.
    void checkPreset (const Bank& bank, const Preset& preset, const std::set<juce::String>& folders, juce::StringArray& errors)
    {
        const auto at = where (preset.line) + name (preset);

        if (folders.count (preset.folder) == 0)
            errors.add (at + "its folder has no [" + preset.folder + "] entry with a description");

        // The name is the preset file's, as a name saved in the dialog would make it.
        if (preset.name.isEmpty() || juce::File::createLegalFileName (preset.name) != preset.name
             || quorvane::PresetName::clean (preset.name) != preset.name)
            errors.add (at + "the name must be a legal file name");

        if (preset.description.isEmpty())
            errors.add (at + "needs a description");
        else if (preset.description.length() > quorvane::Preset::maxDescriptionLength)
            errors.add (at + "the description is longer than the save dialog takes ("
                        + juce::String (quorvane::Preset::maxDescriptionLength) + " characters)");

        // Categories are split at commas, trimmed and cleared of empty entries, so "Bass, ,Drums"
        // yields two.
        juce::StringArray categories;
        categories.addTokens (preset.categories, ",", "");
        categories.trim();
        categories.removeEmptyStrings();

        if (categories.isEmpty())
            errors.add (at + "needs at least one category");

        for (const auto& category : categories)
            if (! bank.categories.contains (category))
                errors.add (at + "category \"" + category + "\" is not one of the bank's: " + bank.categories.joinIntoString (", "));

        // A ceiling is required, and the description must contain its text verbatim, e.g. "-1.0
        // dBFS".
        if (! preset.ceiling.isSet())
            errors.add (at + "needs its ceiling (\"ceiling = -1.0 dBFS\"), which its description names");
        else if (! preset.description.contains (preset.ceiling.text))
            errors.add (at + "its description must name its ceiling, " + preset.ceiling.text);

        if (preset.truePeak.isSet() && ! preset.description.contains (preset.truePeak.text))
            errors.add (at + "its description must name its true peak, " + preset.truePeak.text);
        if (! preset.truePeak.isSet() && (preset.description.contains ("dBTP") || preset.name.contains ("dBTP")))
            errors.add (at + "it names a true peak: give it as true_peak_at_most");
        // Any mention of "streaming", in any case, requires a true_peak_at_most of -1.0 dBTP or
        // lower.
        if (preset.description.containsIgnoreCase ("streaming") && ! (preset.truePeak.isSet() && preset.truePeak.value <= -1.0))
            errors.add (at + "a preset offered for streaming keeps -1.0 dBTP or less: give true_peak_at_most");

        // The preset's range must lie within the bank's; this is checked only when both are set.
        if (preset.loudnessChange.isSet() && bank.loudnessChange.isSet()
            && (preset.loudnessChange.low < bank.loudnessChange.low || preset.loudnessChange.high > bank.loudnessChange.high))
            errors.add (where (preset.loudnessChange.line) + "loudness_change must lie inside the bank's "
                        + bank.loudnessChange.toString ("LU"));

        // A parameter set twice within one preset is reported at the line of its later setting.
        std::set<juce::String> ids;
        for (const auto& setting : preset.settings)
            if (! ids.insert (setting.parameterID).second)
                errors.add (where (setting.line) + setting.parameterID + " is set twice");
    }
} // namespace

//==============================================================================
Bank parse (const juce::String& tableText, juce::StringArray& errors)
{
    // Each entry is routed by its header: "bank", a folder (a header with no "/") or a preset (a
    // header with "/"). Any unknown key under a preset becomes a setting, so its parameter id is
    // checked only later, by applySettings.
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
            else if (entry.key == "loudness_change")
                parseRange (entry, "LU", bank.loudnessChange, errors);
            else if (entry.key == "dc_at_most")
                parseLimit (entry, "dBFS", bank.dc, errors);
            else
                errors.add (where (entry.line) + "[bank] knows only author, categories, loudness_change and dc_at_most");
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
                // The split is at the last "/", so "A/B/Name" gives folder "A/B" and name "Name".
                preset.folder = entry.header.upToLastOccurrenceOf ("/", false, false).trim();
                preset.name = entry.header.fromLastOccurrenceOf ("/", false, false).trim();
                preset.line = entry.line;
                bank.presets.push_back (preset);
            }
            else if (entry.key == "categories")
                bank.presets.back().categories = entry.value;
            else if (entry.key == "description")
                bank.presets.back().description = entry.value;
            else if (entry.key == "ceiling")
                parseLimit (entry, "dBFS", bank.presets.back().ceiling, errors);
            else if (entry.key == "true_peak_at_most")
                parseLimit (entry, "dBTP", bank.presets.back().truePeak, errors);
            else if (entry.key == "loudness_change")
                parseRange (entry, "LU", bank.presets.back().loudnessChange, errors);
            else
                bank.presets.back().settings.push_back ({ entry.key, entry.value, entry.line });
        }
    }

    // These bank keys are required; parse reports them without a line number.
    if (bank.author.isEmpty())
        errors.add ("[bank] needs an author");
    if (bank.categories.isEmpty())
        errors.add ("[bank] needs the list of categories");
    if (! bank.loudnessChange.isSet())
        errors.add ("[bank] needs the loudness_change every preset keeps");
    if (! bank.dc.isSet())
        errors.add ("[bank] needs the dc_at_most every preset keeps");

    std::set<juce::String> folders, presetPaths;
    for (const auto& folder : bank.folders)
    {
        if (folder.description.isEmpty())
            errors.add (where (folder.line) + "[" + folder.path + "] needs a description");
        if (! folders.insert (folder.path).second)
            errors.add (where (folder.line) + "[" + folder.path + "] appears twice");
        // folders holds only the folders read so far, so a nested folder must follow its parent in
        // the table.
        if (folder.path.containsChar ('/') && folders.count (folder.path.upToLastOccurrenceOf ("/", false, false)) == 0)
            errors.add (where (folder.line) + "[" + folder.path + "] comes before its parent folder");
    }

    // The presets are checked only after every folder has been gathered, so a preset may name a
    // folder declared below it.
    for (const auto& preset : bank.presets)
    {
        checkPreset (bank, preset, folders, errors);
        if (! presetPaths.insert (preset.getRelativePath()).second)
            errors.add (where (preset.line) + "\"" + preset.getRelativePath() + "\" appears twice");
    }

    // The bank is returned even with errors; the caller decides from errors whether to use it.
    return bank;
}

// Every setting is tried even after one fails, so one call reports all of them.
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

        // Text that is out of range or written another way becomes a value that reads back
        // differently, and that is caught below.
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

// E.g. low -2 and high 6 with "LU" give "-2.0 .. +6.0 LU".
juce::String Range::toString (const juce::String& unit) const
{
    return signedDecibels (low) + " .. " + signedDecibels (high) + " " + unit;
}

bool checkFigures (const Bank& bank, juce::StringArray& errors, const std::function<void (const Measured&)>& onMeasured)
{
    // Input loudness is measured once for each signal and shared, read-only, by every task.
    const auto programme = PresetFigures::makeProgramme();

    std::vector<double> inputLoudness;
    for (const auto& signal : programme)
        inputLoudness.push_back (PresetFigures::integratedLoudness (signal.signal));

    // One task for each preset and signal, in the table's order. Every task's processor is made
    // and set up first, here on the calling thread (a processor belongs to the message thread as
    // it is made and destroyed), up to the first whose settings do not apply, which is not
    // played. Then one player per core takes the next task from a shared counter until none is
    // left, so no player waits for another's task. Each task keeps its own errors, which are
    // joined in the tasks' order, so the result does not depend on the threads.
    struct Task
    {
        const Preset* preset = nullptr;
        size_t signal = 0;
        std::unique_ptr<TamrickAudioProcessor> processor;
        juce::StringArray errors;
        std::atomic<bool> played { false };
    };
    // Task t is preset t / signals and signal t % signals; with three signals, task 7 is preset 2,
    // signal 1.
    std::vector<Task> tasks (bank.presets.size() * programme.size());
    for (size_t t = 0; t < tasks.size(); ++t)
    {
        tasks[t].preset = &bank.presets[t / programme.size()];
        tasks[t].signal = t % programme.size();
    }

    // Runs on the player threads, so onMeasured may be called from several threads at once. Its
    // output pointer lives only during that call.
    const auto measure = [&] (Task& task, size_t order)
    {
        const auto& preset = *task.preset;
        const auto& signal = programme[task.signal];
        const auto output = PresetFigures::play (*task.processor, signal.signal);
        const auto figures = PresetFigures::measure (inputLoudness[task.signal], output);
        const Measured measured { &preset, signal.name, &signal.signal, &output,
                                  figures.loudnessChange, figures.dc, figures.samplePeak, figures.truePeak, order };
        if (onMeasured)
            onMeasured (measured);

        checkMeasured (bank, preset, signal.name, figures, task.errors);
    };

    size_t made = 0;
    bool settingsApply = true;

    // The loop stops after the first task whose settings fail, and made counts that task too.
    for (; made < tasks.size() && settingsApply; ++made)
    {
        auto& task = tasks[made];
        task.processor = std::make_unique<TamrickAudioProcessor>();
        settingsApply = applySettings (*task.processor, *task.preset, task.errors);

        // The stated ceiling is the one the output clipper holds, on any material.
        if (const auto held = outputCeiling (*task.processor); settingsApply && task.signal == 0 && task.preset->ceiling.isSet()
                                                               && std::abs (held - task.preset->ceiling.value) > 0.05)
            task.errors.add (where (task.preset->ceiling.line) + name (*task.preset) + "its settings hold the output at "
                             + juce::String (held, 1) + " dBFS, not at its ceiling " + task.preset->ceiling.text);
    }

    // The task whose settings failed is left out of playing.
    const auto playable = settingsApply ? made : made - 1;
    std::atomic<size_t> next { 0 }, finished { 0 };
    std::vector<std::thread> players;
    // The number of players is the core count, at least one, capped at the playable tasks; with
    // none playable no thread starts.
    for (size_t p = 0; p < juce::jmin ((size_t) juce::jmax (1, juce::SystemStats::getNumCpus()), playable); ++p)
        players.emplace_back ([&]
        {
            // Each fetch of next++ hands out a different index, so no task is played twice.
            for (auto t = next++; t < playable; t = next++)
            {
                measure (tasks[t], t);
                // played is set only after measure returns. The count then rises and wakes the
                // loop waiting below.
                tasks[t].played = true;
                ++finished;
                finished.notify_one();
            }
        });

    // A processor that has played is destroyed as soon as it is done: only those playing are
    // prepared at full size at a time.
    for (size_t seen = 0; seen < playable; seen = finished.load())
    {
        // Blocks while finished still equals seen, then frees the processors of tasks marked
        // played; their players are done with them.
        finished.wait (seen);
        for (auto& task : tasks)
            if (task.played && task.processor != nullptr)
                task.processor.reset();
    }
    for (auto& player : players)
        player.join();
    // Frees the processors that remain, among them that of a task whose settings failed, on this
    // thread.
    for (auto& task : tasks)
        task.processor.reset();

    const auto errorsBefore = errors.size();
    // The errors are joined in task order for all made tasks, so the failing task's own errors are
    // included.
    for (size_t t = 0; t < made; ++t)
        errors.addArray (tasks[t].errors);
    // The result is false if any settings failed or if any figure added an error.
    return settingsApply && errors.size() == errorsBefore;
}

juce::File fileFor (const Preset& preset, const juce::File& presetsFolder)
{
    return presetsFolder.getChildFile (preset.getRelativePath());
}

bool write (const Bank& bank, const juce::File& presetsFolder, juce::StringArray& errors)
{
    // The whole folder is deleted first, so afterwards it holds this bank's files only.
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

    // Writing stops at the first failure and leaves the folders and files written up to then.
    for (const auto& preset : bank.presets)
    {
        // A new processor holds exactly the state "Initial Patch" loads.
        TamrickAudioProcessor processor;
        if (! applySettings (processor, preset, errors))
            return false;

        // A null XML is reported as a failure to write the file.
        const auto xml = processor.presetManager.createPresetXml (preset.name, preset.description, preset.categories, bank.author);
        const auto file = fileFor (preset, presetsFolder);

        if (xml == nullptr
            || ! quorvane::AtomicFile::write (file, quorvane::PresetManager::presetXmlToText (*xml)))
        {
            errors.add ("cannot write " + file.getFullPathName());
            return false;
        }
    }

    return true;
}
} // namespace FactoryBank
