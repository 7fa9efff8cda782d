#include "quorvane/AtomicFile.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <cerrno>
 #include <climits>
 #include <cstdlib>
 #include <cstring>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#else
 #include <filesystem>
 #include <system_error>
#endif

namespace quorvane
{
namespace
{
   #if ! (JUCE_LINUX || JUCE_BSD || JUCE_MAC)
    std::filesystem::path toFileSystemPath (const juce::File& file)
    {
       #if JUCE_WINDOWS
        return std::filesystem::path (file.getFullPathName().toWideCharPointer());
       #else
        return std::filesystem::path (file.getFullPathName().toStdString());
       #endif
    }
   #endif

    bool fail (juce::String* failure, const juce::String& reason)
    {
        if (failure != nullptr)
            *failure = reason;

        return false;
    }

    /** Whether the name is prefix + at most eight hex digits + suffix: the form of this writer's
        temporary files and of those juce::TemporaryFile names (stem + "_temp" + hex digits +
        extension, with a leading dot when hidden). */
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

    /** A tag of the target's name in its temporary files' names (FNV-1a of its UTF-8 bytes), so
        that the clean-up of one file's leftovers leaves another's writes in the same folder alone,
        however long the names are. */
    juce::String tagOf (const juce::File& target)
    {
        const auto name = target.getFileName();
        juce::uint32 hash = 2166136261u;
        for (const auto* c = name.toRawUTF8(); *c != 0; ++c)
            hash = (hash ^ (juce::uint8) *c) * 16777619u;

        return juce::String::toHexString ((juce::int64) hash).paddedLeft ('0', 8);
    }

    /** The temporary files of write(): "." + the target's tag + "-" + eight random hex digits +
        ".tmp", 22 bytes whatever the target's name, so that any name that fits the file system
        can be replaced. */
    constexpr int randomDigits = 8;
    const char* const temporarySuffix = ".tmp";

    juce::String temporaryPrefixFor (const juce::File& target)
    {
        return "." + tagOf (target) + "-";
    }

    /** Names earlier versions gave their temporary files: the target's name with ".tmp" added,
        hidden, as juce::TemporaryFile names it. */
    juce::String earlierPrefixFor (const juce::File& target)
    {
        return "." + target.getFileName() + "_temp";
    }

   #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    /** The system's words for an error number. */
    juce::String reasonOf (int error)
    {
        return juce::String (std::strerror (error));
    }

    /** The temporary file, open for writing, removed when it goes unless it was renamed. */
    class Temporary
    {
    public:
        explicit Temporary (const juce::File& target)
        {
            juce::Random random;
            const auto folder = target.getParentDirectory();

            // O_EXCL: a name another write holds at the same moment is never shared.
            for (int attempt = 0; attempt < 100; ++attempt)
            {
                const auto digits = juce::String::toHexString ((juce::int64) (juce::uint32) random.nextInt()).paddedLeft ('0', randomDigits);
                file = folder.getChildFile (temporaryPrefixFor (target) + digits + temporarySuffix);
                descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);

                if (descriptor >= 0 || errno != EEXIST)
                    break;
            }

            error = descriptor < 0 ? errno : 0;
            created = descriptor >= 0;
        }

        ~Temporary()
        {
            if (descriptor >= 0)
                ::close (descriptor);

            if (created && ! renamed)
                ::unlink (file.getFullPathName().toRawUTF8());
        }

        /** Writes every byte, or gives the error that stopped it. */
        int writeAll (const void* data, size_t numBytes) const
        {
            auto* bytes = static_cast<const char*> (data);

            while (numBytes > 0)
            {
                const auto written = ::write (descriptor, bytes, juce::jmin (numBytes, (size_t) 1 << 30));

                if (written < 0 && errno == EINTR)
                    continue;
                if (written < 0)
                    return errno;
                if (written == 0)
                    return ENOSPC;      // not an error the system names, but no byte more goes

                bytes += written;
                numBytes -= (size_t) written;
            }

            return 0;
        }

        /** Closes the file; its error is one that a file system that writes late (NFS, say)
            gives only here. */
        int close()
        {
            const auto result = ::close (descriptor);
            descriptor = -1;
            return result == 0 ? 0 : errno;
        }

