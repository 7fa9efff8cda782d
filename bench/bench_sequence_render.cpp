// Times the sequence renderer on stored sequences holding huge counts: split repeat counts, grid
// repeat IDs, loop ranges, lane points and lengths, each read through the tree reader as a stored
// file would be. Each case runs in a child process of its own (limited to 60 s and 4 GB of address
// space), so a case that hangs or eats memory is reported as such and the next one still runs.
// Per case: the events rendered by toMidiMessageSequence and the milliseconds it took, then the
// same for the background render. "bench_sequence_render <case> [direct|background]" runs one
// case in this process.
// Goal: every case within 1 s, but "loop-over-2^31-1", whose 2.2 million loop repetitions are
// its content (its time follows them).

#include "vesk/sequencing/MidiSequence.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
constexpr int intMax = std::numeric_limits<int>::max();
constexpr int intMin = std::numeric_limits<int>::min();
constexpr int timeLimitSeconds = 60;

juce::ValueTree noteTree (int number, int start, int length, int repeatStyle = 0, int repeatCount = 0)
{
    juce::ValueTree note ("note");
    note.setProperty ("number", number, nullptr);
    note.setProperty ("velocity_min", 100, nullptr);
    note.setProperty ("velocity_max", 100, nullptr);
    note.setProperty ("timestamp", start, nullptr);
    note.setProperty ("length", length, nullptr);
    note.setProperty ("channel", 1, nullptr);

    if (repeatStyle != 0)
    {
        juce::ValueTree mods ("mods");
        mods.setProperty ("repeat_style", repeatStyle, nullptr);
        mods.setProperty ("repeat_count", repeatCount, nullptr);
        note.appendChild (mods, nullptr);
    }

    return note;
}

juce::ValueTree sequenceTree (int length, std::initializer_list<juce::ValueTree> notes)
{
    juce::ValueTree tree ("sequence");
    tree.setProperty ("length", length, nullptr);
    juce::ValueTree noteTrees ("notes");

    for (const auto& n : notes)
        noteTrees.appendChild (n, nullptr);

    tree.appendChild (noteTrees, nullptr);
    tree.appendChild (juce::ValueTree ("controllers"), nullptr);
    return tree;
}

void addLoop (juce::ValueTree& tree, int row, int start, int end)
{
    juce::ValueTree loops ("loops"), loop ("loop");
    loop.setProperty ("row", row, nullptr);
    loop.setProperty ("start", start, nullptr);
    loop.setProperty ("end", end, nullptr);
    loops.appendChild (loop, nullptr);
    tree.appendChild (loops, nullptr);
}

void addLane (juce::ValueTree& tree, std::initializer_list<std::pair<int, int>> points, int shape = 0)
{
    juce::ValueTree lane ("controller"), type ("controller_type"), pointTrees ("points");
    type.setProperty ("type", 0, nullptr);
    type.setProperty ("channel", 1, nullptr);
    type.setProperty ("number", 1, nullptr);
    lane.appendChild (type, nullptr);

    for (const auto& [tick, value] : points)
    {
        juce::ValueTree p ("point");
        p.setProperty ("timestamp", tick, nullptr);
        p.setProperty ("value", value, nullptr);
        p.setProperty ("curve", 0.5, nullptr);
        p.setProperty ("shape", shape, nullptr);
        pointTrees.appendChild (p, nullptr);
    }

    lane.appendChild (pointTrees, nullptr);
    tree.getChildWithName ("controllers").appendChild (lane, nullptr);
}

/** A lane of one point every 10 ticks, its values alternating between low and high. */
void addZigzagLane (juce::ValueTree& tree, int points, int low, int high, int shape)
{
    juce::ValueTree lane ("controller"), type ("controller_type"), pointTrees ("points");
    type.setProperty ("type", 0, nullptr);
    type.setProperty ("channel", 1, nullptr);
    type.setProperty ("number", 1, nullptr);
    lane.appendChild (type, nullptr);

    for (int i = 0; i < points; ++i)
    {
        juce::ValueTree p ("point");
        p.setProperty ("timestamp", i * 10, nullptr);
        p.setProperty ("value", (i % 2) == 0 ? low : high, nullptr);
        p.setProperty ("curve", 0.9, nullptr);
        p.setProperty ("shape", shape, nullptr);
        pointTrees.appendChild (p, nullptr);
    }

    lane.appendChild (pointTrees, nullptr);
    tree.getChildWithName ("controllers").appendChild (lane, nullptr);
}

struct Case
{
    const char* name;
    std::function<juce::ValueTree()> tree;
};

