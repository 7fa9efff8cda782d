// Writes the standalone application's loops: one bar each at 93 beats per minute, synthesised
// here from sines and seeded noise, so every build makes the same files and no recording of
// anyone else is shipped. Each loop is demo material as a master would be delivered: no DC, and
// its true peak (BS.1770, 4x oversampled, across the seam as it plays round) at -1.5 dBTP at most,
// under the -1 dBTP a streaming master keeps. The factory content's meter (MasteringMeter) reads
// it for the mastering; the loops' test reads the written files back with meters of its own.
// Usage: vorn_make_loops <output folder>

#include "meter/MasteringMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double bpm = 93.0;
constexpr double targetTruePeak = -1.5; // dBTP

struct Loop
{
    std::string name;
    int sampleRate;
    int channels;
    std::vector<std::vector<float>> samples;

    Loop (std::string n, int rate, int numChannels)
        : name (std::move (n)), sampleRate (rate), channels (numChannels),
          samples ((size_t) numChannels, std::vector<float> ((size_t) std::lround (4.0 * 60.0 / bpm * rate), 0.0f)) {}

    size_t length() const { return samples[0].size(); }
    double beat() const { return 60.0 / bpm * sampleRate; }
};

struct Noise
{
    uint32_t state;
    explicit Noise (uint32_t seed) : state (seed) {}
    float next()
    {
        state ^= state << 13; state ^= state >> 17; state ^= state << 5;
        return (float) ((double) state / 4294967295.0 * 2.0 - 1.0);
    }
};

// Adds a sound starting at a time (in beats), for as long as it has samples left.
void add (Loop& loop, int channel, double atBeat, double seconds, const std::function<float (double t, size_t n)>& voice)
{
    const auto start = (size_t) std::lround (atBeat * loop.beat());
    const auto count = (size_t) (seconds * loop.sampleRate);
    for (size_t n = 0; n < count && start + n < loop.length(); ++n)
        loop.samples[(size_t) channel][start + n] += voice ((double) n / loop.sampleRate, n);
}

void kick (Loop& loop, int channel, double atBeat)
{
    double phase = 0.0;
    add (loop, channel, atBeat, 0.45, [&] (double t, size_t)
    {
        const auto frequency = 45.0 + 75.0 * std::exp (-t * 30.0);
        phase += 2.0 * pi * frequency / loop.sampleRate;
        return (float) (0.9 * std::sin (phase) * std::exp (-t * 7.0));
    });
}

void snare (Loop& loop, int channel, double atBeat, uint32_t seed)
{
    Noise noise (seed);
    float previous = 0.0f;
    add (loop, channel, atBeat, 0.3, [&] (double t, size_t)
    {
        const auto white = noise.next();
        const auto bright = white - previous; // a first difference takes the rumble out
        previous = white;
        const auto tone = std::sin (2.0 * pi * 185.0 * t) * std::exp (-t * 25.0);
        return (float) (0.35 * bright * std::exp (-t * 14.0) + 0.4 * tone);
    });
}

void hat (Loop& loop, int channel, double atBeat, float level, uint32_t seed)
{
    Noise noise (seed);
    float previous = 0.0f;
    add (loop, channel, atBeat, 0.06, [&] (double t, size_t)
    {
        const auto white = noise.next();
        const auto bright = white - previous;
        previous = white;
        return (float) (level * bright * std::exp (-t * 70.0));
    });
}

void drums (Loop& loop, int channel)
{
    for (double b : { 0.0, 1.75, 2.0 })
        kick (loop, channel, b);
    for (double b : { 1.0, 3.0 })
        snare (loop, channel, b, 0x2545F491u + (uint32_t) b);
    for (int i = 0; i < 8; ++i)
        hat (loop, channel, i * 0.5, i % 2 == 0 ? 0.25f : 0.15f, 0x9E3779B9u + (uint32_t) i);
}

double midiToHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

void bass (Loop& loop)
{
    const struct { double beat, length; int note; } notes[] = {
        { 0.0, 0.75, 36 }, { 0.75, 0.25, 36 }, { 1.0, 0.5, 43 }, { 1.5, 0.5, 46 },
        { 2.0, 0.75, 41 }, { 2.75, 0.25, 41 }, { 3.0, 0.5, 39 }, { 3.5, 0.5, 38 } };

    for (const auto& n : notes)
    {
        const auto frequency = midiToHz (n.note);
        const auto seconds = n.length * 60.0 / bpm;
        add (loop, 0, n.beat, seconds, [=] (double t, size_t)
        {
            // A few odd harmonics, rounded off at both ends of the note.
            double v = 0.0;
            for (int h = 1; h <= 7; h += 2)
                v += std::sin (2.0 * pi * frequency * h * t) / (h * h);
            const auto envelope = std::min (1.0, t / 0.005) * std::min (1.0, (seconds - t) / 0.02) * std::exp (-t * 2.5);
            return (float) (0.7 * v * envelope);
        });
    }
}

