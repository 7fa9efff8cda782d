#include "quorvane/BoundedPropertiesFile.h"

#include "quorvane/AtomicFile.h"
#include "quorvane/BoundedXmlReader.h"
#include "quorvane/StateReader.h"

#include <vector>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/file.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace quorvane
{
namespace
{
    using Attributes = std::vector<BoundedXmlReader::Attribute>;

    // JUCE's properties-file format.
    constexpr std::string_view fileTag = "PROPERTIES";
    constexpr std::string_view valueTag = "VALUE";
    constexpr const char* nameAttribute = "name";
    constexpr const char* valueAttribute = "val";

    juce::String stringOf (std::string_view bytes)
    {
        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    }

    /** Collects the values while the text is read. A "VALUE" below the root gives its "name" the
        text of its first child element, written out on one line as JUCE does, or else its "val"
        attribute; any other element is passed over. */
    class ValuesReader : public BoundedXmlReader::Handler
    {
    public:
        explicit ValuesReader (bool ignoreCase) : values (ignoreCase) {}

        void startElement (int depth, std::string_view tag, const Attributes& attributes) override
        {
            if (depth == 0)
            {
                rootMatches = BoundedXmlReader::equalsIgnoringAsciiCase (tag, fileTag); // as JUCE reads the format
                return;
            }

            if (depth == 1)
            {
                finishValue();
                inValue = BoundedXmlReader::equalsIgnoringAsciiCase (tag, valueTag);

                if (inValue)
                {
                    const auto* name = BoundedXmlReader::findAttribute (attributes, nameAttribute);
                    const auto* val = BoundedXmlReader::findAttribute (attributes, valueAttribute);
                    valueName = name != nullptr ? BoundedXmlReader::decode (name->escapedValue) : juce::String();
                    attributeValue = val != nullptr ? BoundedXmlReader::decode (val->escapedValue) : juce::String();
                }

                return;
            }

            if (! inValue)
                return;

            // Only the first child element of a value and what it holds make up the value.
            if (depth == 2)
            {
                buildingChild = child == nullptr;
                if (buildingChild)
                {
                    child = makeElement (tag, attributes);
                    openElements.assign (1, child.get());
                }
                return;
            }

            if (! buildingChild || (size_t) depth - 2 > openElements.size())
                return;

            openElements.resize ((size_t) depth - 2);
            auto* element = makeElement (tag, attributes).release();
            openElements.back()->addChildElement (element);
            openElements.push_back (element);
        }

        /** Takes the last value; call once the text has been read. */
        void finishValue()
        {
            if (inValue && valueName.isNotEmpty())
                values.set (valueName, child != nullptr ? child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                                    : attributeValue);

            inValue = false;
            buildingChild = false;
            child.reset();
            openElements.clear();
            valueName.clear();
            attributeValue.clear();
        }

        bool rootMatches = false;
        juce::StringPairArray values;

    private:
        static std::unique_ptr<juce::XmlElement> makeElement (std::string_view tag, const Attributes& attributes)
        {
            auto element = std::make_unique<juce::XmlElement> (stringOf (tag));

            for (const auto& attribute : attributes)
            {
                const auto attributeName = stringOf (attribute.name);
                if (! element->hasAttribute (attributeName))
                    element->setAttribute (juce::Identifier (attributeName), BoundedXmlReader::decode (attribute.escapedValue));
            }

            return element;
        }

        bool inValue = false, buildingChild = false;
        juce::String valueName, attributeValue;
        std::unique_ptr<juce::XmlElement> child;
        std::vector<juce::XmlElement*> openElements;
    };

    struct IgnoreElements : public BoundedXmlReader::Handler
    {
        void startElement (int, std::string_view, const Attributes&) override {}
    };

    /** Keeps the other saves of the files in a folder out while it is held: an exclusive flock on
        the lock file ".settings.lock" in the folder, made readable and writable by the user alone,
        so that only the user's own processes can take it. JUCE's juce::InterProcessLock keeps its
        lock files in /var/tmp, shared by every user of the machine, and a lock on the folder itself
        could be taken by any user who may read the folder. A lock file that is not a regular file
        of the user's is not used, and the log says so; there, and where the file system cannot lock
        at all, the save goes on unlocked, as it did before. */
    class FolderLock
    {
    public:
        static constexpr const char* lockFileName = ".settings.lock";

        FolderLock (const juce::File& folder, int timeoutMs)
        {
           #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
            const auto lockFile = folder.getChildFile (lockFileName);

            // Not following a link, not blocking on a FIFO, not taking another user's file.
            descriptor = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);

            // One that cannot be made (a folder that is not writable) says nothing: the save
            // itself then fails and tells why.
            struct stat info {};
            if (descriptor < 0)
            {
                if (::lstat (lockFile.getFullPathName().toRawUTF8(), &info) == 0)
                    logRefused (lockFile);
                return;
            }

            if (::fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_uid != ::geteuid())
            {
                logRefused (lockFile);
                release();
                return;
            }

            // Made private again should it have been opened up: the lock is for the user's processes.
            if ((info.st_mode & 077) != 0)
                ::fchmod (descriptor, 0600);

            const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

            for (;;)
            {
                if (::flock (descriptor, LOCK_EX | LOCK_NB) == 0)
                {
                    locked = true;
                    return;
                }

                if (errno != EWOULDBLOCK && errno != EINTR)
                    break;      // no locking here: go on as an unlocked save

                if (juce::Time::getMillisecondCounter() >= deadline)
                {
                    busy = true;
                    break;
                }

                juce::Thread::sleep (1);
            }

            release();
           #else
            juce::ignoreUnused (folder, timeoutMs);
           #endif
        }

        ~FolderLock()
        {
            release();      // which releases the lock
        }

        /** True when another process or instance held the lock for the whole timeout. */
        bool timedOut() const noexcept   { return busy; }

        /** True while this object holds the lock; false also where there is no locking. */
        bool isHeld() const noexcept     { return locked; }

    private:
        void release()
        {
           #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
            if (descriptor >= 0)
                ::close (descriptor);
           #endif
            descriptor = -1;
        }

        static void logRefused (const juce::File& lockFile)
        {
            juce::Logger::writeToLog ("Saving the settings without the lock of their folder: " + lockFile.getFullPathName()
                                      + " is not a regular file of this user's");
        }

        int descriptor = -1;
        bool busy = false, locked = false;

        JUCE_DECLARE_NON_COPYABLE (FolderLock)
    };

    void applyChanges (juce::StringPairArray& values, const juce::StringPairArray& set, const juce::StringArray& removed)
    {
        for (const auto& key : removed)
            values.remove (juce::StringRef (key));

        values.addArray (set);
    }

    using Outcome = BoundedPropertiesFile::Contents::Outcome;

    BoundedPropertiesFile::Contents failed (Outcome outcome, const juce::String& reason)
    {
        BoundedPropertiesFile::Contents contents;
        contents.outcome = outcome;
        contents.reason = reason;
        return contents;
    }
} // namespace

