// Times the sequence renderer on stored sequences holding huge counts: split repeat counts, grid
// repeat IDs, loop ranges, lane points and lengths, and on small trees that ask for as many events
// as a rendering may make (dense loops in every row, many overlapping notes, a long ramp over a
// dense row, long notes on every key), each read through the tree reader as a stored file would
// be. Each case runs in a child process of its own (limited to 60 s and 4 GB of address space),
// so a case that hangs or eats memory is reported as such and the next one still runs.
// Per case: the size of the stored tree, the events rendered by toMidiMessageSequence, the
// milliseconds it took and the process's resident peak, then the same for the background render.
// "bench_sequence_render <case> [direct|background]" runs one case in this process.
// Goal: every case within 1 s and 500 MB.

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
#include <vector>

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

/** A note on a channel of its own choosing, otherwise as noteTree makes it. */
juce::ValueTree noteTreeOnChannel (int number, int start, int length, int channel)
{
    auto note = noteTree (number, start, length);
    note.setProperty ("channel", channel, nullptr);
    return note;
}

juce::ValueTree sequenceTreeOf (int length, const std::vector<juce::ValueTree>& notes)
{
    auto tree = sequenceTree (length, std::initializer_list<juce::ValueTree> {});
    auto noteTrees = tree.getChildWithName ("notes");

    for (const auto& n : notes)
        noteTrees.appendChild (n, nullptr);

    return tree;
}

/** One loop per row in the list, all over the same range. */
void addLoops (juce::ValueTree& tree, int firstRow, int lastRow, int start, int end)
{
    juce::ValueTree loops ("loops");

    for (int row = firstRow; row <= lastRow; ++row)
    {
        juce::ValueTree loop ("loop");
        loop.setProperty ("row", row, nullptr);
        loop.setProperty ("start", start, nullptr);
        loop.setProperty ("end", end, nullptr);
        loops.appendChild (loop, nullptr);
    }

    tree.appendChild (loops, nullptr);
}

/** A pitch-bend lane from its lowest value to its highest over the ticks: one change per tick
    of 16384 of them. */
void addPitchRamp (juce::ValueTree& tree, int lastTick)
{
    addLane (tree, { { 0, -8192 }, { lastTick, 8191 } });
    auto type = tree.getChildWithName ("controllers").getChild (0).getChildWithName ("controller_type");
    type.setProperty ("type", 1, nullptr);
    type.removeProperty ("number", nullptr);
}

/** 128 rows, each one note in a one-tick loop: every row asks for two events per tick. */
juce::ValueTree denseRows (int length)
{
    std::vector<juce::ValueTree> notes;

    for (int row = 0; row < 128; ++row)
        notes.push_back (noteTree (row, 0, 1));

    auto tree = sequenceTreeOf (length, notes);
    addLoops (tree, 0, 127, 0, 1);
    return tree;
}

/** Notes on one row that all start at tick 0 and overlap. */
juce::ValueTree overlappingNotes (int count)
{
    std::vector<juce::ValueTree> notes;

    for (int i = 0; i < count; ++i)
        notes.push_back (noteTree (60, 0, 960 + i));

    return sequenceTreeOf (3840, notes);
}

/** Many notes in one one-tick loop: each repetition plays all of them. */
juce::ValueTree crowdedLoop (int count, int length)
{
    std::vector<juce::ValueTree> notes;

    for (int i = 0; i < count; ++i)
        notes.push_back (noteTree (60, 0, 1));

    auto tree = sequenceTreeOf (length, notes);
    addLoop (tree, 60, 0, 1);
    return tree;
}

/** A note held from the start to the end on every key (row and channel) but the top row's, whose
    16 channels play in a one-tick loop: each held note is far from its note-off. */
juce::ValueTree heldKeysOverADenseRow (int length)
{
    std::vector<juce::ValueTree> notes;

    for (int row = 0; row < 128; ++row)
        for (int channel = 1; channel <= 16; ++channel)
            notes.push_back (noteTreeOnChannel (row, 0, row == 127 ? 1 : length, channel));

    auto tree = sequenceTreeOf (length, notes);
    addLoop (tree, 127, 0, 1);
    return tree;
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
        // A stored length drives the loop's repetitions and a split note's parts.
        { "length-1e7-loop-1-tick", [] { auto t = sequenceTree (10000000, { noteTree (60, 0, 1) }); addLoop (t, 60, 0, 1); return t; } },
        { "length-1e7-split-1e7",   [] { return sequenceTree (10000000, { noteTree (60, 0, 10000000, 2, 10000000) }); } },
        { "length-2^31-1-loop-1-tick", [] { auto t = sequenceTree (intMax, { noteTree (60, 0, 1) }); addLoop (t, 60, 0, 1); return t; } },
        // Small trees that ask for as many events as a rendering may make, arranged so that
        // gathering them into one time-ordered sequence is the work.
        { "rows-128-loop-1-tick",   [] { return denseRows (8192); } },
        { "notes-20000-overlapping", [] { return overlappingNotes (20000); } },
        { "loop-1-tick-1000-notes", [] { return crowdedLoop (1000, 3840); } },
        { "pitch-ramp-over-a-dense-row", [] { auto t = sequenceTree (1 << 20, { noteTree (60, 0, 1) }); addLoop (t, 60, 0, 1); addPitchRamp (t, 1 << 20); return t; } },
        { "held-keys-over-a-dense-row", [] { return heldKeysOverADenseRow (65536); } },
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

        const auto tree = c.tree();
        const auto treeBytes = tree.toXmlString (juce::XmlElement::TextFormat().withoutHeader().singleLine()).getNumBytesAsUTF8();
        const auto sequence = vesk::MidiSequence::fromValueTree (tree);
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

        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        std::printf ("%-28s %-10s tree %8d B  events %10d  %10.1f ms  peak %6.0f MB\n", name, background ? "background" : "direct",
                     (int) treeBytes, events, ms, (double) usage.ru_maxrss / 1024.0);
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
            std::printf ("%-28s %-10s did not finish within %d s (killed)\n", name, label, timeLimitSeconds);
            return;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    if (WIFSIGNALED (status) || WEXITSTATUS (status) != 0)
        std::printf ("%-28s %-10s failed after %.1f s (%s %d: out of the 4 GB address space)\n", name, label, seconds(),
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
