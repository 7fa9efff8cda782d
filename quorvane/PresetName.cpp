#include "quorvane/PresetName.h"

namespace quorvane
{
namespace
{
    struct CodeRange
    {
        juce::juce_wchar first, last;
    };

    template <size_t size>
    bool isIn (const CodeRange (&ranges)[size], juce::juce_wchar c) noexcept
    {
        for (const auto& r : ranges)
            if (c >= r.first && c <= r.last)
                return true;

        return false;
    }

    // Unicode's White_Space property.
    constexpr CodeRange whiteSpace[] {
        { 0x0009, 0x000d }, { 0x0020, 0x0020 }, { 0x0085, 0x0085 }, { 0x00a0, 0x00a0 },
        { 0x1680, 0x1680 }, { 0x2000, 0x200a }, { 0x2028, 0x2029 }, { 0x202f, 0x202f },
        { 0x205f, 0x205f }, { 0x3000, 0x3000 },
    };

    // Unicode's Default_Ignorable_Code_Point property: what a renderer draws nothing for, and the
    // Braille pattern with no dots, which fonts draw as an empty cell.
    constexpr CodeRange drawnAsNothing[] {
        { 0x00ad, 0x00ad }, { 0x034f, 0x034f }, { 0x061c, 0x061c }, { 0x115f, 0x1160 },
        { 0x17b4, 0x17b5 }, { 0x180b, 0x180f }, { 0x200b, 0x200f }, { 0x202a, 0x202e },
        { 0x2060, 0x206f }, { 0x2800, 0x2800 }, { 0x3164, 0x3164 }, { 0xfe00, 0xfe0f },
        { 0xfeff, 0xfeff }, { 0xffa0, 0xffa0 }, { 0xfff0, 0xfff8 }, { 0x1bca0, 0x1bca3 },
        { 0x1d173, 0x1d17a }, { 0xe0000, 0xe0fff },
    };

    // C0, DEL and C1; the line and paragraph separators; the bidirectional controls, which
    // reorder what is shown around them (a name could show another extension than its own); the
    // interlinear annotation controls.
    constexpr CodeRange controls[] {
        { 0x0000, 0x001f }, { 0x007f, 0x009f }, { 0x061c, 0x061c }, { 0x200e, 0x200f },
        { 0x2028, 0x2029 }, { 0x202a, 0x202e }, { 0x2066, 0x2069 }, { 0xfff9, 0xfffb },
    };

    /** Controls that end a line or move to a column: in a name they stood between words. */
    bool separatesWords (juce::juce_wchar c) noexcept
    {
        return (c >= 0x0009 && c <= 0x000d) || c == 0x0085 || c == 0x2028 || c == 0x2029;
    }
} // namespace

bool PresetName::showsNothing (juce::juce_wchar c) noexcept
{
    return isIn (whiteSpace, c) || isIn (drawnAsNothing, c);
}

bool PresetName::isControl (juce::juce_wchar c) noexcept
{
    return isIn (controls, c);
}

juce::String PresetName::clean (const juce::String& name)
{
    juce::String kept;
    kept.preallocateBytes (name.getNumBytesAsUTF8());

    bool inBreak = false;

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (! isControl (c))
        {
            kept += c;
            inBreak = false;
        }
        else if (separatesWords (c) && ! inBreak)
        {
            // A run of them ("\r\n") leaves one blank.
            kept += ' ';
            inBreak = true;
        }
    }

    auto start = kept.getCharPointer();

    while (! start.isEmpty() && showsNothing (*start))
        ++start;

    auto end = start.findTerminatingNull();

    while (end != start)
    {
        auto previous = end;

        if (! showsNothing (*--previous))
            break;

        end = previous;
    }

    // Dots alone (with blanks, say) are no name either: the file is a hidden one ("..qpre"),
    // which a file manager does not show, and "." and ".." name folders.
    bool onlyDots = true;

    for (auto p = start; p != end && onlyDots;)
    {
        const auto c = p.getAndAdvance();
        onlyDots = c == '.' || showsNothing (c);
    }

    return onlyDots ? juce::String() : juce::String (start, end);
}
} // namespace quorvane
