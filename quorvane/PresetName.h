#pragma once

#include <juce_core/juce_core.h>

namespace quorvane
{
/** A preset's name is its file's name, shown in the browser, the menu and the host's program list.
    Every path that makes a preset file name (the save dialog's name, the name typed into the file
    chooser) passes through here, so no such name carries a control character, starts or ends with
    something that shows nothing, or consists of nothing visible at all or of dots alone. */
struct PresetName
{
    /** The name as a file may carry it: every control character (C0, DEL, C1, the line and
        paragraph separators, the bidirectional and annotation controls) is gone, a run of those
        that break a line or move to a column (tab, line feed, CR, ...) leaving one blank in its
        place, and whatever shows nothing is trimmed from both ends. Empty when nothing visible
        was left, or only dots. */
    static juce::String clean (const juce::String& name);

    /** Whether the character shows nothing: Unicode's white space, its default-ignorable code
        points (zero-width spaces and joiners, fillers such as U+3164, the byte-order mark,
        variation selectors, tags, format controls) and the blank Braille pattern. */
    static bool showsNothing (juce::juce_wchar c) noexcept;

    /** Whether the character is one that no file name gets. */
    static bool isControl (juce::juce_wchar c) noexcept;
};
} // namespace quorvane