//==============================================================================
BoundedPropertiesFile::Contents BoundedPropertiesFile::readText (std::string_view text, bool ignoreCaseOfKeyNames)
{
    if (text.size() > maxFileBytes)
        return failed (Outcome::refused, StateReader::largerThan (maxFileBytes));

    ValuesReader reader (ignoreCaseOfKeyNames);
    const auto read = BoundedXmlReader::read (text, maxNesting, reader);

    if (read.outcome != BoundedXmlReader::Outcome::read)
        return failed (read.outcome == BoundedXmlReader::Outcome::refused ? Outcome::refused : Outcome::malformed, read.reason);

    if (! reader.rootMatches)
        return failed (Outcome::malformed, "not a properties file");

    reader.finishValue();

    // Whatever reads a value back as XML (the holder's device setup, the save below) uses JUCE's
    // recursive parser, which takes a value as XML when it starts with "<": such a value must be
    // XML within the same bounds.
    const auto& keys = reader.values.getAllKeys();
    const auto& values = reader.values.getAllValues();

    for (int i = 0; i < values.size(); ++i)
    {
        if (! values[i].trimStart().startsWithChar ('<'))
            continue;

        IgnoreElements ignore;
        const auto value = values[i].toStdString();
        const auto check = BoundedXmlReader::read (value, maxNesting, ignore);

        if (check.outcome != BoundedXmlReader::Outcome::read)
            return failed (Outcome::refused, "the value of \"" + keys[i] + "\" is XML that is not read: " + check.reason);
    }

    Contents contents;
    contents.outcome = Outcome::read;
    contents.values = reader.values;
    return contents;
}

BoundedPropertiesFile::Contents BoundedPropertiesFile::readFile (const juce::File& f, bool ignoreCaseOfKeyNames)
{
    if (f == juce::File())
        return {};

    const auto bytes = StateReader::readFile (f, maxFileBytes);

    switch (bytes.status)
    {
        case StateReader::FileContents::Status::refused:
            return failed (Outcome::refused, bytes.reason);

        case StateReader::FileContents::Status::unreadable:
            // A missing file (or a link to none) is no file, as for JUCE's own reading.
            return f.exists() ? failed (Outcome::unreadable, "it cannot be read") : Contents();

        case StateReader::FileContents::Status::read:
            break;
    }

    return readText ({ static_cast<const char*> (bytes.bytes.getData()), bytes.bytes.getSize() }, ignoreCaseOfKeyNames);
}

