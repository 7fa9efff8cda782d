#pragma once

// The built factory content (the preset bank and the manual under build/factory/) and the
// project's own script that installs it into /opt/Quorvane/Vorn. Tests install it only inside the
// private mount namespace, where /opt is a tmpfs of their own (tests/support/run-with-private-mounts.sh).

#include "support/PresetFixture.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace vorn_test
{
inline juce::File builtFactoryContent()     { return juce::File (VORN_FACTORY_CONTENT); }
inline juce::File builtFactoryPresets()     { return builtFactoryContent().getChildFile ("Presets"); }
inline juce::File builtManual()             { return builtFactoryContent().getChildFile (VORN_MANUAL_NAME); }
inline juce::File installedFactoryFolder()  { return juce::File ("/opt/Quorvane/Vorn"); }
inline juce::File installedManual()         { return installedFactoryFolder().getChildFile (VORN_MANUAL_NAME); }

struct CommandResult
{
    int exitCode = -1;
    juce::String output;
};

/** Runs a command and collects what it prints on both streams. */
inline CommandResult runCommand (const juce::StringArray& command, int timeoutMs = 60000)
{
    juce::ChildProcess process;
    CommandResult result;

    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;

    result.output = process.readAllProcessOutput();
    if (process.waitForProcessToFinish (timeoutMs))
        result.exitCode = (int) process.getExitCode();
    return result;
}

/** For tests of a machine without the factory presets and the manual: inside the private mount
    namespace the temporary /opt is emptied; elsewhere the reason not to run is returned (empty when
    the test can run, see reasonNotToRunWithout). */
inline juce::String clearFactoryContent()
{
    if (const auto reason = reasonNotToRunWithout (installedFactoryFolder()); reason.isNotEmpty())
        return reason;
    removeFromPrivateOpt (installedFactoryFolder().getParentDirectory());
    return {};
}

/** scripts/install-factory-content with the built content, as scripts/build runs it. */
inline CommandResult installFactoryContent()
{
    if (! inPrivateMountNamespace())
    {
        ADD_FAILURE() << "the factory content is installed only into the private namespace's /opt";
        return {};
    }
    return runCommand ({ VORN_INSTALL_FACTORY_CONTENT, builtFactoryContent().getFullPathName() });
}

/** The preset files of a folder in the order the preset index numbers them, worked out from the
    files alone: a folder's presets by name, then its sub-folders by name, each in the same way;
    names compared by code point. */
inline juce::Array<juce::File> presetFilesInIndexOrder (const juce::File& folder)
{
    auto sortedBy = [] (juce::Array<juce::File> list, auto name)
    {
        std::sort (list.begin(), list.end(), [&name] (const juce::File& a, const juce::File& b) { return name (a).compare (name (b)) < 0; });
        return list;
    };

    auto files = sortedBy (folder.findChildFiles (juce::File::findFiles, false, "*.qpre"),
                           [] (const juce::File& f) { return f.getFileNameWithoutExtension(); });

    for (const auto& sub : sortedBy (folder.findChildFiles (juce::File::findDirectories, false),
                                     [] (const juce::File& f) { return f.getFileName(); }))
        files.addArray (presetFilesInIndexOrder (sub));

    return files;
}

inline juce::StringArray presetNamesInIndexOrder (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file : presetFilesInIndexOrder (folder))
        names.add (file.getFileNameWithoutExtension());
    return names;
}
} // namespace vorn_test
