#pragma once

#include <juce_core/juce_core.h>

namespace quorvane
{
/** Replacing a small file so that it is always either the old file or the whole new one: presets,
    the settings files and the standalone's state files are written this way, since a full disk, a
    crash or a power loss must never leave a file cut short where the user's data was. */
struct AtomicFile
{
    /** Writes the bytes to a temporary file next to the target (same file system, hidden, with a
        short name of its own, so that any name that fits the file system can be written and no
        scan lists it), syncs it to the disk, renames it over the target and then syncs the
        folder, so that after a power loss the name leads to the old contents or the whole new
        ones. A target that is a symbolic link is followed: the file it leads to is replaced in
        its own folder and the link stays. A replaced file keeps its permissions; a second hard
        link to it keeps the old contents, since the name is given a new file. A link to a folder
        or to nothing is refused, as the readers refuse it. On any failure false is returned,
        with the reason (the system's, where it gave one) in failure when given, and the
        temporary file is removed; the target is left as it was, except when only the sync of
        the folder failed: the new file is then in place but may not survive a power loss. */
    static bool write (const juce::File& target, const void* data, size_t numBytes, juce::String* failure = nullptr);

    /** The same for text, written as UTF-8. */
    static bool write (const juce::File& target, const juce::String& text, juce::String* failure = nullptr);

    /** Removes the temporary files that writes of the target left behind when they were killed
        or crashed: this writer's own, those of its earlier versions and those of JUCE's
        juce::XmlElement::writeTo, which earlier versions used for the settings. Only call it while
        no other writer of the target can be between creating and renaming its temporary file.
        Returns how many were removed. */
    static int removeLeftovers (const juce::File& target);
};
} // namespace quorvane