//==============================================================================
BoundedPropertiesFile::BoundedPropertiesFile (const juce::File& f, const juce::PropertiesFile::Options& o)
    : juce::PropertySet (o.ignoreCaseOfKeyNames),
      file (f),
      options (o),
      valuesAsRead (o.ignoreCaseOfKeyNames),
      valuesAtSessionStart (o.ignoreCaseOfKeyNames)
{
    // What is written is always JUCE's XML format, and nothing here takes a process lock.
    jassert (options.storageFormat == juce::PropertiesFile::storeAsXML);
    jassert (options.processLock == nullptr);

    takeFile();
    valuesAtSessionStart = getAllProperties();
}

BoundedPropertiesFile::BoundedPropertiesFile (const juce::PropertiesFile::Options& o)
    : BoundedPropertiesFile (o.getDefaultFile(), o)
{
}

BoundedPropertiesFile::~BoundedPropertiesFile()
{
    const juce::ScopedLock sl (getLock());

    if (! needsWriting || options.doNotSave || file == juce::File())
        return;

    // The last chance to write the changes: another instance's save is waited for a little
    // longer, and what cannot be written is named, since it is lost.
    const auto unsaved = findChanges (valuesAsRead);
    const auto outcome = saveWaiting (closingLockWaitMs, true);

    if (outcome == SaveOutcome::written)
        return;

    auto keys = unsaved.set.getAllKeys();
    keys.addArray (unsaved.removed);
    const auto named = keys.joinIntoString (", ");

    if (outcome == SaveOutcome::lockBusy)
        juce::Logger::writeToLog ("Couldn't save the settings file " + file.getFullPathName() + ": its folder stayed locked by another process or instance for "
                                  + juce::String (closingLockWaitMs) + " ms; these settings were not saved: " + named);
    else
        juce::Logger::writeToLog ("These settings were not saved to " + file.getFullPathName() + ": " + named);
}

bool BoundedPropertiesFile::reload()
{
    if (takeFile())
        return true;

    logReadProblem();
    return false;
}

bool BoundedPropertiesFile::takeFile()
{
    auto contents = readFile (file, options.ignoreCaseOfKeyNames);
    readProblem = contents.reason;
    keepingUnreadFile = readProblem.isNotEmpty();

    if (keepingUnreadFile)
        return false;

    // No file reads as an empty one: every value is then a change of this object's own.
    const juce::ScopedLock sl (getLock());
    const auto changes = findChanges (valuesAsRead);
    valuesAsRead = contents.values;
    applyChanges (contents.values, changes.set, changes.removed);
    holdValues (contents.values);
    return true;
}

BoundedPropertiesFile::Changes BoundedPropertiesFile::findChanges (const juce::StringPairArray& valuesBefore)
{
    Changes changes;
    changes.set.setIgnoresCase (options.ignoreCaseOfKeyNames);
    const auto& held = getAllProperties();
    const auto& keys = held.getAllKeys();
    const auto& values = held.getAllValues();

    const auto note = [this, &changes] (const juce::String& key)
    {
        changes.onlyIncidental = changes.onlyIncidental && incidentalKeys.contains (key, options.ignoreCaseOfKeyNames);
    };

    for (int i = 0; i < keys.size(); ++i)
    {
        const auto before = valuesBefore.getAllKeys().indexOf (keys[i], options.ignoreCaseOfKeyNames);

        if (before < 0 || valuesBefore.getAllValues()[before] != values[i])
        {
            changes.set.set (keys[i], values[i]);
            note (keys[i]);
        }
    }

    for (const auto& key : valuesBefore.getAllKeys())
    {
        if (! keys.contains (key, options.ignoreCaseOfKeyNames))
        {
            changes.removed.add (key);
            note (key);
        }
    }

    return changes;
}

void BoundedPropertiesFile::holdValues (const juce::StringPairArray& values)
{
    // As juce::PropertiesFile's reload does: values read from the file are not a change.
    const juce::ScopedLock sl (getLock());
    getAllProperties() = values;
}

void BoundedPropertiesFile::setIncidentalKeys (const juce::StringArray& keys)
{
    const juce::ScopedLock sl (getLock());
    incidentalKeys = keys;
}

void BoundedPropertiesFile::markSessionStart()
{
    const juce::ScopedLock sl (getLock());
    valuesAtSessionStart = getAllProperties();
}

void BoundedPropertiesFile::logReadProblem() const
{
    if (readProblem.isNotEmpty())
        juce::Logger::writeToLog ("Ignored the settings file " + file.getFullPathName() + ": " + readProblem
                                  + "; it is left as it is until a setting changes");
}

