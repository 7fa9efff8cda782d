#pragma once

// A stand-in for the desktop's opener, and what the tests read about the processes it runs as.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include <unistd.h>

namespace vorn_test
{
/** Puts a program named xdg-open, a shell script, first on PATH for as long as it lives. Without a
    script there is no opener. When there is none, or it may not be run, PATH holds only its folder,
    so that no other opener is found. */
class StandInOpener
{
public:
    explicit StandInOpener (std::optional<juce::String> script, bool executable = true)
        : previousPath (std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "")
    {
        folder.createDirectory();

        if (script.has_value())
        {
            program.replaceWithText ("#!/bin/sh\n" + *script + "\n", false, false, "\n");
            program.setExecutePermission (executable);
        }

        const auto path = script.has_value() && executable ? folder.getFullPathName() + ":" + previousPath : folder.getFullPathName();
        setenv ("PATH", path.toRawUTF8(), 1);
    }

    ~StandInOpener()
    {
        setenv ("PATH", previousPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    /** Shell commands that write a file whole, so it is never read half-written; the path is a
        shell word to be put in double quotes. */
    static juce::String writeWhole (const juce::String& printfArguments, const juce::String& path)
    {
        return "printf " + printfArguments + " > \"" + path + ".part\"; mv \"" + path + ".part\" \"" + path + "\"";
    }

    juce::File folder { juce::File::createTempFile ("opener") };
    juce::File program { folder.getChildFile ("xdg-open") };

private:
    juce::String previousPath;
};

/** A stand-in opener that records its process ID and its parent's, then the arguments it was
    started with, after their count, each ended by a NUL (an argument may hold a line break), and
    ends with the given shell command. */
class RecordingOpener : public StandInOpener
{
public:
    explicit RecordingOpener (std::optional<juce::String> end, bool executable = true)
        : StandInOpener (end.has_value() ? std::optional (writeWhole ("'%s %s' $$ $PPID", "$(dirname \"$0\")/processes") + "\n"
                                                          + writeWhole ("'%s\\0' \"$#\" \"$@\"", "$(dirname \"$0\")/launched") + "\n" + *end)
                                         : std::nullopt,
                         executable)
    {
    }

    /** The process IDs of the first launch's opener and of its parent; 0 until it happened. */
    std::pair<int, int> processIds() const
    {
        const auto ids = juce::StringArray::fromTokens (folder.getChildFile ("processes").loadFileAsString(), " ", "");
        return { ids[0].getIntValue(), ids[1].getIntValue() };
    }

    /** The arguments of the first launch; empty until it happened. */
    juce::StringArray launchedWith() const
    {
        if (! record().existsAsFile())
            return {};

        juce::MemoryBlock bytes;
        record().loadFileAsData (bytes);
        juce::StringArray fields;
        const auto* text = static_cast<const char*> (bytes.getData());
        for (size_t start = 0, i = 0; i < bytes.getSize(); ++i)
        {
            if (text[i] == '\0')
            {
                fields.add (juce::String::fromUTF8 (text + start, (int) (i - start)));
                start = i + 1;
            }
        }

        return ! fields.isEmpty() && fields.size() == fields[0].getIntValue() + 1
                   ? juce::StringArray (fields.begin() + 1, fields.size() - 1)
                   : juce::StringArray ("(malformed record)");
    }

private:
    juce::File record() const { return folder.getChildFile ("launched"); }
};

/** A line of /proc/PID/stat split after the command's name, which may hold blanks and
    parentheses (the last ")" ends it): the state, the parent and so on; empty when unreadable. */
inline std::string statAfterName (int processId)
{
    std::ifstream stat ("/proc/" + std::to_string (processId) + "/stat");
    const std::string line ((std::istreambuf_iterator<char> (stat)), std::istreambuf_iterator<char>());
    const auto nameEnd = line.rfind (')');
    return nameEnd != std::string::npos && line.size() > nameEnd + 2 ? line.substr (nameEnd + 2) : std::string();
}

/** The processes of this one that ended and were not reaped. */
inline std::set<int> ourZombies()
{
    std::set<int> zombies;
    std::error_code error;

    for (const auto& entry : std::filesystem::directory_iterator ("/proc", error))
    {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of ("0123456789") != std::string::npos)
            continue;

        std::istringstream rest (statAfterName (std::stoi (name)));
        char state = 0;
        int parent = 0;
        if (rest >> state >> parent && state == 'Z' && parent == (int) ::getpid())
            zombies.insert (std::stoi (name));
    }

    return zombies;
}

/** The zombies of this process that were not in the earlier set, each as its ID and command
    name, for a message; empty when there are none. */
inline juce::String newZombies (const std::set<int>& before)
{
    juce::StringArray added;
    for (const auto zombie : ourZombies())
    {
        if (before.count (zombie) != 0)
            continue;
        std::ifstream comm ("/proc/" + std::to_string (zombie) + "/comm");
        std::string name;
        std::getline (comm, name);
        added.add (juce::String (zombie) + " (" + juce::String (name) + ")");
    }
    return added.joinIntoString (", ");
}

/** Whether the process is there at all: running, or ended and not reaped. */
inline bool processExists (int processId)
{
    return ! statAfterName (processId).empty();
}

/** Whether the process runs: false once it is gone or has ended unreaped. */
inline bool isRunning (int processId)
{
    const auto rest = statAfterName (processId);
    return ! rest.empty() && rest[0] != 'Z';
}

/** The open descriptors of a process and what they lead to, leaving out the ones that lead to the
    given file (a shell's own hold on the script it runs). */
inline std::map<int, std::string> openDescriptors (int processId, const juce::File& except)
{
    std::map<int, std::string> descriptors;
    std::error_code error;

    for (const auto& entry : std::filesystem::directory_iterator ("/proc/" + std::to_string (processId) + "/fd", error))
    {
        const auto target = std::filesystem::read_symlink (entry.path(), error).string();
        if (target != except.getFullPathName().toStdString())
            descriptors[std::stoi (entry.path().filename().string())] = target;
    }

    return descriptors;
}

/** A field of /proc/PID/status, such as "SigIgn" or "SigBlk", as the kernel writes it. */
inline juce::String processStatusField (int processId, const juce::String& field)
{
    // Read as a stream: the kernel gives its files no size, so JUCE's whole-file reads see none.
    std::ifstream status ("/proc/" + std::to_string (processId) + "/status");
    for (std::string line; std::getline (status, line);)
        if (juce::String (line).startsWith (field + ":"))
            return juce::String (line).fromFirstOccurrenceOf (":", false, false).trim();
    return {};
}
} // namespace vorn_test
