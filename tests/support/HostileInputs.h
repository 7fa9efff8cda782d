#pragma once

// Hostile state chunks and preset files, generated on the spot (nothing large is committed): the
// shapes a damaged disk, a careless tool or a hostile download can hand the plug-in. Used by the
// tests and by bench/bench_hostile_input.

#include <juce_audio_processors/juce_audio_processors.h>

#include "support/LogWatch.h"
#include "support/TimeScale.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace vorn_test::hostile
{
using vorn_test::LogWatch;

/** A state chunk as JUCE writes one: "VC2!", the text's length, the text and a zero byte. */
inline juce::MemoryBlock chunkOfBytes (std::string_view text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock chunkOf (const juce::String& text)
{
    return chunkOfBytes ({ text.toRawUTF8(), text.getNumBytesAsUTF8() });
}

/** The root element's opening tag with the properties every state carries. */
inline juce::String rootOpen (const juce::String& rootTag = "vorn", const juce::String& extraAttributes = {})
{
    return "<" + rootTag + " version=\"1.0.1\"" + extraAttributes + ">";
}

/** A state whose root holds elements nested this deep (the root not counted). */
inline juce::String nested (int depth, const juce::String& rootTag = "vorn")
{
    juce::MemoryOutputStream out;
    out << rootOpen (rootTag);
    for (int i = 0; i < depth; ++i)
        out << "<g>";
    for (int i = 0; i < depth; ++i)
        out << "</g>";
    out << "</" << rootTag << ">";
    return out.toString();
}

/** A state with one attribute of about this many bytes, made only of "&amp;" escapes. */
inline juce::String entityAttribute (int bytes, const juce::String& attributeName = "description")
{
    juce::MemoryOutputStream out;
    out << "<vorn version=\"1.0.1\" " << attributeName << "=\"";
    for (int i = 0; i < bytes / 5; ++i)
        out << "&amp;";
    out << "\"><PARAM id=\"threshold_single\" value=\"-3\"/></vorn>";
    return out.toString();
}

/** A state of about this many bytes of PARAM elements. */
inline juce::String manyParameters (size_t bytes)
{
    const juce::String element ("<PARAM id=\"threshold_single\" value=\"-2\"/>");
    juce::MemoryOutputStream out;
    out.preallocate (bytes + 64);
    out << rootOpen();
    while (out.getDataSize() < bytes)
        out << element;
    out << "</vorn>";
    return out.toString();
}

/** A preset that names an external document type and takes its author from an entity of it. */
inline juce::String withExternalDoctype (const juce::String& systemId)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE vorn SYSTEM \"" + systemId + "\">\r\n"
           "<vorn version=\"1.0.1\" author=\"&who;\" description=\"\" categories=\"\">\r\n"
           "  <PARAM id=\"threshold_single\" value=\"-4\"/>\r\n</vorn>\r\n";
}

/** The document type the preset above points at, in a file beside it. */
inline juce::String siblingDoctype (const juce::String& secret)
{
    return "<!ENTITY who \"" + secret + "\">";
}

/** A state whose parameter values are not numbers. */
inline juce::String nonNumericValues()
{
    return rootOpen() + "<PARAM id=\"threshold_single\" value=\"loud\"/><PARAM id=\"gain_single\" value=\"\"/>"
                        "<PARAM id=\"shape_single\" value=\"0.5\"/></vorn>";
}

/** A symbolic link; false when it could not be made. */
inline bool makeLink (const juce::File& link, const juce::String& target)
{
    link.getParentDirectory().createDirectory();
    return ::symlink (target.toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0;
}

inline bool makeFifo (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
}

/** A listening Unix socket bound at the path; the descriptor is returned (-1 on failure) and
    must be closed by the caller. */
inline int makeSocket (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    const auto path = file.getFullPathName();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if ((size_t) path.getNumBytesAsUTF8() >= sizeof (address.sun_path))
        return -1;
    std::strcpy (address.sun_path, path.toRawUTF8());

    ::unlink (path.toRawUTF8());
    const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    if (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 || ::listen (fd, 1) != 0)
    {
        ::close (fd);
        return -1;
    }
    return fd;
}
//==============================================================================
inline double millisecondsOf (const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

/** Keeps a test that blocks from hanging the suite: once the time is up it opens each FIFO for
    writing and closes it again, so a reader blocked on one sees its end, and reports that it
    had to. It goes on doing so until it is destroyed, for a reader that opens a FIFO again. */
class Watchdog
{
public:
    explicit Watchdog (std::vector<juce::File> fifosToRelease, std::chrono::seconds limit = std::chrono::seconds (20))
        : fifos (std::move (fifosToRelease)),
          thread ([this, limit]
          {
              std::unique_lock<std::mutex> lock (mutex);
              // The limit is the Release build's; a sanitizer build's slowness grows it.
              if (condition.wait_for (lock, limit * vorn_test::timeScale, [this] { return stopped; }))
                  return;

              fired = true;
              do
              {
                  for (const auto& fifo : fifos)
                      if (const int fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
                          ::close (fd);
              }
              while (! condition.wait_for (lock, std::chrono::milliseconds (20), [this] { return stopped; }));
          })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            stopped = true;
        }
        condition.notify_all();
        thread.join();
    }

    std::atomic<bool> fired { false };

private:
    std::vector<juce::File> fifos;
    std::mutex mutex;
    std::condition_variable condition;
    bool stopped = false;
    std::thread thread;
};

/** Caps the process's address space while it lives, at what it uses now plus some headroom, so a
    reader that runs away with a device throws std::bad_alloc at once instead of taking the
    machine's memory. Does nothing when a limit is already set or under a sanitizer, whose shadow
    memory needs the whole space. */
class ScopedAddressSpaceLimit
{
public:
    explicit ScopedAddressSpaceLimit (juce::uint64 headroom = 2ull << 30)
    {
        const auto status = juce::File ("/proc/self/status").loadFileAsString();
        const auto inUse = (juce::uint64) status.fromFirstOccurrenceOf ("VmSize:", false, false).trim().getLargeIntValue() << 10;

        if (getrlimit (RLIMIT_AS, &previous) != 0 || previous.rlim_cur != RLIM_INFINITY || inUse == 0 || inUse > (64ull << 30))
            return;

        const rlimit capped { (rlim_t) (inUse + headroom), previous.rlim_max };
        active = setrlimit (RLIMIT_AS, &capped) == 0;
    }

    ~ScopedAddressSpaceLimit()
    {
        if (active)
            setrlimit (RLIMIT_AS, &previous);
    }

private:
    rlimit previous {};
    bool active = false;
};
} // namespace vorn_test::hostile
