#include <gtest/gtest.h>

#include "quorvane/ProductInfo.h"
#include "quorvane/QuorvaneProcessor.h"
#include "quorvane/SettingsFile.h"
#include "support/ChildProcesses.h"
#include "support/HeldFolderLock.h"
#include "support/TimeScale.h"
#include "support/WithoutFiles.h"

#include <map>
#include <regex>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
class MinimalProcessor : public quorvane::QuorvaneProcessor
{
public:
    MinimalProcessor()
        : QuorvaneProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        initialiseState();
    }
    void prepareToPlay (double, int) override {}
    void processAudioBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
};

juce::File productFolder()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {})).getChildFile (".config/Quorvane/Vorn");
}

juce::File logFile()     { return quorvane::QuorvaneLogger::getDefaultLogFile(); }
juce::File oldLogFile()  { return quorvane::QuorvaneLogger::getOldLogFile(); }

/** The file's lines without their CR LF ends; false when one lacks it or the file does not end with one. */
bool readLines (const juce::File& file, juce::StringArray& lines)
{
    const auto text = file.loadFileAsString();
    lines = juce::StringArray::fromTokens (text, "\n", {});
    if (lines[lines.size() - 1].isNotEmpty())
        return false;
    lines.removeRange (lines.size() - 1, 1);
    for (auto& line : lines)
    {
        if (! line.endsWith ("\r"))
            return false;
        line = line.dropLastCharacters (1);
    }
    return true;
}

/** The message of an entry: what follows its time stamp; empty for a line that has none. */
juce::String messageOf (const juce::String& line)
{
    static const std::regex stamp (R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d )");
    return std::regex_match (line.substring (0, 20).toStdString(), stamp) ? line.substring (20) : juce::String();
}

class LogFile : public vorn_test::WithoutFiles<>
{
protected:
    std::vector<juce::File> files() const override
    {
        return { logFile(), oldLogFile(), quorvane::SettingsFile::getFile() };
    }
};
} // namespace

TEST (LogAndSettings, FilesLiveInTheUserProductFolder)
{
    EXPECT_EQ (quorvane::QuorvaneLogger::getDefaultLogFile(), productFolder().getChildFile ("log.log"));
    EXPECT_EQ (quorvane::SettingsFile::getFile(), productFolder().getChildFile ("settings.settings"));
    EXPECT_EQ (quorvane::AppFolders::commonProductFolder(), juce::File ("/opt/Quorvane/Vorn"));
}

TEST (LogAndSettings, FirstProcessorCreatesTheLogAndItsFolders)
{
    productFolder().getParentDirectory().deleteRecursively();
    {
        MinimalProcessor p;
        EXPECT_TRUE (productFolder().getChildFile ("log.log").existsAsFile());
        EXPECT_FALSE (productFolder().getChildFile ("settings.settings").exists());
        EXPECT_EQ (quorvane::SettingsFile::readScale (p.getSettings()), 1.0);
        EXPECT_EQ (quorvane::SettingsFile::readTheme (p.getSettings()), "Default");
    }
}

TEST (LogAndSettings, EntryFormat)
{
    MinimalProcessor p;
    auto log = quorvane::QuorvaneLogger::getDefaultLogFile();
    log.deleteFile();

    juce::Logger::writeToLog ("first line");
    juce::Logger::writeToLog ("two\nlines");

    juce::MemoryBlock bytes;
    ASSERT_TRUE (log.loadFileAsData (bytes));
    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    const std::regex entry (R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d first line\r\n\d\d/\d\d/\d{4} \d\d:\d\d:\d\d two\\nlines\r\n$)");
    EXPECT_TRUE (std::regex_match (text, entry)) << text;

    // The date is day/month/year.
    const auto now = juce::Time::getCurrentTime();
    EXPECT_EQ (text.substr (0, 10), now.formatted ("%d/%m/%Y").toStdString());
}

TEST (LogAndSettings, NewestProcessorOwnsTheLogAndAnOlderOneLeavingKeepsIt)
{
    auto first = std::make_unique<MinimalProcessor>();
    auto second = std::make_unique<MinimalProcessor>();
    EXPECT_EQ (juce::Logger::getCurrentLogger(), &second->getLogger());

    first.reset();
    EXPECT_EQ (juce::Logger::getCurrentLogger(), &second->getLogger());

    second.reset();
    EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);
}

