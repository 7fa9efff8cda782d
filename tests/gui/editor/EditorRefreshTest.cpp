#include "support/ProductEditorSupport.h"

#include "support/ScreenCapture.h"
#include "support/TestSignals.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace vorn_gui_test;
using namespace vorn_gui_test::product;

// The editor keeps its displays and its updates from other threads on one timer, and its
// displays repaint only what changed. These tests show that every display still follows its data
// on that timer, that nothing repaints while nothing changes, and that the picture built from
// partial repaints is the one a whole repaint draws (read back from the display).

namespace
{
    /** A transparent layer over a display that counts the paints reaching the display's area. */
    struct PaintProbe : public juce::Component
    {
        PaintProbe (juce::Component& display, juce::Component& editor)
        {
            setInterceptsMouseClicks (false, false);
            editor.addAndMakeVisible (this);
            setBounds (editor.getLocalArea (&display, display.getLocalBounds()));
        }

        ~PaintProbe() override
        {
            if (auto* parent = getParentComponent())
                parent->removeChildComponent (this);
        }

        void paint (juce::Graphics&) override   { ++paints; }

        int paints = 0;
    };

    /** Blocks of audio that change from block to block: noise whose level sweeps up and down. */
    class Signal
    {
    public:
        void fill (juce::AudioBuffer<float>& buffer)
        {
            TestSignals::fillNoise (buffer, random);
            for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
            {
                const auto level = 0.05f + 0.9f * (float) (0.5 + 0.5 * std::sin (position * 2.0e-5));
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    buffer.setSample (c, i, level * buffer.getSample (c, i));
            }
        }

    private:
        juce::Random random { 42 };
        juce::int64 position = 0;
    };

    struct Session
    {
        Session()
        {
            // The pointer off the window: no hover repaints while the tests count.
            juce::Desktop::setMousePosition ({ 1900, 1070 });
            p().prepareToPlay (48000.0, 512);
            instance.openEditor();
            pump (100);
        }

        TamrickAudioProcessor& p()                  { return instance.p(); }
        TamrickAudioProcessorEditor& editor()       { return *instance.editor; }
        vesk::DisplayTimer& timer()                 { return editor().getDisplayTimer(); }

        void process (int blocks)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            for (int i = 0; i < blocks; ++i)
            {
                signal.fill (buffer);
                p().processBlock (buffer, midi);
            }
        }

        /** A tick of the editor's timer, and the paints it asked for. */
        void tickAndPaint()
        {
            timer().tick();
            pump (15);
        }

        Instance instance;
        Signal signal;
    };

    /** Every component below the editor that runs a timer of its own at the displays' rate. */
    std::vector<juce::Component*> componentsPollingOnTheirOwn (juce::Component& root)
    {
        std::vector<juce::Component*> found;
        std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
        {
            if (auto* timer = dynamic_cast<juce::Timer*> (&c))
                if (timer->isTimerRunning() && timer->getTimerInterval() <= vesk::DisplayTimer::intervalMs)
                    found.push_back (&c);
            for (auto* child : c.getChildren())
                visit (*child);
        };
        visit (root);
        return found;
    }
}

// One timer for the editor: no display polls on a timer of its own, every one is ticked by the
// editor's display timer, and that one runs at the displays' 33 ms.
TEST_F (ProductEditorTest, OneTimerDrivesEveryDisplayOfTheEditor)
{
    Session session;
    auto& editor = session.editor();

    EXPECT_TRUE (componentsPollingOnTheirOwn (editor).empty());
    EXPECT_TRUE (session.timer().isTicking());
    EXPECT_EQ (vesk::DisplayTimer::intervalMs, 33);

    // The waveform, the splitter, nine curves, four meters with eight readouts, six panel
    // readouts and the tooltip bar, and the twelve updates from other threads.
    EXPECT_GE (session.timer().getNumLinks(), 42);

    // The same widgets on their own keep their own 33 ms timers.
    vesk::WaveformGraph graph (nullptr);
    EXPECT_EQ (graph.getTimerInterval(), 33);
}

