// The log file of the built plug-in, loaded as a host loads it through JUCE's VST3 and VST2
// hosting, read as the user finds it: every line reaches it while any instance lives, whichever
// instance goes first; it stays within its bound, keeping the newest lines; and each entry is one
// line, whatever the message holds.
#include <gtest/gtest.h>

#include "quorvane/QuorvaneLogger.h"
#include "support/HostileInputs.h"
#include "support/PluginHost.h"
#include "support/PresetFixture.h"
#include "support/WithoutFiles.h"

#include <map>
#include <regex>

using namespace vorn_test;
using PluginHost::Format;

namespace
{
const juce::String refusal ("Ignored the host's state chunk: ");

/** How many lines of the text hold this. */
int linesWith (const juce::String& text, const juce::String& part)
{
    int n = 0;
    for (const auto& line : juce::StringArray::fromLines (text))
        n += line.contains (part) ? 1 : 0;
    return n;
}

/** Both parts of the log, the older one first. */
juce::String wholeLog()
{
    return quorvane::QuorvaneLogger::getOldLogFile().loadFileAsString() + quorvane::QuorvaneLogger::getDefaultLogFile().loadFileAsString();
}

/** Each line (CR LF ended) starts with today's time stamp. */
void expectEveryLineStamped (const juce::String& text)
{
    const std::regex stamp (R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d )");
    const auto today = juce::Time::getCurrentTime().formatted ("%d/%m/%Y");
    auto lines = juce::StringArray::fromTokens (text, "\n", {});
    ASSERT_TRUE (lines[lines.size() - 1].isEmpty()) << "the text ends with a line end";
    lines.removeRange (lines.size() - 1, 1);

    for (const auto& line : lines)
    {
        EXPECT_TRUE (line.endsWith ("\r")) << line;
        EXPECT_TRUE (std::regex_match (line.substring (0, 20).toStdString(), stamp)) << line;
        EXPECT_TRUE (line.startsWith (today)) << line;
    }
}

class LogFileHosting : public vorn_test::WithoutFiles<testing::TestWithParam<Format>>
{
protected:
    std::vector<juce::File> files() const override
    {
        return { quorvane::QuorvaneLogger::getDefaultLogFile(), quorvane::QuorvaneLogger::getOldLogFile(), userPresets() };
    }
};

std::string formatName (const testing::TestParamInfo<Format>& info) { return PluginHost::name (info.param); }
} // namespace

//==============================================================================
// Instances come and go in each order a host can take them (tracks added and removed); after each
// step every live instance refuses a 2 MB chunk, and the log holds a line for every refusal.
TEST_P (LogFileHosting, EveryLineReachesTheLogWhicheverInstanceGoesFirst)
{
    const auto format = GetParam();
    const auto chunk = hostile::chunkOf (hostile::manyParameters (2u << 20));

    struct Step
    {
        bool add;
        const char* name;
    };

    struct Order
    {
        const char* what;
        std::vector<Step> steps;
    };

    const Order orders[] {
        { "the newer of two removed", { { true, "a" }, { true, "b" }, { false, "b" } } },
        { "the older of two removed", { { true, "a" }, { true, "b" }, { false, "a" } } },
        { "the middle of three, then the newest", { { true, "a" }, { true, "b" }, { true, "c" }, { false, "b" }, { false, "c" } } },
        { "all removed, then a new one", { { true, "a" }, { true, "b" }, { false, "b" }, { false, "a" }, { true, "c" } } },
    };

    for (const auto& order : orders)
    {
        const LogWatch log;
        std::map<juce::String, std::unique_ptr<juce::AudioPluginInstance>> instances;
        int refused = 0;

        for (const auto& step : order.steps)
        {
            if (step.add)
            {
                instances[step.name] = PluginHost::load (format, PluginHost::builtVorn (format));
                ASSERT_NE (instances[step.name], nullptr);
            }
            else
            {
                instances.erase (step.name);
            }

            for (auto& [name, plugin] : instances)
            {
                PluginHost::setPluginChunk (format, *plugin, chunk);
                ++refused;
            }

            PluginHost::pumpMessages (20);
            EXPECT_EQ (linesWith (log.text(), refusal + "larger than 1 MB"), refused)
                << order.what << ", after " << (step.add ? "adding " : "removing ") << step.name;
        }
    }
}

