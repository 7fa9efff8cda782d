// What the editor costs to keep open: the process's CPU share while audio runs at real-time pace
// on a thread of its own, first without an editor, then with the real editor open at its default
// size (1068 x 800) in a window on the display, each for a fixed time. It prints the share of one
// core used by the whole process, by the message thread and by the audio thread, and how often
// the main displays were repainted, so that a cheaper editor can be seen to keep its rates.
// Goal: at most 8 % of one core for the process with the editor open.
//
// Needs an X display with a window manager; scripts/bench-editor runs it under Xvfb and openbox.
//     bench_editor [--seconds N] [--layout 0..3] [--hosted [VST3]] [--keep-toasts] [--blank]
// --layout sets "layout" first (0 Single Band, the default; 1 Multi Band; 2 Mid / Side; 3 Left /
// Right). --hosted loads the built VST3 (or the one named) through JUCE's hosting and opens its editor as a host
// does (CPU figures only: the plug-in's displays are out of reach there). Toasts waiting in the
// processor (the error about missing factory presets, on a machine without them) are dismissed
// before the editor opens, as a user would, unless --keep-toasts is given or the plug-in is hosted.
// --blank opens the host's empty window of the same size in place of the editor: the part of the
// figure that any JUCE window costs on this display.

#include "PluginProcessor.h"
#include "editor/PluginEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;

double secondsOf (clockid_t clock)
{
    timespec now {};
    clock_gettime (clock, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

double wallSeconds()    { return secondsOf (CLOCK_MONOTONIC); }
double processSeconds() { return secondsOf (CLOCK_PROCESS_CPUTIME_ID); }

/** Feeds looped noise through the processor in blocks at the pace of a real audio device, holding
    the callback lock as a plug-in adapter does. */
class AudioThread
{
public:
    explicit AudioThread (juce::AudioProcessor& processorToUse) : processor (processorToUse)
    {
        noise.setSize (numChannels, (int) sampleRate * 4);
        juce::Random random (1234);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (ch, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));

        thread = std::thread ([this] { run(); });
        pthread_getcpuclockid (thread.native_handle(), &cpuClock);
    }

    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

    double cpuSeconds() const   { return secondsOf (cpuClock); }
    int threadId() const        { return threadIdValue.load(); }

private:
    void run()
    {
        threadIdValue = (int) gettid();
        juce::AudioBuffer<float> block (numChannels, blockSize);
        juce::MidiBuffer midi;
        const auto period = std::chrono::nanoseconds ((long long) (1.0e9 * blockSize / sampleRate));
        auto deadline = std::chrono::steady_clock::now();
        int position = 0;

        while (! stop)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                block.copyFrom (ch, 0, noise, ch, position, blockSize);
            position = (position + blockSize) % (noise.getNumSamples() - blockSize);

            {
                const juce::ScopedLock sl (processor.getCallbackLock());
                processor.processBlock (block, midi);
            }

            deadline += period;
            std::this_thread::sleep_until (deadline);
        }
    }

    juce::AudioProcessor& processor;
    juce::AudioBuffer<float> noise;
    std::atomic<bool> stop { false };
    std::atomic<int> threadIdValue { 0 };
    std::thread thread;
    clockid_t cpuClock {};
};

/** A transparent layer over a display that counts the paint passes reaching that display. */
struct PaintCounter : public juce::Component
{
    PaintCounter (juce::Component& over, juce::Component& parent, const char* nameToShow) : name (nameToShow)
    {
        setInterceptsMouseClicks (false, false);
        parent.addAndMakeVisible (this);
        setBounds (parent.getLocalArea (&over, over.getLocalBounds()));
    }

    void paint (juce::Graphics&) override   { ++count; }

    const char* name;
    int count = 0;
};

