#include "quorvane/AtomicFile.h"

#include <filesystem>
#include <system_error>

namespace quorvane
{
namespace
{
    std::filesystem::path toFileSystemPath (const juce::File& file)
    {
       #if JUCE_WINDOWS
        return std::filesystem::path (file.getFullPathName().toWideCharPointer());
       #else
        return std::filesystem::path (file.getFullPathName().toStdString());
       #endif
    }

    bool fail (juce::String* failure, const juce::String& reason)
    {
        if (failure != nullptr)
            *failure = reason;

        return false;
    }

    /** The name juce::TemporaryFile gives a temporary file for target, random part aside:
        stem + "_temp" + hex digits + extension, with a leading dot when hidden. */
    bool isTemporaryName (const juce::String& name, const juce::String& prefix, const juce::String& suffix)
    {
        if (! name.startsWith (prefix) || ! name.endsWith (suffix) || name.length() <= prefix.length() + suffix.length())
            return false;

        const auto random = name.substring (prefix.length(), name.length() - suffix.length());
        return random.length() <= 8 && random.containsOnly ("0123456789abcdef");
    }

    /** The temporary file write() uses: the target's name with ".tmp" added, hidden. Not made
        with getSiblingFile, which takes a name that starts with "~" for a path of its own. */
    juce::File temporarySiblingFor (const juce::File& target)
    {
        return juce::File (target.getFullPathName() + ".tmp");
    }
} // namespace

bool AtomicFile::write (const juce::File& target, const juce::String& text, juce::String* failure)
{
    if (target.isDirectory())
        return fail (failure, "it is a folder");

    if (! target.getParentDirectory().isDirectory())
        return fail (failure, "its folder does not exist");

    const auto* bytes = text.toRawUTF8();
    const auto numBytes = text.getNumBytesAsUTF8();

    juce::TemporaryFile temporary (temporarySiblingFor (target), juce::TemporaryFile::useHiddenFile);
    const auto& temporaryFile = temporary.getFile();

    {
        juce::FileOutputStream out (temporaryFile, 16384);

        if (! out.openedOk())
            return fail (failure, "no file can be written in its folder (" + out.getStatus().getErrorMessage() + ")");

        const auto wrote = out.write (bytes, numBytes);
        out.flush();

        if (! wrote || out.getStatus().failed())
            return fail (failure, "the new file could not be written (" + out.getStatus().getErrorMessage() + ")");
    }

    // The stream ignores a short write of its last buffer (a full disk); the size on disk tells.
    const auto written = temporaryFile.getSize();
    if (written != (juce::int64) numBytes)
        return fail (failure, "only " + juce::String (written) + " of " + juce::String ((juce::int64) numBytes)
                                  + " bytes reached the disk; is it full?");

    std::error_code error;
    std::filesystem::rename (toFileSystemPath (temporaryFile), toFileSystemPath (target), error);

    if (error)
        return fail (failure, "it could not be replaced (" + juce::String (error.message()) + ")");

    return true;
}

int AtomicFile::removeLeftovers (const juce::File& target)
{
    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory())
        return 0;

    const auto own = temporarySiblingFor (target);
    const juce::String ownPrefix = "." + own.getFileNameWithoutExtension() + "_temp";
    const auto ownSuffix = own.getFileExtension();
    const auto jucePrefix = target.getFileNameWithoutExtension() + "_temp";
    const auto juceSuffix = target.getFileExtension();

    int removed = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        const auto name = file.getFileName();

        if ((isTemporaryName (name, ownPrefix, ownSuffix) || isTemporaryName (name, jucePrefix, juceSuffix))
             && ! file.isSymbolicLink() && file.deleteFile())
            ++removed;
    }

    return removed;
}
} // namespace quorvane