void chords (Loop& loop)
{
    const int progression[][3] = { { 57, 60, 64 }, { 53, 57, 60 } }; // A minor, F major
    for (int half = 0; half < 2; ++half)
        for (int voice = 0; voice < 3; ++voice)
            for (int channel = 0; channel < 2; ++channel)
            {
                // The two sides are tuned a little apart, so the pad is wide.
                const auto frequency = midiToHz (progression[half][voice]) * (channel == 0 ? 0.998 : 1.002);
                const auto seconds = 2.0 * 60.0 / bpm;
                add (loop, channel, half * 2.0, seconds, [=] (double t, size_t)
                {
                    const auto v = std::sin (2.0 * pi * frequency * t) + 0.3 * std::sin (4.0 * pi * frequency * t);
                    const auto envelope = std::min (1.0, t / 0.05) * std::min (1.0, (seconds - t) / 0.05);
                    return (float) (0.2 * v * envelope);
                });
            }
}

// The true peak of a loop as it plays round, in dBTP: its end runs on into its start.
double truePeak (const Loop& loop)
{
    std::vector<const float*> channels;
    for (const auto& channel : loop.samples)
        channels.push_back (channel.data());
    return MasteringMeter::toDecibels (MasteringMeter::truePeak (channels.data(), loop.channels, loop.length(),
                                                                 MasteringMeter::Ends::wrapped));
}

// Takes each channel's mean out (one level for the whole loop, so the seam stays as smooth as
// it was) and brings a loop whose true peak is above the target down to it.
void master (Loop& loop)
{
    for (auto& channel : loop.samples)
    {
        const auto offset = (float) MasteringMeter::mean (channel.data(), channel.size());
        for (auto& v : channel)
            v -= offset;
    }

    const auto gain = (float) std::pow (10.0, std::min (0.0, targetTruePeak - truePeak (loop)) / 20.0);
    for (auto& channel : loop.samples)
        for (auto& v : channel)
            v *= gain;
}

// A sample as the file holds it: 16 bits.
int16_t toSixteenBits (float v)
{
    return (int16_t) std::lround (std::clamp (v, -1.0f, 1.0f) * 32767.0f);
}

void writeLittleEndian (std::FILE* f, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        std::fputc ((int) ((value >> (8 * i)) & 0xff), f);
}

bool writeWav (const Loop& loop, const std::string& folder)
{
    const auto path = folder + "/" + loop.name + ".wav";
    std::FILE* f = std::fopen (path.c_str(), "wb");
    if (f == nullptr)
    {
        std::fprintf (stderr, "vorn_make_loops: cannot write %s\n", path.c_str());
        return false;
    }

    const auto dataBytes = (uint32_t) (loop.length() * (size_t) loop.channels * 2);
    std::fputs ("RIFF", f); writeLittleEndian (f, 36 + dataBytes, 4);
    std::fputs ("WAVEfmt ", f); writeLittleEndian (f, 16, 4); writeLittleEndian (f, 1, 2);
    writeLittleEndian (f, (uint32_t) loop.channels, 2); writeLittleEndian (f, (uint32_t) loop.sampleRate, 4);
    writeLittleEndian (f, (uint32_t) (loop.sampleRate * loop.channels * 2), 4);
    writeLittleEndian (f, (uint32_t) (loop.channels * 2), 2); writeLittleEndian (f, 16, 2);
    std::fputs ("data", f); writeLittleEndian (f, dataBytes, 4);

    for (size_t n = 0; n < loop.length(); ++n)
        for (int c = 0; c < loop.channels; ++c)
            writeLittleEndian (f, (uint32_t) (uint16_t) toSixteenBits (loop.samples[(size_t) c][n]), 2);

    return std::fclose (f) == 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: vorn_make_loops <output folder>\n");
        return 2;
    }

    const std::string folder = argv[1];

    Loop drumLoop ("Drum Loop", 44100, 1);
    drums (drumLoop, 0);

    Loop drums48 ("Drum Loop 48k", 48000, 1);
    drums (drums48, 0);

    Loop bassLoop ("Bass Loop", 44100, 1);
    bass (bassLoop);

    Loop chordLoop ("Chord Loop", 44100, 2);
    chords (chordLoop);

    bool ok = true;
    for (auto* loop : { &drumLoop, &drums48, &bassLoop, &chordLoop })
    {
        master (*loop);
        ok = writeWav (*loop, folder) && ok;
    }
    return ok ? 0 : 1;
}