// A change of a parameter on another thread reaches its widget on the editor's next tick: the
// layout buttons, the layout itself and a section's mode.
TEST_F (ProductEditorTest, ParameterChangesFromAnotherThreadArriveOnTheNextTick)
{
    Session session;
    auto& p = session.p();
    auto& editor = session.editor();
    ASSERT_FALSE (editor.splitterEditor.isVisible());
    ASSERT_TRUE (editor.inputPanel.layoutButtons.getButton (0)->getToggleState());

    std::thread host ([&]
    {
        for (auto [id, value] : { std::pair<const char*, float> { "layout", 1.0f }, { "oversampling", 3.0f }, { "mode_low_band", 4.0f } })
        {
            auto* parameter = p.apvts.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
    });
    host.join();

    EXPECT_TRUE (editor.isLayoutUpdatePending());
    EXPECT_TRUE (editor.inputPanel.oversamplingButtons.isUpdatePending());
    EXPECT_TRUE (editor.lowBandEditor.isModeChangePending());

    session.timer().tick();

    EXPECT_FALSE (editor.isLayoutUpdatePending());
    EXPECT_TRUE (editor.splitterEditor.isVisible());
    EXPECT_TRUE (editor.lowBandEditor.isVisible());
    EXPECT_TRUE (editor.inputPanel.layoutButtons.getButton (1)->getToggleState());
    EXPECT_TRUE (editor.inputPanel.oversamplingButtons.getButton (3)->getToggleState());
    EXPECT_FALSE (editor.inputPanel.oversamplingButtons.getButton (0)->getToggleState());
    EXPECT_EQ (editor.lowBandEditor.shapeSlider.getTitleLabel().getText(), "Boost");
    EXPECT_EQ (editor.lowBandEditor.getShownSaturator(), &p.lowBandClipper.boost);
}

// New data repaints each display after the next tick; with nothing new, ticks repaint nothing,
// anywhere in the editor.
TEST_F (ProductEditorTest, DisplaysRepaintAfterNewDataAndOnlyThen)
{
    Session session;
    auto& editor = session.editor();
    setParameter (session.p(), "layout", 1.0f);      // Multi Band: the spectrum shows too
    pump (100);
    ASSERT_TRUE (editor.splitterEditor.isShowing());

    PaintProbe whole (editor, editor);
    PaintProbe waveform (editor.waveformGraph, editor), spectrum (editor.splitterEditor, editor),
               meters (editor.outputPanel.meters, editor), readout (editor.outputPanel.shortTermInLabel, editor),
               curve (editor.lowBandEditor.graph, editor);
    const std::vector<std::pair<const char*, PaintProbe*>> displays {
        { "waveform", &waveform }, { "spectrum", &spectrum }, { "meters", &meters }, { "readout", &readout }, { "curve", &curve }
    };
    pump (100);

    // Nothing new: ticks leave every part of the editor alone.
    const auto resetCounts = [&] { whole.paints = 0; for (auto& d : displays) d.second->paints = 0; };
    resetCounts();
    for (int i = 0; i < 5; ++i)
        session.tickAndPaint();
    EXPECT_EQ (whole.paints, 0);

    // Audio on another thread, as from a host; the next tick repaints every display. The short-
    // term loudness needs 3 s of audio before it shows a value.
    std::thread audio ([&] { session.process (300); });
    audio.join();
    resetCounts();
    session.tickAndPaint();

    for (auto& [name, probe] : displays)
        EXPECT_GT (probe->paints, 0) << name;

    // Silence after that: once the displays have shown the last data, nothing repaints again.
    session.tickAndPaint();
    session.tickAndPaint();
    resetCounts();
    for (int i = 0; i < 5; ++i)
        session.tickAndPaint();
    EXPECT_EQ (whole.paints, 0);
}

namespace
{
    /** Runs audio in short bursts between ticks, so that the displays repaint in parts for many
        frames (the waveform wraps around), then checks that the window shows what a repaint of
        the whole editor draws. */
    void expectPartialRepaintsToAddUpToTheWholePicture (Session& session, const juce::String& name)
    {
        auto& window = *session.instance.window;

        for (int frame = 0; frame < 230; ++frame)
        {
            session.process (3);
            session.tickAndPaint();
        }

        // The last data shown, then what the window holds.
        session.tickAndPaint();
        pump (100);
        const auto built = ScreenCapture::captureWindow (window);
        ASSERT_TRUE (built.isValid());

        window.repaint();
        pump (150);
        const auto whole = ScreenCapture::captureWindow (window);

        // JUCE's antialiasing is not quite the same at the edge of a repainted area as inside one:
        // where a line or a curve crosses that edge, a pixel may differ by a few levels. Anything
        // left behind (a stale column, bar, marker or fade) differs by far more, or over an area.
        const auto different = ScreenCapture::countDifferentPixels (built, whole);
        const auto largest = ScreenCapture::largestDifference (built, whole);
        EXPECT_LE (different, built.getWidth() * built.getHeight() / 1000) << name;
        EXPECT_LE (largest, 16) << name;
        if (largest > 16 || different > built.getWidth() * built.getHeight() / 1000)
        {
            savePng (built, name + "_partial");
            savePng (whole, name + "_whole");
            savePng (ScreenCapture::differences (built, whole), name + "_differences");
        }
    }
}

TEST_F (ProductEditorTest, PartialRepaintsAddUpToTheWholePictureSingleBand)
{
    Session session;
    setParameter (session.p(), "threshold_single", -12.0f);
    pump (100);
    expectPartialRepaintsToAddUpToTheWholePicture (session, "refresh_single_band");
}

// Multi Band with the spectrum, and one curve in the amplitude view, whose marker grows on both
// sides.
TEST_F (ProductEditorTest, PartialRepaintsAddUpToTheWholePictureMultiBand)
{
    Session session;
    setParameter (session.p(), "layout", 1.0f);
    pump (100);
    session.editor().midBandEditor.graph.setViewMode (vesk::SaturatorGraph::amplitude);
    expectPartialRepaintsToAddUpToTheWholePicture (session, "refresh_multi_band");
}
