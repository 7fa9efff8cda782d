#include <gtest/gtest.h>

#include "quorvane/ProductInfo.h"
#include "quorvane/QuorvaneProcessor.h"
#include "quorvane/SettingsFile.h"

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
