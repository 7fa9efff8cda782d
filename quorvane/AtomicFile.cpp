#include "quorvane/AtomicFile.h"

#include <filesystem>
#include <system_error>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <cerrno>
 #include <climits>
 #include <cstdlib>
 #include <cstring>
 #include <sys/stat.h>
#endif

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

    struct ResolvedTarget
    {
        juce::File file;          // the file to replace
        juce::String problem;     // why nothing is written, if so
    };

    /** The file a target names: itself, or the file a symbolic link (or a chain of them) leads
        to, which is what the user keeps their data in. Renaming over the link would replace the
        link with a plain file and leave its target with the old contents. */
    ResolvedTarget resolveLink (const juce::File& target)
    {
       #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
        struct stat info {};
        if (::lstat (target.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISLNK (info.st_mode))
            return { target, {} };

        char real[PATH_MAX];
        if (::realpath (target.getFullPathName().toRawUTF8(), real) == nullptr || ::stat (real, &info) != 0)
        {
            const auto error = errno;
            return { target, error == ENOENT ? juce::String ("it is a link to nothing")
                                             : "its link cannot be followed (" + juce::String (std::strerror (error)) + ")" };
        }

        if (S_ISDIR (info.st_mode))
            return { target, "it is a link to a folder" };

        if (! S_ISREG (info.st_mode))
            return { target, "it is a link to something that is not a file" };

        return { juce::File (juce::String::fromUTF8 (real)), {} };
       #else
        return { target, {} };
       #endif
    }

    /** Gives the new file the permissions of the file it replaces; a new file keeps the default. */
    bool keepPermissions (const juce::File& replaced, const juce::File& newFile)
    {
       #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
        struct stat info {};
        if (::stat (replaced.getFullPathName().toRawUTF8(), &info) != 0)
            return true;

        return ::chmod (newFile.getFullPathName().toRawUTF8(), info.st_mode & 07777) == 0;
       #else
        juce::ignoreUnused (replaced, newFile);
        return true;
       #endif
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
    return write (target, text.toRawUTF8(), text.getNumBytesAsUTF8(), failure);
}

bool AtomicFile::write (const juce::File& target, const void* data, size_t numBytes, juce::String* failure)
{
    const auto resolved = resolveLink (target);

    if (resolved.problem.isNotEmpty())
        return fail (failure, resolved.problem);

    const auto& file = resolved.file;

    if (file.isDirectory())
        return fail (failure, "it is a folder");

    if (! file.getParentDirectory().isDirectory())
        return fail (failure, "its folder does not exist");

    juce::TemporaryFile temporary (temporarySiblingFor (file), juce::TemporaryFile::useHiddenFile);
    const auto& temporaryFile = temporary.getFile();

    {
        juce::FileOutputStream out (temporaryFile, 16384);

        if (! out.openedOk())
            return fail (failure, "no file can be written in its folder (" + out.getStatus().getErrorMessage() + ")");

        const auto wrote = out.write (data, numBytes);
        out.flush();

        if (! wrote || out.getStatus().failed())
            return fail (failure, "the new file could not be written (" + out.getStatus().getErrorMessage() + ")");
    }

    // The stream ignores a short write of its last buffer (a full disk); the size on disk tells.
    const auto written = temporaryFile.getSize();
    if (written != (juce::int64) numBytes)
        return fail (failure, "only " + juce::String (written) + " of " + juce::String ((juce::int64) numBytes)
                                  + " bytes reached the disk; is it full?");

    // A file the user keeps private stays private.
    if (! keepPermissions (file, temporaryFile))
        return fail (failure, "its permissions could not be given to the new file");

    std::error_code error;
    std::filesystem::rename (toFileSystemPath (temporaryFile), toFileSystemPath (file), error);

    if (error)
        return fail (failure, "it could not be replaced (" + juce::String (error.message()) + ")");

    return true;
}

int AtomicFile::removeLeftovers (const juce::File& link)
{
    // The writes of a link's file leave their temporaries beside that file.
    const auto resolved = resolveLink (link);
    const auto& target = resolved.file;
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
