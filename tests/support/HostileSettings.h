#pragma once

// Hostile settings files for the plug-in's "settings.settings" and the standalone's
// "Vorn.settings", made on the spot: each holds values a test can see if the file was taken
// (a scale of 2 for the plug-in, a window position for the standalone), wrapped in the shape that
// must make the file be ignored. Used by the unit, hosting and application tests.

#include "support/HostileInputs.h"

#include <juce_core/juce_core.h>

#include <sys/stat.h>

#include <vector>

namespace vorn_test::hostile_settings
{
enum class Shape
{
    valid,          // taken as it is
    deepNesting,    // elements 30 000 levels deep inside a value
    fifo,           // a named pipe instead of a file
    huge,           // 50 MB
    documentType,   // a DOCTYPE before the root
    deepXmlValue    // a "val" that is XML 30 000 levels deep once unescaped
};

struct Case
{
    const char* name;
    Shape shape;
    const char* logged;     // what the log line names; nullptr for the valid file
};

inline const std::vector<Case>& cases()
{
    static const std::vector<Case> table {
        { "Valid",        Shape::valid,        nullptr },
        { "DeepNesting",  Shape::deepNesting,  "elements nested deeper than 32 levels" },
        { "Fifo",         Shape::fifo,         "not a regular file" },
        { "Huge",         Shape::huge,         "larger than 1 MB" },
        { "DocumentType", Shape::documentType, "a document type declaration" },
        { "DeepXmlValue", Shape::deepXmlValue, "the value of \"audioSetup\" is XML that is not read" },
    };
    return table;
}

/** The values written into every file: for the plug-in, or for the standalone. */
using Values = std::vector<std::pair<juce::String, juce::String>>;

inline Values pluginValues()      { return { { "scale", "2.0" }, { "theme", "Ice" } }; }
inline Values standaloneValues()  { return { { "windowX", "150" }, { "windowY", "100" }, { "shouldMuteInput", "1" } }; }

constexpr int hostileDepth = 30000;

/** Writes the file in this shape, with the values in it (as attributes, as JUCE writes them). */
inline bool write (const juce::File& file, Shape shape, const Values& values)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    if (shape == Shape::fifo)
        return hostile::makeFifo (file);

    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";

    if (shape == Shape::documentType)
        out << "<!DOCTYPE PROPERTIES [<!ENTITY part \"value\">]>\n";

    out << "<PROPERTIES>\n";
    for (const auto& [name, value] : values)
        out << "  <VALUE name=\"" << name << "\" val=\"" << value << "\"/>\n";

    if (shape == Shape::deepNesting)
    {
        out << "  <VALUE name=\"layout\">";
        for (int i = 0; i < hostileDepth; ++i)
            out << "<g>";
        for (int i = 0; i < hostileDepth; ++i)
            out << "</g>";
        out << "</VALUE>\n";
    }
    else if (shape == Shape::deepXmlValue)
    {
        out << "  <VALUE name=\"audioSetup\" val=\"";
        for (int i = 0; i < hostileDepth; ++i)
            out << "&lt;g&gt;";
        out << "\"/>\n";
    }
    else if (shape == Shape::huge)
    {
        out << "  <VALUE name=\"padding\" val=\"";
        const juce::String block (std::string (1 << 16, 'x'));
        for (int i = 0; i < 50 * 16; ++i)
            out << block;
        out << "\"/>\n";
    }

    out << "</PROPERTIES>\n";
    return file.replaceWithData (out.getData(), out.getDataSize());
}

/** What a file is on disk, to tell that nothing replaced or changed it. */
struct Fingerprint
{
    bool exists = false;
    mode_t type = 0;
    juce::int64 size = 0, modified = 0;
    ino_t inode = 0;
    juce::String digest;    // of a regular file's bytes

    bool operator== (const Fingerprint& other) const
    {
        return exists == other.exists && type == other.type && size == other.size && modified == other.modified
            && inode == other.inode && digest == other.digest;
    }

    juce::String describe() const
    {
        return exists ? "type " + juce::String ((int) type) + ", " + juce::String (size) + " bytes, inode "
                            + juce::String ((juce::int64) inode) + ", modified " + juce::String (modified)
                      : juce::String ("missing");
    }
};

inline Fingerprint fingerprint (const juce::File& file)
{
    Fingerprint f;
    struct stat info {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return f;

    f.exists = true;
    f.type = info.st_mode & S_IFMT;
    f.size = (juce::int64) info.st_size;
    f.modified = (juce::int64) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
    f.inode = info.st_ino;

    // Never opened unless it is a regular file: a FIFO would block.
    if (S_ISREG (info.st_mode))
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        f.digest = juce::String::toHexString ((juce::int64) std::hash<std::string_view>() (
            { static_cast<const char*> (bytes.getData()), bytes.getSize() }));
    }

    return f;
}
} // namespace vorn_test::hostile_settings