// A host that meets the same refusal at every load, for years: 20,000 of them leave the log
// within its bound, the older part moved aside once, every line whole and none lost (the two parts
// hold more than these lines), the newest last.
TEST_P (LogFileHosting, ManyRefusedChunksKeepTheNewestLinesWithinTheBound)
{
    const auto format = GetParam();
    auto plugin = PluginHost::load (format, PluginHost::builtVorn (format));
    ASSERT_NE (plugin, nullptr);

    // Two kinds, the newest one last.
    const auto nested = hostile::chunkOf (hostile::nested (40));
    const auto doctype = hostile::chunkOf ("<!DOCTYPE vorn SYSTEM \"x.dtd\"><vorn/>");
    constexpr int refusals = 20000;
    for (int i = 0; i < refusals; ++i)
        PluginHost::setPluginChunk (format, *plugin, i % 2 == 0 ? nested : doctype);
    plugin = nullptr;

    const auto log = quorvane::QuorvaneLogger::getDefaultLogFile();
    const auto old = quorvane::QuorvaneLogger::getOldLogFile();
    std::cout << "[ log ] " << PluginHost::name (format) << ": " << refusals << " refusals leave " << log.getSize()
              << " bytes in log.log and " << old.getSize() << " in log.old.log\n";
    EXPECT_LE (log.getSize(), quorvane::QuorvaneLogger::maxFileBytes);
    EXPECT_LE (old.getSize(), quorvane::QuorvaneLogger::maxFileBytes);
    EXPECT_TRUE (old.existsAsFile());

    const auto both = wholeLog();
    expectEveryLineStamped (both);
    EXPECT_EQ (linesWith (both, refusal), refusals);

    // The newest refusal is the log's last line but one (the instance's removal may add none).
    const auto lines = juce::StringArray::fromLines (log.loadFileAsString().trimEnd());
    int lastRefusal = lines.size() - 1;
    while (lastRefusal >= 0 && ! lines[lastRefusal].contains (refusal))
        --lastRefusal;
    ASSERT_GE (lastRefusal, 0);
    EXPECT_TRUE (lines[lastRefusal].contains (refusal + "a document type declaration")) << lines[lastRefusal];
}

// A preset file whose name holds a line break and a time stamp: the scan's line names it, with the
// break shown as \n, and no line of the log starts with the forged time.
TEST_P (LogFileHosting, AFileNameWithALineBreakForgesNoLine)
{
    const auto format = GetParam();
    const auto evil = userPresets().getChildFile ("evil\n01-01-2000 00:00:00 FORGED LINE.qpre");
    writeFile (evil, "<!DOCTYPE vorn SYSTEM \"x.dtd\"><vorn/>");
    ASSERT_TRUE (evil.existsAsFile());

    {
        const LogWatch log;
        auto plugin = PluginHost::load (format, PluginHost::builtVorn (format));
        ASSERT_NE (plugin, nullptr);
        plugin = nullptr;

        const auto text = log.text();
        EXPECT_TRUE (text.contains ("evil\\n01-01-2000 00:00:00 FORGED LINE.qpre: a document type declaration")) << text;
        EXPECT_FALSE (text.contains ("\n01-01-2000")) << text;
    }

    expectEveryLineStamped (quorvane::QuorvaneLogger::getDefaultLogFile().loadFileAsString());
}

INSTANTIATE_TEST_SUITE_P (Formats, LogFileHosting, testing::Values (Format::vst3, Format::vst2), formatName);