/** CPU seconds of each thread of the process so far, by thread id, with the thread's name. */
std::map<int, std::pair<std::string, double>> threadSeconds()
{
    std::map<int, std::pair<std::string, double>> threads;
    const auto ticksPerSecond = (double) sysconf (_SC_CLK_TCK);

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        const auto stat = task.getChildFile ("stat").loadFileAsString();
        const auto nameStart = stat.indexOfChar ('('), nameEnd = stat.lastIndexOfChar (')');
        if (nameStart < 0 || nameEnd < nameStart)
            continue;

        // Fields after the name: state is the third field of the line, utime and stime the 14th and 15th.
        const auto fields = juce::StringArray::fromTokens (stat.substring (nameEnd + 2), " ", "");
        if (fields.size() < 13)
            continue;

        threads[task.getFileName().getIntValue()] = { stat.substring (nameStart + 1, nameEnd).toStdString(),
                                                      (fields[11].getDoubleValue() + fields[12].getDoubleValue()) / ticksPerSecond };
    }

    return threads;
}

/** The host's window around the editor; alone it shows what any window costs. */
struct HostWindow : public juce::Component
{
    HostWindow() { setOpaque (true); }
    void paint (juce::Graphics& g) override   { g.fillAll (juce::Colours::black); }
};

struct Shares
{
    double process = 0.0, messageThread = 0.0, audioThread = 0.0;
    std::vector<std::pair<std::string, double>> otherThreads;   // name and share, the busiest first
};

/** CPU clocks at one moment; the difference of two gives the shares used in between. */
struct Clocks
{
    explicit Clocks (const AudioThread& audio)
        : wall (wallSeconds()), process (processSeconds()), message (secondsOf (CLOCK_THREAD_CPUTIME_ID)),
          audioThread (audio.cpuSeconds()), threads (threadSeconds()), messageId ((int) gettid()), audioId (audio.threadId()) {}

    Shares sharesSince (const Clocks& start) const
    {
        const auto elapsed = wall - start.wall;
        Shares shares { (process - start.process) / elapsed, (message - start.message) / elapsed,
                        (audioThread - start.audioThread) / elapsed, {} };

        for (const auto& [id, thread] : threads)
        {
            if (id == messageId || id == audioId)
                continue;

            const auto before = start.threads.find (id);
            const auto used = thread.second - (before != start.threads.end() ? before->second.second : 0.0);
            if (used > 0.0)
                shares.otherThreads.emplace_back (thread.first + " (" + std::to_string (id) + ")", used / elapsed);
        }

        std::sort (shares.otherThreads.begin(), shares.otherThreads.end(),
                   [] (const auto& a, const auto& b) { return a.second > b.second; });
        return shares;
    }

    double wall, process, message, audioThread;
    std::map<int, std::pair<std::string, double>> threads;
    int messageId, audioId;
};

void printShares (const char* label, const Shares& s)
{
    std::printf ("%-16s %10.1f %% %15.1f %% %13.1f %%   ", label, 100.0 * s.process, 100.0 * s.messageThread,
                 100.0 * s.audioThread);

    // Thread times come in clock ticks: below a tenth of a per cent they are noise.
    for (const auto& [name, share] : s.otherThreads)
        if (share >= 0.001)
            std::printf (" %s %.1f %%", name.c_str(), 100.0 * share);

    std::printf ("\n");
}

/** The measurement as steps on the message loop, which runs as in a host (waiting for events, not
    polling) from the first step to the last: settle, measure without the editor, open it, settle,
    measure with it, close it. */
class Run : private juce::Timer
{
public:
    Run (juce::AudioProcessor& processorToUse, const AudioThread& audioToWatch, double secondsPerFigure,
         bool keepToastsShown, bool windowOnly)
        : processor (processorToUse), audio (audioToWatch), measureMs ((int) (secondsPerFigure * 1000.0)),
          keepToasts (keepToastsShown), blank (windowOnly) {}

