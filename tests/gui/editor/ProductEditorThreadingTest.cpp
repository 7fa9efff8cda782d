#include "support/ProductEditorSupport.h"

#include "support/AllocationCounter.h"
#include "support/TestSignals.h"

#include <atomic>
#include <thread>

using namespace vorn_gui_test;
using namespace vorn_gui_test::product;

// The editor's own listeners run on the audio thread under host automation: they must neither
// allocate nor touch components there.
TEST_F (ProductEditorTest, EditorListenersAllocateNothingOnTheAudioThread)
{
    Instance instance;
    auto& p = instance.p();
    auto& editor = instance.openEditor();
    pump (50);

    // The values the calls announce, set without notifying anyone.
    p.apvts.getParameter ("layout")->setValue (p.apvts.getParameter ("layout")->convertTo0to1 (1.0f));

    // The tree hands its listeners the parameter's own ID strings; made here, not on the thread.
    const juce::String layoutId ("layout"), enableId ("enable"), crossoverId ("crossover_low"), modeId ("mode_single");
    std::size_t allocations = 99;
    std::thread audio ([&]
    {
        // One round to warm up whatever the processor sizes lazily, then the counted round.
        for (int round = 0; round < 2; ++round)
        {
            AllocationCounter::Scope scope;
            editor.parameterChanged (layoutId, 1.0f);
            editor.parameterChanged (enableId, 1.0f);
            editor.splitterEditor.parameterChanged (crossoverId, 400.0f);
            // The processor's listener sets the mode and calls the section editor's callback.
            p.parameterChanged (modeId, round == 0 ? 3.0f : 4.0f);
            allocations = scope.count();
        }
    });
    audio.join();

    EXPECT_EQ (allocations, 0u);
    EXPECT_TRUE (editor.isLayoutUpdatePending());
    EXPECT_TRUE (editor.singleEditor.isModeChangePending());

    // Everything arrives on the message thread.
    ASSERT_TRUE (pumpUntil ([&] { return editor.splitterEditor.isVisible(); }));
    ASSERT_TRUE (pumpUntil ([&] { return editor.singleEditor.shapeSlider.getTitleLabel().getText() == "Boost"; }));
    EXPECT_EQ (editor.singleEditor.getShownSaturator(), &p.singleClipper.boost);
}

// Audio and automation run on their own thread while editors open and close on the message
// thread, as when a user opens and closes the plug-in window during playback.
TEST_F (ProductEditorTest, OpeningAndClosingWhileAudioAndAutomationRun)
{
    Instance instance;
    auto& p = instance.p();
    p.prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (7);
        auto* layout = p.apvts.getParameter ("layout");
        auto* enable = p.apvts.getParameter ("enable");
        juce::RangedAudioParameter* modes[] = { p.apvts.getParameter ("mode_single"), p.apvts.getParameter ("mode_low_band"),
                                                   p.apvts.getParameter ("mode_post"), p.apvts.getParameter ("mode_high_channel") };

        for (int n = 0; running.load(); ++n)
        {
            TestSignals::fillNoise (buffer, random);

            if (n % 3 == 0)
                layout->setValueNotifyingHost (layout->convertTo0to1 ((float) random.nextInt (4)));
            if (n % 5 == 0)
                modes[n % 4]->setValueNotifyingHost (modes[n % 4]->convertTo0to1 ((float) random.nextInt (5)));
            if (n % 7 == 0)
                enable->setValueNotifyingHost (random.nextBool() ? 1.0f : 0.0f);

            p.processBlock (buffer, midi);
            ++blocks;
        }
    });

    for (int i = 0; i < 30; ++i)
    {
        auto& editor = instance.openEditor (i % 3 != 0);
        pump (i % 2 == 0 ? 25 : 5);
        if (i % 4 == 0)
            editor.setSize (1200, 900);
        instance.closeEditor();
        pump (i % 5 == 0 ? 0 : 5);
    }

    running = false;
    audio.join();
    pump (50);

    EXPECT_GT (blocks.load(), 0);
    for (auto& section : p.sections)
        EXPECT_FALSE ((bool) section.clipper->onModeChange);
}

// A section editor sets and clears the clipper's mode-change callback under the processing lock,
// so it waits for a parameter change that is inside the old callback.
TEST_F (ProductEditorTest, ModeCallbackChangesWaitForAParameterChangeInProgress)
{
    TamrickAudioProcessor p;
    std::atomic<bool> inCallback { false }, release { false }, replaced { false };

    p.setModeChangeCallback (p.postClipper, [&]
    {
        inCallback = true;
        while (! release.load())
            std::this_thread::yield();
    });

    std::thread audio ([&] { p.parameterChanged ("mode_post", 2.0f); });
    while (! inCallback.load())
        std::this_thread::yield();

    std::thread editorSide ([&]
    {
        p.setModeChangeCallback (p.postClipper, nullptr);
        replaced = true;
    });

    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (replaced.load());

    release = true;
    audio.join();
    editorSide.join();
    EXPECT_TRUE (replaced.load());
    EXPECT_FALSE ((bool) p.postClipper.onModeChange);

    // The section editor goes the same way: built, it has a callback; destroyed, none.
    {
        MultiModeClipperEditor section (p.postClipper, "post", p.apvts);
        EXPECT_TRUE ((bool) p.postClipper.onModeChange);
    }
    EXPECT_FALSE ((bool) p.postClipper.onModeChange);
}
