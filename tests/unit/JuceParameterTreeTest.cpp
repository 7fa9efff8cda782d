#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "support/BareProcessor.h"
#include "support/TimeScale.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

/*  JUCE's parameter tree, built with its parameter layout, starts its timer only once every
    parameter is in its table and its state is set (a patch of juce_audio_processors, under
    patches/juce/). A host may build a processor on a thread of its own while the message thread,
    where the timer calls back, runs on: the timer walked the table while it was filled, and gave
    the values of the parameters in it to a state that did not exist yet, so they never reached
    the state.
*/
namespace
{
/** Fires on the message thread after its interval; started after the tree's timer, with a longer
    interval, it fires after the tree's timer would have called back. */
struct MessageThreadProbe final : juce::Timer
{
    void timerCallback() override
    {
        stopTimer();
        fired.signal();
    }

    juce::WaitableEvent fired;
};

/** A parameter whose adding to the tree waits until the probe has fired: the tree reads its
    range as it takes the parameter into its table. */
class WaitingParameter final : public juce::AudioParameterFloat
{
public:
    explicit WaitingParameter (std::function<void()> waitIn)
        : AudioParameterFloat (juce::ParameterID { "waiting", 1 }, "Waiting", 0.0f, 1.0f, 0.5f), wait (std::move (waitIn)) {}

    const juce::NormalisableRange<float>& getNormalisableRange() const override
    {
        std::call_once (waited, wait);
        return AudioParameterFloat::getNormalisableRange();
    }

private:
    std::function<void()> wait;
    mutable std::once_flag waited;
};
} // namespace

TEST (JuceParameterTree, BuiltOnAnotherThreadItsTimerWaitsForEveryParameterAndTheState)
{
    ASSERT_TRUE (juce::MessageManager::existsAndIsCurrentThread());

    constexpr int treeTimerMs = 100; // the interval of the tree's first call
    MessageThreadProbe probe;
    bool probeFired = false;

    vorn_test::BareProcessor processor;
    std::unique_ptr<juce::AudioProcessorValueTreeState> tree;
    std::atomic<bool> built { false };

    std::thread builder ([&]
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "before", 1 }, "before", 0.0f, 1.0f, 0.25f));
        layout.add (std::make_unique<WaitingParameter> ([&]
        {
            probe.startTimer (3 * treeTimerMs);
            probeFired = probe.fired.wait (10000 * vorn_test::timeScale);
        }));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "after", 1 }, "after", 0.0f, 1.0f, 0.75f));

        tree = std::make_unique<juce::AudioProcessorValueTreeState> (processor, nullptr, "bare", std::move (layout));
        built = true;
    });

    while (! built)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    builder.join();
    ASSERT_TRUE (probeFired) << "the message thread's timers did not run while the tree was built";

    const auto state = tree->copyState();
    EXPECT_EQ (state.getType().toString(), "bare");
    ASSERT_EQ (state.getNumChildren(), 3);

    struct Case { const char* id; float value; };
    for (const auto& c : { Case { "before", 0.25f }, Case { "waiting", 0.5f }, Case { "after", 0.75f } })
    {
        const auto child = state.getChildWithProperty ("id", c.id);
        if (! child.hasProperty ("value"))
        {
            ADD_FAILURE() << c.id << " has no value in the state";
            continue;
        }
        EXPECT_FLOAT_EQ ((float) child.getProperty ("value"), c.value) << c.id;
    }

    tree.reset();
}
