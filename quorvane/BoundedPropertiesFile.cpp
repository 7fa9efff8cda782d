#include "quorvane/BoundedPropertiesFile.h"

#include "quorvane/BoundedXmlReader.h"
#include "quorvane/StateReader.h"

#include <vector>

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
      options (o)
{
    // What is written is always JUCE's XML format, and nothing here takes a process lock.
    jassert (options.storageFormat == juce::PropertiesFile::storeAsXML);
    jassert (options.processLock == nullptr);

    takeFile();
}

BoundedPropertiesFile::BoundedPropertiesFile (const juce::PropertiesFile::Options& o)
    : BoundedPropertiesFile (o.getDefaultFile(), o)
{
}

BoundedPropertiesFile::~BoundedPropertiesFile()
{
    saveIfNeeded();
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
    const auto contents = readFile (file, options.ignoreCaseOfKeyNames);

    if (contents.outcome == Contents::Outcome::read)
    {
        const juce::ScopedLock sl (getLock());
        getAllProperties().addArray (contents.values);
    }

    readProblem = contents.reason;
    keepingUnreadFile = readProblem.isNotEmpty();
    return ! keepingUnreadFile;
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
    const juce::ScopedLock sl (getLock());

    stopTimer();

    if (options.doNotSave
         || file == juce::File()
         || file.isDirectory()
         || ! file.getParentDirectory().createDirectory())
        return false;

    // As juce::PropertiesFile writes it: a value that is XML is stored as a child element.
    juce::XmlElement doc (juce::String (fileTag.data(), fileTag.size()));
    const auto& props = getAllProperties();

    for (int i = 0; i < props.size(); ++i)
    {
        auto* e = doc.createNewChildElement (juce::String (valueTag.data(), valueTag.size()));
        e->setAttribute (nameAttribute, props.getAllKeys()[i]);

        if (auto childElement = juce::parseXML (props.getAllValues()[i]))
            e->addChildElement (childElement.release());
        else
            e->setAttribute (valueAttribute, props.getAllValues()[i]);
    }

    // Written to a temporary file that then replaces the old one, which is never opened.
    if (! doc.writeTo (file, {}))
        return false;

    needsWriting = false;
    keepingUnreadFile = false;
    return true;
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