std::vector<Case> cases()
{
    return {
        { "split-1e6",          [] { return sequenceTree (3840, { noteTree (60, 0, 960, 2, 1000000) }); } },
        { "split-4e6",          [] { return sequenceTree (3840, { noteTree (60, 0, 960, 2, 4000000) }); } },
        { "split-2^31-1",       [] { return sequenceTree (3840, { noteTree (60, 0, 960, 2, intMax) }); } },
        { "split-2^31-1-long",  [] { return sequenceTree (3840, { noteTree (60, 0, intMax, 2, intMax) }); } },
        { "split-2^31-1-early", [] { return sequenceTree (3840, { noteTree (60, intMin, intMax, 2, intMax) }); } },
        { "grid-id-2^31-1",     [] { return sequenceTree (3840, { noteTree (60, 0, 960, 1, intMax) }); } },
        { "loop-1-tick",        [] { auto t = sequenceTree (3840, { noteTree (60, 0, 1) }); addLoop (t, 60, 0, 1); return t; } },
        { "loop-over-2^31-1",   [] { auto t = sequenceTree (intMax, { noteTree (60, 0, 480) }); addLoop (t, 60, 0, 960); return t; } },
        { "loop-from-int-min",  [] { auto t = sequenceTree (3840, { noteTree (60, intMin, 1) }); addLoop (t, 60, intMin, intMin + 1); return t; } },
        { "loop-count-2^31-1",  [] { auto t = sequenceTree (3840, { noteTree (60, 0, 960) }); t.setProperty ("loop_count", intMax, nullptr); return t; } },
        { "length-2^31-1",      [] { auto t = sequenceTree (intMax, { noteTree (60, 0, 960, 2, intMax) }); addLane (t, { { 100, 64 } }); return t; } },
        { "lane-2^31-1-ticks",  [] { auto t = sequenceTree (intMax, { noteTree (60, 0, 960) }); addLane (t, { { 0, 0 }, { intMax, 127 } }); return t; } },
        { "lane-huge-values",   [] { auto t = sequenceTree (3840, {}); addLane (t, { { 0, intMin }, { 3839, intMax } }, 2); return t; } },
        { "lane-zigzag-curves", [] { auto t = sequenceTree (3840, {}); addZigzagLane (t, 384, intMin, intMax, 1); return t; } },
        { "lane-zigzag-in-range", [] { auto t = sequenceTree (3840, {}); addZigzagLane (t, 384, 0, 127, 1); return t; } },
    };
}

double millisecondsOf (const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

int runOne (const char* name, bool background)
{
    for (const auto& c : cases())
    {
        if (juce::String (c.name) != name)
            continue;

        const auto sequence = vesk::MidiSequence::fromValueTree (c.tree());
        int events = 0;
        double ms = 0.0;

        if (background)
        {
            std::mutex lock;
            std::condition_variable signal;
            std::optional<int> rendered;
            ms = millisecondsOf ([&]
            {
                vesk::MidiSequence::toMidiMessageSequenceAsync (sequence, [&] (juce::MidiMessageSequence result)
                {
                    const std::lock_guard<std::mutex> guard (lock);
                    rendered = result.getNumEvents();
                    signal.notify_all();
                });

                std::unique_lock<std::mutex> wait (lock);
                signal.wait (wait, [&] { return rendered.has_value(); });
            });
            events = *rendered;
        }
        else
        {
            ms = millisecondsOf ([&] { events = sequence.toMidiMessageSequence().getNumEvents(); });
        }

        std::printf ("%-20s %-10s events %10d  %10.1f ms\n", name, background ? "background" : "direct", events, ms);
        return 0;
    }

    std::printf ("unknown case %s\n", name);
    return 2;
}

void runInChild (const char* self, const char* name, bool background)
{
    std::fflush (stdout);
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();

    if (child == 0)
    {
        rlimit memory { 4ull << 30, 4ull << 30 };
        setrlimit (RLIMIT_AS, &memory);
        execl (self, self, name, background ? "background" : "direct", (char*) nullptr);
        _exit (127);
    }

    int status = 0;
    const auto label = background ? "background" : "direct";
    const auto seconds = [&] { return std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count(); };

    while (waitpid (child, &status, WNOHANG) == 0)
    {
        if (seconds() > timeLimitSeconds)
        {
            kill (child, SIGKILL);
            waitpid (child, &status, 0);
            std::printf ("%-20s %-10s did not finish within %d s (killed)\n", name, label, timeLimitSeconds);
            return;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    if (WIFSIGNALED (status) || WEXITSTATUS (status) != 0)
        std::printf ("%-20s %-10s failed after %.1f s (%s %d: out of the 4 GB address space)\n", name, label, seconds(),
                     WIFSIGNALED (status) ? "signal" : "exit code", WIFSIGNALED (status) ? WTERMSIG (status) : WEXITSTATUS (status));
}
} // namespace

int main (int argc, char** argv)
{
    if (argc >= 2)
        return runOne (argv[1], argc >= 3 && juce::String (argv[2]) == "background");

    for (const auto& c : cases())
    {
        runInChild ("/proc/self/exe", c.name, false);
        runInChild ("/proc/self/exe", c.name, true);
    }

    return 0;
}
