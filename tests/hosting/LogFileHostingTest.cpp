// The log file of the built plug-in, loaded as a host loads it through JUCE's VST3 and VST2
// hosting, read as the user finds it: every line reaches it while any instance lives, whichever
// instance goes first.
#include <gtest/gtest.h>

#include "quorvane/QuorvaneLogger.h"
#include "support/HostileInputs.h"
#include "support/PluginHost.h"

#include <map>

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

class LogFileHosting : public testing::TestWithParam<Format>
{
protected:
    void SetUp() override    { removeFiles(); }
    void TearDown() override { removeFiles(); }

    static void removeFiles()
    {
        quorvane::QuorvaneLogger::getDefaultLogFile().deleteFile();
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

INSTANTIATE_TEST_SUITE_P (Formats, LogFileHosting, testing::Values (Format::vst3, Format::vst2), formatName);
