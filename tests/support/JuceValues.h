#pragma once

// JUCE values as the tests compare them: gtest shows them by what they hold, not as "16-byte
// object <...>", and a file's bytes are read in one place.

#include <juce_core/juce_core.h>

#include <ostream>

namespace juce
{
inline void PrintTo (const String& s, std::ostream* os)        { *os << '"' << s << '"'; }
inline void PrintTo (const StringArray& a, std::ostream* os)   { *os << "{ \"" << a.joinIntoString ("\", \"") << "\" }"; }
inline void PrintTo (const File& f, std::ostream* os)          { *os << f.getFullPathName(); }

inline void PrintTo (const StringPairArray& pairs, std::ostream* os)
{
    *os << "{";
    for (int i = 0; i < pairs.size(); ++i)
        *os << (i == 0 ? " " : ", ") << pairs.getAllKeys()[i] << " = \"" << pairs.getAllValues()[i] << '"';
    *os << " }";
}

/** The size, and the first bytes as text with the others escaped: enough to tell a cut file, an
    old one and a new one apart. */
inline void PrintTo (const MemoryBlock& block, std::ostream* os)
{
    constexpr size_t shown = 160;
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    *os << block.getSize() << " bytes \"";

    for (size_t i = 0; i < juce::jmin (block.getSize(), shown); ++i)
    {
        const auto c = bytes[i];
        if (c == '\\' || c == '"')
            *os << '\\' << (char) c;
        else if (c >= 0x20 && c < 0x7f)
            *os << (char) c;
        else
            *os << "\\x" << String::toHexString ((int) c).paddedLeft ('0', 2);
    }

    *os << (block.getSize() > shown ? "\"..." : "\"");
}
} // namespace juce

namespace vorn_test
{
/** A file's bytes; empty when it cannot be read. */
inline juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}
} // namespace vorn_test
