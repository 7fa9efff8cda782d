#include "support/ProductEditorSupport.h"

#include "support/PluginHost.h"
#include "support/TestSignals.h"

#include <atomic>
#include <thread>

using namespace vorn_gui_test;
using namespace vorn_gui_test::product;

#ifdef VORN_PLUGIN_VST3
namespace
{
/** The plug-in's own state tree inside the host's VST3 state. */
juce::ValueTree stateOf (juce::AudioPluginInstance& plugin)
{
    const auto chunk = PluginHost::getPluginChunk (PluginHost::Format::vst3, plugin);
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize()))
        return juce::ValueTree::fromXml (*xml);
    return {};
}

/** Gives the plug-in a state tree through the host's VST3 state. */
void setStateOf (juce::AudioPluginInstance& plugin, const juce::ValueTree& state)
{
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*state.createXml(), chunk);
    PluginHost::setPluginChunk (PluginHost::Format::vst3, plugin, chunk);
}

/** VST3 hosting names parameters by number; the names are the plug-in's parameter names. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}
} // namespace

// The built plug-in, loaded as a host loads it: its editor opens at the default size, makes the
// "graph_modes" child, keeps a stored view, and opens and closes while audio and automation run.
TEST_F (ProductEditorTest, BuiltPluginEditorThroughVst3Hosting)
{
    auto plugin = PluginHost::load (PluginHost::Format::vst3, VORN_PLUGIN_VST3, 48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    ASSERT_TRUE (stateOf (*plugin).isValid());
    EXPECT_EQ (stateOf (*plugin).getType().toString(), "vorn");
    EXPECT_FALSE (stateOf (*plugin).getChildWithName ("graph_modes").isValid());
    // JUCE's host makes a view to answer this, which builds an editor.
    ASSERT_TRUE (plugin->hasEditor());

    auto* layout = findParameter (*plugin, "Layout");
    auto* modePost = findParameter (*plugin, "Post Type");
    auto* enable = findParameter (*plugin, "Enabled");
    ASSERT_NE (layout, nullptr);
    ASSERT_NE (modePost, nullptr);
    ASSERT_NE (enable, nullptr);

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        Window window;
        window.hold (*editor);
        EXPECT_EQ (editor->getWidth(), 1068);
        EXPECT_EQ (editor->getHeight(), 800);
        window.removeChildComponent (editor.get());
    }
    PluginHost::pumpMessages (100);

    auto state = stateOf (*plugin);
    ASSERT_TRUE (state.getChildWithName ("graph_modes").isValid());
    EXPECT_EQ (state.getChildWithName ("graph_modes").getNumProperties(), 0);

    // A chunk with the post graph in amplitude keeps it through an editor's life.
    state.getChildWithName ("graph_modes").setProperty ("clipper_post", 1, nullptr);
    setStateOf (*plugin, state);
    ASSERT_EQ ((int) stateOf (*plugin).getChildWithName ("graph_modes").getProperty ("clipper_post"), 1);

    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        juce::Random random (3);
        for (int n = 0; running.load(); ++n)
        {
            TestSignals::fillNoise (buffer, random, 0.8f);
            if (n % 4 == 0)
                layout->setValueNotifyingHost ((float) random.nextInt (4) / 3.0f);
            if (n % 6 == 0)
                modePost->setValueNotifyingHost ((float) random.nextInt (5) / 4.0f);
            if (n % 9 == 0)
                enable->setValueNotifyingHost (random.nextBool() ? 1.0f : 0.0f);
            plugin->processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    for (int i = 0; i < 8; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        {
            Window window;
            window.hold (*editor);
            PluginHost::pumpMessages (i % 2 == 0 ? 60 : 10);
            window.removeChildComponent (editor.get());
        }
        editor.reset();
        PluginHost::pumpMessages (10);
    }

    running = false;
    audio.join();
    PluginHost::pumpMessages (50);

    EXPECT_EQ ((int) stateOf (*plugin).getChildWithName ("graph_modes").getProperty ("clipper_post"), 1);
}
#endif
