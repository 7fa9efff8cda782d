#include "quorvane/QuorvaneLogger.h"

#include "quorvane/ProductInfo.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane
{
namespace
{
constexpr const char* oldLogName = "log.old.log";

/* The loggers that owners hold. JUCE's writeToLog reads its current-logger pointer without a lock
   and then calls through it, so nothing can tell when a thread that has just read the pointer is
   done with the logger it found. A logger that was handed out is therefore never destroyed while
   the binary is loaded: when its owner goes it waits here for the next owner, and a thread still
   writing through it meanwhile writes a whole entry to the same file. The pointer is one aligned
   word, set only under this lock; a reader sees the old logger or the new one, both alive. */
class Loggers
{
public:
    ~Loggers()
    {
        // The binary is unloading: JUCE must not be left pointing at a logger about to go.
        const juce::ScopedLock sl (lock);
        const auto* current = juce::Logger::getCurrentLogger();
        if (std::any_of (all.begin(), all.end(), [current] (const auto& l) { return l.get() == current; }))
            juce::Logger::setCurrentLogger (nullptr);
    }

    QuorvaneLogger& take()
    {
        const juce::ScopedLock sl (lock);
        QuorvaneLogger* logger = nullptr;

        if (idle.empty())
        {
            all.push_back (std::make_unique<QuorvaneLogger>());
            logger = all.back().get();
        }
        else
        {
            logger = idle.back();
            idle.pop_back();
        }

        live.push_back (logger);
        juce::Logger::setCurrentLogger (logger);
        return *logger;
    }

    /** A logger that was current makes way for the newest live one, if any. */
    void giveBack (QuorvaneLogger& logger)
    {
        const juce::ScopedLock sl (lock);
        live.erase (std::find (live.begin(), live.end(), &logger));
        idle.push_back (&logger);

        if (juce::Logger::getCurrentLogger() == &logger)
            juce::Logger::setCurrentLogger (live.empty() ? nullptr : live.back());
    }

private:
    juce::CriticalSection lock;
    std::vector<std::unique_ptr<QuorvaneLogger>> all;
    std::vector<QuorvaneLogger*> idle;
    std::vector<QuorvaneLogger*> live;      // oldest first
};

Loggers& loggers()
{
    static Loggers instance;
    return instance;
}

//==============================================================================
void appendHex (std::string& out, unsigned int value, int digits)
{
    static constexpr const char* hex = "0123456789abcdef";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += hex[(value >> shift) & 0xf];
}

/** The message as UTF-8 on one line: C0 controls and DEL as \n, \r or \xNN, and the Unicode
    line ends (NEL, the rest of C1, the line and paragraph separators) as \uNNNN. */
std::string escapedForOneLine (const juce::String& message)
{
    const std::string text (message.toRawUTF8(), message.getNumBytesAsUTF8());
    std::string out;
    out.reserve (text.size());

    for (size_t i = 0; i < text.size(); ++i)
    {
        const auto c = (unsigned char) text[i];
        const auto next = i + 1 < text.size() ? (unsigned char) text[i + 1] : 0u;
        const auto third = i + 2 < text.size() ? (unsigned char) text[i + 2] : 0u;

        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || c == 0x7f)
        {
            out += "\\x";
            appendHex (out, c, 2);
        }
        else if (c == 0xc2 && next >= 0x80 && next < 0xa0)
        {
            out += "\\u00";
            appendHex (out, next, 2);
            ++i;
        }
        else if (c == 0xe2 && next == 0x80 && (third == 0xa8 || third == 0xa9))
        {
            out += third == 0xa8 ? "\\u2028" : "\\u2029";
            i += 2;
        }
        else
            out += (char) c;
    }

    if (out.size() > (size_t) QuorvaneLogger::maxMessageBytes)
    {
        auto end = (size_t) QuorvaneLogger::maxMessageBytes;
        while (end > 0 && ((unsigned char) out[end] & 0xc0) == 0x80)
            --end;
        out.resize (end);
        out += "\xe2\x80\xa6";
    }

    return out;
}

//==============================================================================
struct Descriptor
{
    explicit Descriptor (int d) : fd (d) {}
    ~Descriptor()   { if (fd >= 0) ::close (fd); }
    int fd;
};

bool sameFile (const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/** Takes the open file's lock, waiting at most QuorvaneLogger::lockWaitMs. */
bool lockFile (int fd)
{
    const auto giveUpAt = juce::Time::getMillisecondCounter() + (juce::uint32) QuorvaneLogger::lockWaitMs;

    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (juce::Time::getMillisecondCounter() >= giveUpAt)
            return false;
        juce::Thread::sleep (1);
    }
}

bool writeWhole (int fd, const std::string& bytes)
{
    for (size_t written = 0; written < bytes.size();)
    {
        const auto n = ::write (fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += (size_t) n;
    }
    return true;
}

/** Appends the entry with one write while the file's lock is held. A file that the entry would take
    past the bound is moved aside first, under the lock and only while its name still names it:
    writers that find it full at once move it once, and each then writes to the new file. Without
    the lock in time the entry is appended all the same, and the file is not moved. Anything but a
    regular file is not written to (a FIFO is not even waited for). */
void appendEntry (const juce::File& file, const juce::File& oldFile, const std::string& entry)
{
    const auto path = file.getFullPathName();
    constexpr int tries = 4;

    for (int attempt = 1; attempt <= tries; ++attempt)
    {
        const Descriptor out (::open (path.toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644));
        struct stat opened {};

        if (out.fd < 0 || ::fstat (out.fd, &opened) != 0 || ! S_ISREG (opened.st_mode))
            return;

        if (attempt < tries && lockFile (out.fd))
        {
            // Moved aside (or deleted) by another writer since it was opened: write to what the
            // name holds now.
            struct stat named {};
            if (::stat (path.toRawUTF8(), &named) != 0 || ! sameFile (named, opened))
                continue;

            if (::fstat (out.fd, &opened) != 0)
                return;

            if (opened.st_size > 0 && opened.st_size + (juce::int64) entry.size() > QuorvaneLogger::maxFileBytes
                  && ::rename (path.toRawUTF8(), oldFile.getFullPathName().toRawUTF8()) == 0)
                continue;
        }

        // Through to the disk, as JUCE's stream flushes, once the others may write.
        if (writeWhole (out.fd, entry))
        {
            ::flock (out.fd, LOCK_UN);
            ::fdatasync (out.fd);
        }

        return;
    }
}
} // namespace

//==============================================================================
juce::File QuorvaneLogger::getDefaultLogFile()
{
    return AppFolders::userProductFolder().getChildFile ("log.log");
}

juce::File QuorvaneLogger::getOldLogFile()
{
    return getDefaultLogFile().getSiblingFile (oldLogName);
}

QuorvaneLogger::QuorvaneLogger()
    : logFile (getDefaultLogFile())
{
    createFileIfMissing();
}

void QuorvaneLogger::createFileIfMissing() const
{
    if (! logFile.existsAsFile())
        logFile.create();
}

void QuorvaneLogger::logMessage (const juce::String& message)
{
    const auto now = juce::Time::getCurrentTime();
    const auto entry = now.formatted ("%d/%m/%Y %H:%M:%S ").toStdString() + escapedForOneLine (message) + "\r\n";

    const juce::ScopedLock sl (logLock);
    appendEntry (logFile, logFile.getSiblingFile (oldLogName), entry);
}

//==============================================================================
LiveLogger::LiveLogger()
    : logger (loggers().take())
{
    // A logger taken again makes the file a new owner would (the folder may be gone meanwhile).
    logger.createFileIfMissing();
}

LiveLogger::~LiveLogger()
{
    loggers().giveBack (logger);
}
} // namespace quorvane
