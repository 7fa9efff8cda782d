#pragma once

#include <juce_core/juce_core.h>

namespace quorvane
{
/** Replacing a small file so that it is always either the old file or the whole new one: presets,
    the settings files and the standalone's state files are written this way, since a full disk or
    a crash must never leave a file cut short where the user's data was. */
struct AtomicFile
{
    /** Writes the bytes to a temporary file next to the target (same file system, hidden and
        without the target's extension, so no scan lists it), checks that all of them reached the
        disk, and renames it over the target. A target that is a symbolic link is followed: the
        file it leads to is replaced in its own folder and the link stays. A replaced file keeps
        its permissions. A link to a folder or to nothing is refused, as the readers refuse it.
        On any failure the target is left as it was, the temporary file is removed and false is
        returned, with the reason in failure when given. */
    static bool write (const juce::File& target, const void* data, size_t numBytes, juce::String* failure = nullptr);

    /** The same for text, written as UTF-8. */
    static bool write (const juce::File& target, const juce::String& text, juce::String* failure = nullptr);

    /** Removes the temporary files that writes of the target left behind when they were killed
        or crashed: this writer's own and those of JUCE's juce::XmlElement::writeTo, which earlier
        versions used for the settings. Only call it while no other writer of the target can be
        between creating and renaming its temporary file. Returns how many were removed. */
    static int removeLeftovers (const juce::File& target);
};
} // namespace quorvane