    /** Returns false when the editor could not be made. */
    bool perform()
    {
        startTimer (settleMs);
        juce::MessageManager::getInstance()->runDispatchLoop();
        return editorMade;
    }

    Shares without, with;
    std::vector<std::pair<const char*, double>> paintsPerSecond;

private:
    void timerCallback() override
    {
        switch (step++)
        {
            case 0:
                start = std::make_unique<Clocks> (audio);
                startTimer (measureMs);
                break;

            case 1:
                without = Clocks (audio).sharesSince (*start);
                editorMade = openEditor();
                if (! editorMade)
                    finish();
                else
                    startTimer (settleMs);   // the first paints and the window's mapping are not counted
                break;

            case 2:
                for (auto& c : counters)
                    c->count = 0;
                start = std::make_unique<Clocks> (audio);
                startTimer (measureMs);
                break;

            default:
                with = Clocks (audio).sharesSince (*start);
                for (auto& c : counters)
                    paintsPerSecond.emplace_back (c->name, c->count * 1000.0 / measureMs);
                closeEditor();
                finish();
                break;
        }
    }

    bool openEditor()
    {
        // Without factory presets the processor greets the user with an error toast, which covers
        // and dims the whole editor until it is dismissed; a user dismisses it.
        if (auto* ours = dynamic_cast<quorvane::QuorvaneProcessor*> (&processor); ours != nullptr && ! keepToasts)
            while (ours->toastManager.getNumToasts() > 0)
                ours->toastManager.removeToast (0);

        // A window of the host's holds the editor, as in a plug-in host.
        window = std::make_unique<HostWindow>();
        window->setBounds (20, 20, 1068, 800);

        if (! blank)
        {
            editor.reset (processor.createEditorIfNeeded());
            if (editor == nullptr)
                return false;

            window->setSize (editor->getWidth(), editor->getHeight());
            window->addAndMakeVisible (*editor);
        }

        window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window->setVisible (true);

        if (auto* ours = dynamic_cast<TamrickAudioProcessorEditor*> (editor.get()))
        {
            const auto count = [&] (juce::Component& display, const char* name)
            {
                if (display.isShowing())
                    counters.push_back (std::make_unique<PaintCounter> (display, *ours, name));
            };

            count (ours->waveformGraph, "waveform");
            count (ours->splitterEditor, "spectrum");
            count (ours->outputPanel.meters, "level meters");
            count (ours->outputPanel.shortTermInLabel, "short-term readout");
            count (ours->outputPanel.peakInLabel, "peak readout");
            count (ours->singleEditor.graph, "clipper curve");
            count (ours->postEditor.graph, "post curve");
        }

        return true;
    }

    void closeEditor()
    {
        for (auto& c : counters)
            if (auto* parent = c->getParentComponent())
                parent->removeChildComponent (c.get());
        counters.clear();
        if (editor != nullptr)
            window->removeChildComponent (editor.get());
        editor.reset();
        window->removeFromDesktop();
        window.reset();
    }

    void finish()
    {
        stopTimer();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    static constexpr int settleMs = 1000;
    juce::AudioProcessor& processor;
    const AudioThread& audio;
    const int measureMs;
    const bool keepToasts, blank;
    int step = 0;
    bool editorMade = false;
    std::unique_ptr<Clocks> start;
    std::unique_ptr<juce::Component> window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::vector<std::unique_ptr<PaintCounter>> counters;
};

std::unique_ptr<juce::AudioProcessor> makeProcessor (bool hosted, const juce::String& pluginPath)
{
    if (! hosted)
        return std::make_unique<TamrickAudioProcessor>();

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, juce::File (pluginPath).getFullPathName());
    juce::String error;
    if (! types.isEmpty())
        if (auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error))
            return instance;
    std::fprintf (stderr, "cannot load %s: %s\n", pluginPath.toRawUTF8(), error.toRawUTF8());
    return {};
}

