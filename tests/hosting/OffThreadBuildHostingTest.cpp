// Hosts build plug-in instances on threads of their own while the thread the plug-in's timers
// run on goes on with its loop: a VST3 host that lends the plug-in no run loop (as one without an
// open editor does) leaves them on the message thread the plug-in's framework runs itself, and a
// VST2 host serves them with the idle calls it makes on its own message thread. An instance built
// there must come up whole, with nothing of it reached by a timer while it is built: its state
// holds every parameter with its value.
#include <gtest/gtest.h>

#include "support/PluginHost.h"
#include "support/PresetFixture.h"
#include "support/RawVst3.h"

#include <atomic>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int parameterCount = 70;


/** VST2's effEditIdle. */
constexpr juce::int32 editIdleOpcode = 19;

std::unique_ptr<juce::XmlElement> stateOf (const juce::MemoryBlock& chunk)
{
    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
}

juce::StringArray parameterIDsIn (const juce::XmlElement& state)
{
    juce::StringArray ids;
    for (auto* param : state.getChildWithTagNameIterator ("PARAM"))
        ids.add (param->getStringAttribute ("id"));
    return ids;
}

/** What is wrong with an instance's state chunk: an empty text when it is whole. */
juce::String problemsOf (const juce::MemoryBlock& chunk)
{
    const auto state = stateOf (chunk);
    if (state == nullptr || state->getTagName() != "vorn")
        return "no state";

    juce::StringArray problems;
    if (const auto ids = parameterIDsIn (*state); ids.size() != parameterCount)
        problems.add (juce::String (ids.size()) + " parameters in the state");
    for (auto* param : state->getChildWithTagNameIterator ("PARAM"))
        if (! param->hasAttribute ("value"))
            problems.add (param->getStringAttribute ("id") + " without a value");
    return problems.joinIntoString ("; ");
}

/** The user's preset library, which each build scans, grown by copies of one state between builds
    so that each build takes about a millisecond longer than the one before. The plug-in's timer
    first calls 100 ms after a build started, so over the sweep its calls fall at every point of a
    build (in a sanitizer's build, where a build takes long enough; a plain build is over before). */
class GrowingLibrary
{
public:
    explicit GrowingLibrary (const juce::MemoryBlock& chunk)
    {
        if (const auto state = stateOf (chunk))
            text = state->toString();
        folder.createDirectory();
    }

    bool isReady() const { return text.isNotEmpty() && folder.isDirectory(); }

    /** Called after each build with its time; false once the sweep is over. Two builds on the
        empty library and one on a larger one measure what a preset adds to a build. */
    bool grow (double buildMs)
    {
        ++builds;
        if (builds <= 2)
        {
            emptyMs = builds == 1 ? buildMs : juce::jmin (emptyMs, buildMs);
            add (builds == 2 ? calibrationPresets : 0);
            return true;
        }

        if (builds == 3)
        {
            const auto msPerPreset = juce::jmax (1.0e-3, (buildMs - emptyMs) / calibrationPresets);
            step = juce::jlimit (1, 100, juce::roundToInt (stepMs / msPerPreset));
            lastPreset = juce::jlimit (calibrationPresets, maxPresets, juce::roundToInt (sweepMs / msPerPreset));
        }

        if (count >= lastPreset)
            return false;
        add (step);
        return true;
    }

private:
    static constexpr int calibrationPresets = 300, maxPresets = 2000;
    static constexpr double stepMs = 1.0, sweepMs = 200.0;

    void add (int presets)
    {
        for (int i = 0; i < presets; ++i)
            folder.getChildFile ("Preset " + juce::String (count++) + ".qpre").replaceWithText (text);
    }

    const juce::File folder = vorn_test::userPresets().getChildFile ("Library");
    juce::String text;
    int builds = 0, count = 0, step = 1, lastPreset = 0;
    double emptyMs = 0;
};

struct Build
{
    juce::String problems;
    double milliseconds = 0;
};

void expectWhole (const std::vector<Build>& builds)
{
    for (size_t i = 0; i < builds.size(); ++i)
        EXPECT_EQ (builds[i].problems, juce::String()) << "instance " << i + 1 << ", built in " << builds[i].milliseconds << " ms";
}

double now() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace

TEST (OffThreadBuildHosting, Vst3InstancesComeUpWholeBesideThePlugInsOwnMessageThread)
{
    // The first instance keeps the plug-in loaded and its message thread running throughout.
    BareVst3Host first (VORN_PLUGIN_VST3, sampleRate, blockSize);
    ASSERT_TRUE (first.isReady()) << first.problem;
    GrowingLibrary library (first.componentState());
    ASSERT_TRUE (library.isReady());

    std::vector<Build> builds;
    do
    {
        const auto start = now();
        BareVst3Host host (VORN_PLUGIN_VST3, sampleRate, blockSize);
        const auto milliseconds = now() - start;
        builds.push_back ({ host.isReady() ? problemsOf (host.componentState()) : "not built: " + host.problem, milliseconds });
    }
    while (library.grow (builds.back().milliseconds));
    expectWhole (builds);
}

TEST (OffThreadBuildHosting, Vst2InstancesComeUpWholeWhileTheHostsMessageThreadServesThem)
{
    using PluginHost::Format;

    // The first instance is built on the message thread; its idle calls serve every instance's
    // messages and timers, as a host makes them for an open editor.
    juce::PluginDescription description;
    const auto served = PluginHost::load (Format::vst2, VORN_PLUGIN_VST2, sampleRate, blockSize, &description);
    ASSERT_NE (served, nullptr);
    GrowingLibrary library (PluginHost::getPluginChunk (Format::vst2, *served));
    ASSERT_TRUE (library.isReady());

    // A loader thread builds, checks and lets go of each instance (JUCE's hosting destroys it on
    // the message thread).
    std::vector<Build> builds;
    std::atomic<bool> finished { false };

    std::thread loader ([&]
    {
        const auto format = PluginHost::makeFormat (Format::vst2);
        do
        {
            juce::String error;
            const auto start = now();
            auto instance = PluginHost::buildOnThisThread (*format, description, sampleRate, blockSize, error);
            const auto milliseconds = now() - start;
            builds.push_back ({ instance != nullptr ? problemsOf (PluginHost::getPluginChunk (Format::vst2, *instance)) : "not built: " + error,
                                milliseconds });
        }
        while (library.grow (builds.back().milliseconds));
        finished = true;
    });

    while (! finished)
    {
        juce::VSTPluginFormat::dispatcher (served.get(), editIdleOpcode, 0, 0, nullptr, 0.0f);
        PluginHost::pumpMessages (1);
    }
    loader.join();

    expectWhole (builds);
}