        juce::File file;
        int descriptor = -1;
        int error = 0;              // why it could not be made
        bool created = false, renamed = false;

        JUCE_DECLARE_NON_COPYABLE (Temporary)
    };

    /** Syncs a file or folder's contents to the disk. A file system that cannot sync at all says
        EINVAL, which is not a failure of this write. */
    int sync (int descriptor)
    {
        return ::fsync (descriptor) == 0 || errno == EINVAL ? 0 : errno;
    }

    int syncFolder (const juce::File& folder)
    {
        const auto descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (descriptor < 0)
            return errno;

        auto error = sync (descriptor);

        if (::close (descriptor) != 0 && error == 0)
            error = errno;

        return error;
    }
   #endif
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

   #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    Temporary temporary (file);

    if (temporary.descriptor < 0)
        return fail (failure, "no file can be written in its folder (" + reasonOf (temporary.error) + ")");

    // A file the user keeps private stays private, from its first byte on.
    struct stat replaced {};
    if (::stat (file.getFullPathName().toRawUTF8(), &replaced) == 0 && ::fchmod (temporary.descriptor, replaced.st_mode & 07777) != 0)
        return fail (failure, "its permissions could not be given to the new file (" + reasonOf (errno) + ")");

    // Every byte on the disk before the name leads to them: a file system may otherwise put the
    // rename there first, and a power loss then leaves the name with no data.
    auto error = temporary.writeAll (data, numBytes);

    if (error == 0)
        error = sync (temporary.descriptor);

    if (const auto closeError = temporary.close(); error == 0)
        error = closeError;

    if (error != 0)
        return fail (failure, "the new file could not be written (" + reasonOf (error) + ")");

    if (::rename (temporary.file.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
        return fail (failure, "it could not be replaced (" + reasonOf (errno) + ")");

    temporary.renamed = true;

    // The rename itself is on the disk only once the folder is.
    if (const auto folderError = syncFolder (file.getParentDirectory()); folderError != 0)
        return fail (failure, "the new file is in place, but its folder could not be synced (" + reasonOf (folderError)
                                  + "), so a power loss may undo it");

    return true;
   #else
    const auto temporaryFile = file.getParentDirectory().getChildFile (temporaryPrefixFor (file)
                                                                       + juce::String::toHexString (juce::Random::getSystemRandom().nextInt())
                                                                       + temporarySuffix);
    juce::String writeProblem;
    {
        juce::FileOutputStream out (temporaryFile, 16384);

        if (! out.openedOk())
            return fail (failure, "no file can be written in its folder (" + out.getStatus().getErrorMessage() + ")");

        if (! out.write (data, numBytes) || (out.flush(), out.getStatus().failed()))
            writeProblem = "the new file could not be written (" + out.getStatus().getErrorMessage() + ")";
    }

    if (writeProblem.isEmpty() && temporaryFile.getSize() != (juce::int64) numBytes)
        writeProblem = "the new file could not be written (not every byte reached the disk)";

    std::error_code renameError;
    if (writeProblem.isEmpty())
        std::filesystem::rename (toFileSystemPath (temporaryFile), toFileSystemPath (file), renameError);

    if (renameError)
        writeProblem = "it could not be replaced (" + juce::String (renameError.message()) + ")";

    if (writeProblem.isEmpty())
        return true;

    temporaryFile.deleteFile();
    return fail (failure, writeProblem);
   #endif
}

int AtomicFile::removeLeftovers (const juce::File& link)
{
    // The writes of a link's file leave their temporaries beside that file.
    const auto resolved = resolveLink (link);
    const auto& target = resolved.file;
    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory())
        return 0;

    const auto ownPrefix = temporaryPrefixFor (target);
    const auto earlierPrefix = earlierPrefixFor (target);
    const auto jucePrefix = target.getFileNameWithoutExtension() + "_temp";
    const auto juceSuffix = target.getFileExtension();

    int removed = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        const auto name = file.getFileName();

        if ((isTemporaryName (name, ownPrefix, temporarySuffix) || isTemporaryName (name, earlierPrefix, temporarySuffix)
             || isTemporaryName (name, jucePrefix, juceSuffix))
             && ! file.isSymbolicLink() && file.deleteFile())
            ++removed;
    }

    return removed;
}
} // namespace quorvane