TEST (LogAndSettings, SettingsAreSavedAsXmlAndReadBack)
{
    {
        MinimalProcessor p;
        p.getSettings().setValue ("scale", 1.5);
        p.getSettings().setValue ("theme", "Night");
        // Destroyed within the 3000 ms save delay: the destructor writes the pending change.
    }
    const auto file = quorvane::SettingsFile::getFile();
    ASSERT_TRUE (file.existsAsFile());
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");

    MinimalProcessor p;
    EXPECT_EQ (quorvane::SettingsFile::readScale (p.getSettings()), 1.5);
    EXPECT_EQ (quorvane::SettingsFile::readTheme (p.getSettings()), "Night");
}

TEST (LogAndSettings, DamagedScaleReadsAsOne)
{
    MinimalProcessor p;
    struct Case { const char* stored; double scale; };
    const Case cases[] = { { "0", 1.0 }, { "-2", 1.0 }, { "abc", 1.0 }, { "", 1.0 }, { "inf", 1.0 },
                           { "nan", 1.0 }, { "0.75", 0.75 }, { "2", 2.0 } };
    for (const auto& c : cases)
    {
        p.getSettings().setValue ("scale", c.stored);
        EXPECT_EQ (quorvane::SettingsFile::readScale (p.getSettings()), c.scale) << "'" << c.stored << "'";
    }
}

//==============================================================================
// Processors come and go in every order: while any lives, the newest of them logs, and what is
// logged reaches the file; with none left nothing points at a logger that went.
TEST_F (LogFile, TheNewestLiveProcessorLogsWhicheverGoesFirst)
{
    struct Order
    {
        const char* what;
        std::vector<std::pair<bool, const char*>> steps;    // built or destroyed, which
    };

    const Order orders[] {
        { "the newer of two destroyed", { { true, "a" }, { true, "b" }, { false, "b" } } },
        { "the older of two destroyed", { { true, "a" }, { true, "b" }, { false, "a" } } },
        { "the middle of three, then the newest", { { true, "a" }, { true, "b" }, { true, "c" }, { false, "b" }, { false, "c" } } },
        { "the newest of three, then the oldest", { { true, "a" }, { true, "b" }, { true, "c" }, { false, "c" }, { false, "a" } } },
        { "both destroyed, then a new one", { { true, "a" }, { true, "b" }, { false, "b" }, { false, "a" }, { true, "c" } } },
    };

    for (const auto& order : orders)
    {
        std::map<juce::String, std::unique_ptr<MinimalProcessor>> processors;
        std::vector<juce::String> builtOrder;
        int line = 0;

        for (const auto& [build, name] : order.steps)
        {
            const juce::String where = juce::String (order.what) + ", after " + (build ? "building " : "destroying ") + name;

            if (build)
            {
                processors[name] = std::make_unique<MinimalProcessor>();
                builtOrder.push_back (name);
            }
            else
            {
                processors.erase (name);
                builtOrder.erase (std::find (builtOrder.begin(), builtOrder.end(), juce::String (name)));
            }

            if (builtOrder.empty())
            {
                EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr) << where;
                continue;
            }

            EXPECT_EQ (juce::Logger::getCurrentLogger(), &processors[builtOrder.back()]->getLogger()) << where;
            const auto text = "line " + juce::String (++line) + " of " + order.what;
            juce::Logger::writeToLog (text);
            EXPECT_TRUE (logFile().loadFileAsString().contains (" " + text + "\r\n")) << where;
        }
    }
}