void setParameter (juce::AudioProcessor& processor, bool hosted, const juce::String& id, const juce::String& name, float value)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto matches = hosted ? parameter->getName (100) == name
                                    : ranged != nullptr && ranged->getParameterID() == id;
        if (matches)
        {
            const auto normalised = ranged != nullptr ? ranged->convertTo0to1 (value)
                                                      : value / (float) juce::jmax (1, parameter->getNumSteps() - 1);
            parameter->setValueNotifyingHost (normalised);
        }
    }
}
} // namespace

int main (int argc, char** argv)
{
    double seconds = 30.0;
    int layout = -1;
    bool hosted = false, keepToasts = false, blank = false;
#ifdef VORN_PLUGIN_VST3
    juce::String pluginPath (VORN_PLUGIN_VST3);
#else
    juce::String pluginPath;
#endif

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = juce::jmax (1.0, std::atof (argv[++i]));
        else if (std::strcmp (argv[i], "--layout") == 0 && i + 1 < argc)
            layout = juce::jlimit (0, 3, std::atoi (argv[++i]));
        else if (std::strcmp (argv[i], "--hosted") == 0)
        {
            hosted = true;
            if (i + 1 < argc && argv[i + 1][0] != '-')
                pluginPath = argv[++i];
        }
        else if (std::strcmp (argv[i], "--keep-toasts") == 0)
            keepToasts = true;
        else if (std::strcmp (argv[i], "--blank") == 0)
            blank = true;
        else
        {
            std::fprintf (stderr, "usage: %s [--seconds N] [--layout 0..3] [--hosted [VST3]] [--keep-toasts] [--blank]\n", argv[0]);
            return 2;
        }
    }

    std::setvbuf (stdout, nullptr, _IOLBF, 0);

    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::fprintf (stderr, "bench_editor needs an X display with a window manager (see scripts/bench-editor)\n");
        return 2;
    }

    // The processor writes its settings and log under HOME; keep the bench's apart from the user's.
    char home[] = "/tmp/vorn-bench-home-XXXXXX";
    if (mkdtemp (home) != nullptr)
        setenv ("HOME", home, 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;

        auto processor = makeProcessor (hosted, pluginPath);
        if (processor == nullptr)
            return 1;

        if (layout >= 0)
            setParameter (*processor, hosted, ParameterIDs::layout, "Layout", (float) layout);

        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);

        std::printf ("%s%s editor, layout %s, 48 kHz stereo noise in %d-sample blocks at real-time pace, %.0f s per figure%s\n",
                     blank ? "no editor, an empty window in place of the " : "",
                     hosted ? "VST3-hosted" : "in-process",
                     ParameterIDs::layoutChoices[juce::jmax (0, layout)].toRawUTF8(), blockSize, seconds,
                     keepToasts || hosted ? ", toasts left shown" : "");
        std::printf ("%-16s %12s %17s %15s    other threads (share of one core)\n", "", "process", "message thread", "audio thread");

        {
            AudioThread audio (*processor);
            Run run (*processor, audio, seconds, keepToasts || hosted, blank);
            const auto editorMade = run.perform();
            printShares ("without editor", run.without);

            if (! editorMade)
            {
                std::fprintf (stderr, "the processor made no editor\n");
                result = 1;
            }
            else
            {
                printShares ("with editor", run.with);

                if (! run.paintsPerSecond.empty())
                {
                    std::printf ("\npaint passes per second:");
                    for (auto& [name, rate] : run.paintsPerSecond)
                        std::printf ("  %s %.1f", name, rate);
                    std::printf ("\n");
                }

                std::printf ("\neditor adds %.1f %% of one core; goal: at most 8 %% for the process with the editor open: %s\n",
                             100.0 * (run.with.process - run.without.process), run.with.process <= 0.08 ? "ok" : "MISS");
            }
        }

        processor->releaseResources();
    }

    juce::File (home).deleteRecursively();
    return result;
}