bool BoundedPropertiesFile::saveIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    return (! needsWriting) || save();
}

bool BoundedPropertiesFile::needsToBeSaved() const
{
    const juce::ScopedLock sl (getLock());
    return needsWriting;
}

void BoundedPropertiesFile::setNeedsToBeSaved (bool shouldBeSaved)
{
    const juce::ScopedLock sl (getLock());
    needsWriting = shouldBeSaved;
}

bool BoundedPropertiesFile::save()
{
    return saveWaiting (lockTryMs, false) == SaveOutcome::written;
}

BoundedPropertiesFile::SaveOutcome BoundedPropertiesFile::saveWaiting (int lockWaitMs, bool closing)
{
    const juce::ScopedLock sl (getLock());

    stopTimer();

    if (options.doNotSave || file == juce::File())
        return SaveOutcome::failed;

    const auto changes = findChanges (valuesAsRead);

    if (changes.set.size() == 0 && changes.removed.isEmpty())
    {
        needsWriting = false;
        return SaveOutcome::written;
    }

    // A file that was not taken stays as it is until the user changes a setting, whenever the
    // timer or the owner asks for a save.
    if (keepingUnreadFile && findChanges (valuesAtSessionStart).onlyIncidental)
        return SaveOutcome::written;

    const auto outcome = writeFile (changes, lockWaitMs);

    if (outcome == SaveOutcome::written)
    {
        needsWriting = false;
        keepingUnreadFile = false;
        waitingForLock = false;
    }
    else if (outcome == SaveOutcome::lockBusy && ! closing)
    {
        // Whoever holds the lock is stopped or stuck in its save: the changes stay and are tried again
        // soon, so nothing waits on it and nothing is lost once it lets go.
        if (! waitingForLock)
            juce::Logger::writeToLog ("Couldn't save the settings file " + file.getFullPathName()
                                      + " now: its folder is locked by another process or instance; the changes are kept and saved once it is free");

        waitingForLock = true;

        if (options.millisecondsBeforeSaving >= 0)
            startTimer (lockRetryMs);
    }

    return outcome;
}

BoundedPropertiesFile::SaveOutcome BoundedPropertiesFile::writeFile (const Changes& changes, int lockWaitMs)
{
    const auto failed = [this] (const juce::String& reason)
    {
        juce::Logger::writeToLog ("Couldn't save the settings file " + file.getFullPathName() + ": " + reason
                                  + "; the file is left as it was");
        return SaveOutcome::failed;
    };

    const auto folder = file.getParentDirectory();

    if (! folder.createDirectory())
        return failed ("its folder cannot be created");

    const FolderLock lock (folder, lockWaitMs);

    if (lock.timedOut())
        return SaveOutcome::lockBusy;

    // While the folder is locked no save of ours is between writing and renaming: any temporary
    // file there was left by one that was killed. Unlocked, one may be another instance's.
    if (lock.isHeld())
        AtomicFile::removeLeftovers (file);

    // The changes go over what the other instances saved meanwhile; a file that cannot be taken
    // holds nothing to keep, and what this object holds replaces it.
    auto onDisk = readFile (file, options.ignoreCaseOfKeyNames);
    auto merged = onDisk.outcome == Contents::Outcome::read || onDisk.outcome == Contents::Outcome::missing
                    ? onDisk.values
                    : getAllProperties();
    applyChanges (merged, changes.set, changes.removed);

    // As juce::PropertiesFile writes it: a value that is XML is stored as a child element.
    juce::XmlElement doc (juce::String (fileTag.data(), fileTag.size()));

    for (int i = 0; i < merged.size(); ++i)
    {
        auto* e = doc.createNewChildElement (juce::String (valueTag.data(), valueTag.size()));
        e->setAttribute (nameAttribute, merged.getAllKeys()[i]);

        if (auto childElement = juce::parseXML (merged.getAllValues()[i]))
            e->addChildElement (childElement.release());
        else
            e->setAttribute (valueAttribute, merged.getAllValues()[i]);
    }

    juce::String reason;

    if (! AtomicFile::write (file, doc.toString(), &reason))
        return failed (reason);

    valuesAsRead = merged;
    holdValues (merged);
    return SaveOutcome::written;
}

void BoundedPropertiesFile::propertyChanged()
{
    sendChangeMessage();
    needsWriting = true;

    if (options.millisecondsBeforeSaving > 0)
        startTimer (options.millisecondsBeforeSaving);
    else if (options.millisecondsBeforeSaving == 0)
        saveIfNeeded();
}

void BoundedPropertiesFile::timerCallback()
{
    saveIfNeeded();
}
} // namespace quorvane