// Another instance holds the settings folder's lock, stopped, as this one closes: the settings it
// could not save are named in the log file, the processor's logger being the last thing to go.
TEST_F (LogFile, ALockHeldAtCloseNamesTheSettingsNotSavedInTheLogFile)
{
    for (const bool anotherLives : { false, true })
    {
        std::unique_ptr<MinimalProcessor> other;
        if (anotherLives)
            other = std::make_unique<MinimalProcessor>();

        auto processor = std::make_unique<MinimalProcessor>();
        const auto folder = quorvane::SettingsFile::getFile().getParentDirectory();
        vorn_test::HeldFolderLock held (folder);
        ASSERT_TRUE (held.held);
        processor->getSettings().setValue (quorvane::SettingsFile::scaleKey, 2.0);
        processor.reset();

        EXPECT_TRUE (logFile().loadFileAsString().contains ("; these settings were not saved: scale\r\n"))
            << (anotherLives ? "beside another instance: " : "alone: ") << logFile().loadFileAsString();
        EXPECT_EQ (quorvane::SettingsFile::readScale (quorvane::BoundedPropertiesFile (quorvane::SettingsFile::getFile(),
                                                                                       quorvane::SettingsFile::getOptions())), 1.0);
        held.release();
        other.reset();
        logFile().deleteFile();
    }
}

// Every control character shows escaped, so an entry is one line whatever its message holds.
TEST_F (LogFile, ControlCharactersAreShownEscaped)
{
    struct Case
    {
        juce::String message;
        const char* shown;
    };

    const Case cases[] {
        { "evil\n01/01/2000 00:00:00 FORGED", "evil\\n01/01/2000 00:00:00 FORGED" },
        { "cr\r lf\n crlf\r\n", "cr\\r lf\\n crlf\\r\\n" },
        { "tab\t bell\a esc\x1b del\x7f unit\x1f", "tab\\x09 bell\\x07 esc\\x1b del\\x7f unit\\x1f" },
        { juce::String::fromUTF8 ("nel\xc2\x85 c1\xc2\x9f ls\xe2\x80\xa8 ps\xe2\x80\xa9"), "nel\\u0085 c1\\u009f ls\\u2028 ps\\u2029" },
        { juce::String::fromUTF8 ("kept: \xc2\xa0 \xc3\xa9 \xe2\x80\xa6 \\ \"quoted\""), "kept: \xc2\xa0 \xc3\xa9 \xe2\x80\xa6 \\ \"quoted\"" },
    };

    MinimalProcessor processor;
    logFile().deleteFile();
    for (const auto& c : cases)
        juce::Logger::writeToLog (c.message);

    juce::StringArray lines;
    ASSERT_TRUE (readLines (logFile(), lines)) << logFile().loadFileAsString();
    ASSERT_EQ (lines.size(), (int) std::size (cases)) << logFile().loadFileAsString();
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_EQ (messageOf (lines[i]), juce::String::fromUTF8 (cases[i].shown)) << lines[i];
}

// A log that an entry would take past the bound is moved aside whole, once, and the entry starts
// a new file; the newest lines are always in the log. An overlong message is cut to fit.
TEST_F (LogFile, AFullLogIsMovedAsideOnceAndTheNewestLinesKept)
{
    MinimalProcessor processor;
    const auto bound = quorvane::QuorvaneLogger::maxFileBytes;
    // 30 bytes short of the bound: room for a short entry, not for two.
    const auto target = (int) bound - 30;
    const juce::String line (juce::String::repeatedString ("x", 98) + "\r\n");
    juce::MemoryOutputStream fill;
    while ((int) fill.getDataSize() + 2 * line.length() <= target)
        fill << line;
    fill << juce::String::repeatedString ("x", target - (int) fill.getDataSize() - 2) << "\r\n";
    const auto filled = fill.toString();
    ASSERT_TRUE (logFile().replaceWithText (filled, false, false, nullptr));
    ASSERT_EQ (logFile().getSize(), target);

    // Fits: appended.
    juce::Logger::writeToLog ("fits");
    EXPECT_FALSE (oldLogFile().exists());
    EXPECT_LE (logFile().getSize(), bound);

    // Would not fit: the file goes aside as it was, the entry starts the new one.
    juce::Logger::writeToLog ("first of the new file");
    juce::StringArray lines;
    ASSERT_TRUE (readLines (logFile(), lines));
    ASSERT_EQ (lines.size(), 1);
    EXPECT_EQ (messageOf (lines[0]), "first of the new file");
    ASSERT_TRUE (readLines (oldLogFile(), lines));
    EXPECT_EQ (messageOf (lines[lines.size() - 1]), "fits");
    EXPECT_TRUE (oldLogFile().loadFileAsString().startsWith (filled));
    EXPECT_LE (oldLogFile().getSize(), bound);

    // Filling the new file moves it aside in turn, replacing the older part.
    const auto message = juce::String::repeatedString ("y", 200);
    juce::int64 written = logFile().getSize();
    for (int i = 0; written <= bound; ++i)
    {
        juce::Logger::writeToLog (message + juce::String (i));
        written += 20 + message.length() + juce::String (i).length() + 2;
        ASSERT_LE (logFile().getSize(), bound);
    }
    EXPECT_FALSE (oldLogFile().loadFileAsString().contains ("fits"));
    EXPECT_TRUE (oldLogFile().loadFileAsString().contains (" first of the new file\r\n"));
    ASSERT_TRUE (readLines (logFile(), lines));
    EXPECT_TRUE (messageOf (lines[lines.size() - 1]).startsWith (message));

    // A message longer than an entry may be is cut, and the file stays within the bound.
    const auto huge = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), (int) bound);
    juce::Logger::writeToLog (huge);
    EXPECT_LE (logFile().getSize(), bound);
    ASSERT_TRUE (readLines (logFile(), lines));
    const auto cut = messageOf (lines[lines.size() - 1]);
    EXPECT_TRUE (cut.endsWith (juce::String::fromUTF8 ("\xe2\x80\xa6"))) << cut.getLastCharacters (10);
    EXPECT_LE ((int) cut.getNumBytesAsUTF8(), quorvane::QuorvaneLogger::maxMessageBytes + 3);
    EXPECT_TRUE (huge.startsWith (cut.dropLastCharacters (1)));
}

