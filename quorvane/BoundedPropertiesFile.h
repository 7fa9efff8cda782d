#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <string_view>

namespace quorvane
{
/** A settings file in JUCE's XML properties format (a "PROPERTIES" root with one "VALUE" element
    for each key), kept in memory as a property set, as juce::PropertiesFile does, with the same
    operations: a change marks the file as needing a write, broadcasts, and starts the save timer;
    the destructor writes pending changes.

    What differs is the reading: the file is outside input, read as state chunks and presets are.
    It is opened only when it is a regular file, without blocking, and taken only within
    maxFileBytes and maxNesting, without a document type, parsed from memory by BoundedXmlReader;
    a value that is itself XML (the standalone's device setup) is held to the same bounds. A
    file that is not taken changes nothing in memory (the defaults, on the first read); its
    reason is logged.

    And the writing: every instance of the product shares the file, so a save writes only the
    values this object changed since it last read or wrote the file, over what the file holds at
    that moment (read again while the folder is locked against the other instances' saves), and a
    reload keeps the changes not saved yet. The file is replaced whole or not at all
    (AtomicFile), so a full disk leaves the old one. A file that was not taken is written over only
    once a value that is not incidental differs from the session's start: until the user
    changes a setting, nothing is written.

    Text inside a value's XML is not kept (the values this system stores as XML have none), and
    only the XML format is read. */
class BoundedPropertiesFile : public juce::PropertySet,
                              public juce::ChangeBroadcaster,
                              private juce::Timer
{
public:
    /** A settings file holds a few KB. */
    static constexpr size_t maxFileBytes = 1 << 20;

    /** Levels of elements, the root counted; the format needs four for the device setup. */
    static constexpr int maxNesting = 32;

    /** Reads the file at once, without logging: the owner's logger may not be in place yet, so
        the owner calls logReadProblem once it is. Only the XML storage format and no process lock
        are supported. */
    BoundedPropertiesFile (const juce::File& file, const juce::PropertiesFile::Options& options);

    /** The same for the file the options name (juce::PropertiesFile::Options::getDefaultFile). */
    explicit BoundedPropertiesFile (const juce::PropertiesFile::Options& options);

    /** Writes pending changes, waiting up to closingLockWaitMs for another instance's save; the
        log names the settings that could not be written. */
    ~BoundedPropertiesFile() override;

    const juce::File& getFile() const noexcept          { return file; }

    /** Reads the file again and takes its values, and on top of them the changes not saved yet.
        False, with a log line, when the file is there but not taken; the values held stay. */
    bool reload();

    /** Whether the last read took the file, or found none. */
    bool isValidFile() const noexcept                   { return readProblem.isEmpty(); }

    /** Why the last read did not take the file; empty when it did or there was none. */
    const juce::String& getReadProblem() const noexcept { return readProblem; }

    /** Logs the last read's problem, if there is one. */
    void logReadProblem() const;

    /** True from a read that did not take the file until a read takes it or a save replaces it. */
    bool isKeepingUnreadFile() const noexcept           { return keepingUnreadFile; }

    /** Keys the application stores by itself (a window's position): saved with the rest, but a
        change of them alone does not write over a file that was not taken. */
    void setIncidentalKeys (const juce::StringArray& keys);

    /** Takes the values held now as the ones the session started with (by default those read at
        construction): an application that stores what its session is at the start makes only
        what differs at the end count as the user's change of a file that was not taken. */
    void markSessionStart();

    bool saveIfNeeded();

    /** Writes the changes over what the file holds now. True when they were written, or when
        there was nothing to write (no change, or a file not taken and nothing but incidental
        changes); false, with a log line and the old file left whole, when they could not be.
        While another instance keeps the folder locked (a host stopped in a debugger, say), a
        save waits at most lockTryMs; the changes stay pending and the save timer tries again
        every lockRetryMs until they are written. */
    bool save();

    bool needsToBeSaved() const;
    void setNeedsToBeSaved (bool needsToBeSaved);

    /** How long a save waits for another instance's save of the same file: short, since saves
        run on the message thread. */
    static constexpr int lockTryMs = 100;

    /** How soon a save that found the folder locked is tried again. */
    static constexpr int lockRetryMs = 1000;

    /** How long the save at destruction waits, the last chance to keep the changes. */
    static constexpr int closingLockWaitMs = 2000;

    //==============================================================================
    struct Contents
    {
        enum class Outcome
        {
            read,        // the values are in the result
            missing,     // there is no file
            unreadable,  // there, but it cannot be opened or read
            malformed,   // not a properties file in JUCE's XML format
            refused      // beyond a bound, a document type, or not a regular file
        };

        Outcome outcome = Outcome::missing;
        juce::String reason;                // unless read or missing
        juce::StringPairArray values;       // when read
    };

    /** The values of a properties file's text, as JUCE's own reading takes them. */
    static Contents readText (std::string_view text, bool ignoreCaseOfKeyNames = false);

    /** The same for a file on disk, read as described above. */
    static Contents readFile (const juce::File& file, bool ignoreCaseOfKeyNames = false);

protected:
    void propertyChanged() override;

private:
    void timerCallback() override;

    struct Changes
    {
        juce::StringPairArray set;      // keys set to a new value, with it
        juce::StringArray removed;
        bool onlyIncidental = true;
    };

    /** Reads the file and takes its values; false when it is there but not taken. */
    bool takeFile();

    /** The held values against earlier ones; call under the lock. */
    Changes findChanges (const juce::StringPairArray& valuesBefore);

    /** Replaces the held values without broadcasting and without marking a change. */
    void holdValues (const juce::StringPairArray& values);

    enum class SaveOutcome { written, lockBusy, failed };

    SaveOutcome saveWaiting (int lockWaitMs, bool closing);
    SaveOutcome writeFile (const Changes& changes, int lockWaitMs);

    juce::File file;
    juce::PropertiesFile::Options options;
    juce::String readProblem;
    juce::StringPairArray valuesAsRead;             // as the file held them at the last read or write
    juce::StringPairArray valuesAtSessionStart;
    juce::StringArray incidentalKeys;
    bool needsWriting = false;
    bool keepingUnreadFile = false;
    bool waitingForLock = false;        // a save found the folder locked and is to be tried again

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BoundedPropertiesFile)
};
} // namespace quorvane
