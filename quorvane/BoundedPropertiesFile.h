#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <string_view>

namespace quorvane
{
/** A settings file in JUCE's XML properties format (a "PROPERTIES" root with one "VALUE" element
    for each key), kept in memory as a property set, as juce::PropertiesFile does, with the same
    operations and the same saving: a change marks the file as needing a write, broadcasts, and
    starts the save timer; the destructor writes pending changes.

    What differs is the reading: the file is outside input, read as state chunks and presets are.
    It is opened only when it is a regular file, without blocking, and taken only within
    maxFileBytes and maxNesting, without a document type, parsed from memory by BoundedXmlReader;
    a value that is itself XML (the standalone's device setup) is held to the same bounds. A
    file that is not taken changes nothing in memory (the defaults, on the first read) and
    nothing is written over it until a value changes; its reason is logged.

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

    /** Writes pending changes. */
    ~BoundedPropertiesFile() override;

    const juce::File& getFile() const noexcept          { return file; }

    /** Reads the file again and takes its values over the ones held (keys it lacks keep theirs).
        False, with a log line, when the file is there but not taken. */
    bool reload();

    /** Whether the last read took the file, or found none. */
    bool isValidFile() const noexcept                   { return readProblem.isEmpty(); }

    /** Why the last read did not take the file; empty when it did or there was none. */
    const juce::String& getReadProblem() const noexcept { return readProblem; }

    /** Logs the last read's problem, if there is one. */
    void logReadProblem() const;

    /** True from a read that did not take the file until a read takes it or a save replaces it. */
    bool isKeepingUnreadFile() const noexcept           { return keepingUnreadFile; }

    bool saveIfNeeded();
    bool save();
    bool needsToBeSaved() const;
    void setNeedsToBeSaved (bool needsToBeSaved);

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

    /** Reads the file and takes its values; false when it is there but not taken. */
    bool takeFile();

    juce::File file;
    juce::PropertiesFile::Options options;
    juce::String readProblem;
    bool needsWriting = false;
    bool keepingUnreadFile = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BoundedPropertiesFile)
};
} // namespace quorvane
