#include <gtest/gtest.h>

#include "quorvane/ProductInfo.h"
#include "quorvane/QuorvaneProcessor.h"
#include "quorvane/SettingsFile.h"
#include "support/HeldFolderLock.h"
#include "support/TimeScale.h"

#include <map>
#include <regex>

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
class LogFile : public testing::Test
{
protected:
    void SetUp() override    { removeFiles(); }
    void TearDown() override { removeFiles(); }

    static void removeFiles()
    {
        logFile().deleteFile();
        quorvane::SettingsFile::getFile().deleteFile();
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
    const std::regex entry (R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d first line\r\n\d\d/\d\d/\d{4} \d\d:\d\d:\d\d two\nlines\r\n$)");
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