// Several processes log at once and reach the bound together: the log is moved aside once, no
// entry is lost or broken, and each file stays within the bound.
TEST_F (LogFile, ProcessesReachingTheBoundTogetherLoseNoLine)
{
    constexpr int processes = 3;
    constexpr int linesEach = 1500;
    const auto bound = quorvane::QuorvaneLogger::maxFileBytes;

    // Nearly full, so that every process's lines go over the bound.
    juce::StringArray filled;
    {
        juce::MemoryOutputStream text;
        for (int i = 0; text.getDataSize() + 200 < (size_t) bound - 64 * 1024; ++i)
        {
            filled.add ("01/01/2000 00:00:00 filler " + juce::String (i) + juce::String::repeatedString ("f", 150));
            text << filled[filled.size() - 1] << "\r\n";
        }
        ASSERT_TRUE (logFile().getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (logFile().replaceWithData (text.getData(), text.getDataSize()));
    }

    const auto lineOf = [] (int process, int i) { return "process " + juce::String (process) + " line " + juce::String (i) + " " + juce::String::repeatedString ("p", 60); };

    ASSERT_NO_FATAL_FAILURE (vorn_test::runTogetherInChildren (processes, [&] (int process)
    {
        quorvane::QuorvaneLogger logger;
        for (int i = 0; i < linesEach; ++i)
            logger.logMessage (lineOf (process, i));
    }));

    EXPECT_LE (logFile().getSize(), bound);
    EXPECT_LE (oldLogFile().getSize(), bound);

    juce::StringArray oldLines, newLines;
    ASSERT_TRUE (readLines (oldLogFile(), oldLines)) << "a broken line in the older part";
    ASSERT_TRUE (readLines (logFile(), newLines)) << "a broken line in the log";

    // The older part is the filled file and what followed it, whole; the rest is in the log.
    for (int i = 0; i < filled.size(); ++i)
        ASSERT_EQ (oldLines[i], filled[i]) << "line " << i << " of the filled file";

    std::map<juce::String, int> seen;
    for (const auto* part : { &oldLines, &newLines })
        for (int i = part == &oldLines ? filled.size() : 0; i < part->size(); ++i)
            ++seen[messageOf ((*part)[i])];

    int lost = 0, doubled = 0;
    for (int process = 0; process < processes; ++process)
        for (int i = 0; i < linesEach; ++i)
        {
            const auto n = seen[lineOf (process, i)];
            lost += n == 0 ? 1 : 0;
            doubled += n > 1 ? 1 : 0;
        }

    EXPECT_EQ (lost, 0);
    EXPECT_EQ (doubled, 0);
    EXPECT_EQ ((int) seen.size(), processes * linesEach) << "lines that no process wrote";
}
