// The loudness meter's readings against the standards' cases, next to libebur128 on the same
// signals: the meter is driven as the audio road drives it (prepared with the host's block size
// and 30 bins per second, one processBlock and one readout copy per host block, a reset wherever a
// parameter changes), at 44.1, 48 and 96 kHz in blocks of 64, 512 and 4096 samples.

#include "analysis/LoudnessMeter.h"
#include "support/LoudnessReference.h"
#include "support/TestSignals.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr double silence = -std::numeric_limits<double>::infinity();
constexpr double rates[] { 44100.0, 48000.0, 96000.0 };
constexpr int blockSizes[] { 64, 512, 4096 };

using TestSignals::makeSignal;
using TestSignals::Segment;
using TestSignals::stereo;

/** Feeds the signal block by block; `beforeBlock` may reset the meter (a parameter change),
    `afterBlock` reads the readout the processor copied. */
void drive (LoudnessMeter& meter, LoudnessReadout& readout, const juce::AudioBuffer<float>& signal, double rate, int blockSize,
            const std::function<void (int start)>& beforeBlock = {},
            const std::function<void (int end)>& afterBlock = {})
{
    // Prepared for two channels with the host's block size and 30 bins per second; the readout is
    // filled once before any audio so it starts from the freshly prepared state.
    meter.prepare (rate, 2, blockSize, 30);
    meter.fillReadout (readout);

    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        // The last block may be short. For example, 10 s at 44.1 kHz is 441000 samples; in blocks
        // of 4096 that is 107 full blocks (438272) and a final block of 2728.
        const auto length = juce::jmin (blockSize, signal.getNumSamples() - start);

        if (beforeBlock)
            beforeBlock (start);

        // A view over samples start to start + length of both channels, so the meter sees
        // host-sized blocks without the signal being split up.
        meter.processBlock ({ const_cast<float* const*> (signal.getArrayOfReadPointers()), 2, start, length });
        // One readout copy per host block, as the processor does, so afterBlock sees what a
        // display would see.
        meter.fillReadout (readout);

        if (afterBlock)
            afterBlock (start + length);
    }
}

/** libebur128 on the same signal; its momentary maximum is taken every millisecond. */
TestLoudness::Reference reference (const juce::AudioBuffer<float>& signal, double rate)
{
    return TestLoudness::measureReference (signal, rate, true);
}

std::string shown (double lufs)
{
    // Readings at or below the meter's noValue print as "-" rather than as a number.
    if (lufs <= LoudnessMeter::noValue)
        return "-";

    char text[32];
    std::snprintf (text, sizeof (text), "%.2f", lufs);
    return text;
}

/** Prints one row: the meter's figure per rate and block size, then the reference per rate. */
void printRow (const char* name, const std::function<std::string (double rate, int blockSize)>& vorn,
               const std::function<std::string (double rate)>& oracle)
{
    std::printf ("%s\n", name);

    for (auto rate : rates)
    {
        // One line per rate: the meter's figure for each of the three block sizes, then the
        // libebur128 figure for that rate.
        std::printf ("  %6.1f kHz  Vorn", rate / 1000.0);

        for (auto blockSize : blockSizes)
            std::printf ("  %4d: %-16s", blockSize, vorn (rate, blockSize).c_str());

        std::printf ("  libebur128: %s\n", oracle (rate).c_str());
    }
}
} // namespace

int main()
{
    LoudnessMeter meter;
    LoudnessReadout readout;

    // A knob moved at a steady pace under a -23 LUFS tone: the lowest short-term readout after 3 s.
    for (auto interval : { 0.011, 0.107, 1.0 })
    {
        // The interval in whole milliseconds, so 0.011 gives "11 ms" and 0.107 gives "107 ms".
        const auto name = "automation every " + std::to_string (juce::roundToInt (interval * 1000.0))
                          + " ms under -23 LUFS: lowest Short Term after 3 s";
        printRow (name.c_str(), [&] (double rate, int blockSize)
        {
            const auto signal = makeSignal (rate, { stereo (-23.0, 10.0) });
            // lowest starts at 0 and highest at -1000, so the first reading taken after 3 s
            // replaces both; if no block ends after 3 s, these start values are what gets printed.
            auto nextChange = interval, lowest = 0.0, highest = -1000.0;
            drive (meter, readout, signal, rate, blockSize,
                   [&] (int start)
                   {
                       // Resets fall only on block starts, so with large blocks they land late,
                       // and the while loop skips every change time already passed. At 48 kHz in
                       // blocks of 4096 (about 85 ms) with an 11 ms interval, the reset at 0.0853
                       // s moves nextChange from 0.011 to 0.088.
                       if (start / rate >= nextChange)
                       {
                           meter.reset();
                           while (nextChange <= start / rate)
                               nextChange += interval;
                       }
                   },
                   [&] (int end)
                   {
                       // Only blocks ending at or after 3 s count; 3 s is the length of the
                       // short-term window in EBU R 128.
                       if (end / rate >= 3.0)
                       {
                           lowest = std::min (lowest, (double) readout.shortTerm.load());
                           highest = std::max (highest, (double) readout.shortTerm.load());
                       }
                   });
            return shown (lowest) + " / " + shown (highest);
        },
        [&] (double rate) { return shown (reference (makeSignal (rate, { stereo (-23.0, 10.0) }), rate).shortTerm); });
    }

    printRow ("short-term 1 s after a reset on a steady -30 LUFS tone", [&] (double rate, int blockSize)
    {
        const auto signal = makeSignal (rate, { stereo (-30.0, 6.0) });
        auto done = false;
        drive (meter, readout, signal, rate, blockSize, [&] (int start)
        {
            // The reset happens once, at the first block starting at or after 5 s. At 48 kHz in
            // blocks of 4096 that block starts at sample 241664, which leaves 46336 samples (about
            // 0.97 s) of the 6 s tone before the readout is printed.
            if (! done && start >= (int) (5.0 * rate))
            {
                meter.reset();
                done = true;
            }
        });
        // The readout as of the final block's fillReadout.
        return shown (readout.shortTerm.load());
    },
    [&] (double rate) { return shown (reference (makeSignal (rate, { stereo (-30.0, 6.0) }), rate).shortTerm); });

    const std::vector<Segment> lowTones { stereo (-62.0, 20.0), stereo (-71.0, 20.0) };
    printRow ("-62 then -71 dBFS, 20 s each: integrated / range", [&] (double rate, int blockSize)
    {
        drive (meter, readout, makeSignal (rate, lowTones), rate, blockSize);
        return shown (readout.integrated.load()) + " / " + shown (readout.range.load());
    },
    [&] (double rate)
    {
        const auto r = reference (makeSignal (rate, lowTones), rate);
        return shown (r.integrated) + " / " + shown (r.range);
    });

    printRow ("5 s at -23 LUFS: integrated", [&] (double rate, int blockSize)
    {
        drive (meter, readout, makeSignal (rate, { stereo (-23.0, 5.0) }), rate, blockSize);
        return shown (readout.integrated.load());
    },
    [&] (double rate) { return shown (reference (makeSignal (rate, { stereo (-23.0, 5.0) }), rate).integrated); });

    // Each segment is {{left level, right level}, seconds}; silence on one side makes a
    // single-channel tone.
    const std::vector<Segment> oneSideThenOther { { { silence, -20.0 }, 5.0 }, { { -20.0, silence }, 5.0 } };
    printRow ("-20 dBFS right only, then left only: max momentary", [&] (double rate, int blockSize)
    {
        drive (meter, readout, makeSignal (rate, oneSideThenOther), rate, blockSize);
        return shown (readout.maxMomentary.load());
    },
    [&] (double rate) { return shown (reference (makeSignal (rate, oneSideThenOther), rate).maxMomentary); });

    std::printf ("1 kHz at -18 dBFS, 10 s: integrated / short-term\n");

    // A wider set of rates than the rows above, all at one block size of 512; drive prepares the
    // meter afresh for each rate.
    for (auto rate : { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        const auto signal = makeSignal (rate, { stereo (-18.0, 10.0) });
        drive (meter, readout, signal, rate, 512);
        const auto r = reference (signal, rate);
        std::printf ("  %6.1f kHz  Vorn %s / %s  libebur128 %s / %s\n", rate / 1000.0,
                     shown (readout.integrated.load()).c_str(), shown (readout.shortTerm.load()).c_str(),
                     shown (r.integrated).c_str(), shown (r.shortTerm).c_str());
    }

    // Tech 3341 case 13: a 400 ms burst after i x 20 ms of silence, i = 1 to 20; the momentary
    // maximum must read the burst's -23 LUFS within 0.1 LU.
    printRow ("Tech 3341 case 13: max momentary, worst of 20 / bursts off by more than 0.1 LU",
              [&] (double rate, int blockSize)
    {
        auto worst = 0.0;
        auto failures = 0;

        // The burst follows i × 20 ms of silence, which is 20 to 400 ms, and is trailed by 1 s of
        // silence.
        for (int i = 1; i <= 20; ++i)
        {
            drive (meter, readout, makeSignal (rate, { stereo (silence, i * 0.02), stereo (-23.0, 0.4), stereo (silence, 1.0) }),
                   rate, blockSize);
            // The error is the signed distance from -23 LUFS, so a reading of -23.04 gives -0.04.
            const auto error = readout.maxMomentary.load() + 23.0;
            // Keeps the signed error with the largest magnitude, so the printed sign shows which
            // way the worst burst was off.
            worst = std::abs (error) > std::abs (worst) ? error : worst;
            failures += std::abs (error) > 0.1 ? 1 : 0;
        }

        char text[32];
        std::snprintf (text, sizeof (text), "%+.2f / %d", worst, failures);
        return std::string (text);
    },
    [&] (double rate)
    {
        auto worst = 0.0;

        for (int i = 1; i <= 20; ++i)
        {
            // The reference is measured on the same 20 signals; only its worst error is printed,
            // with no count of failures.
            const auto error = reference (makeSignal (rate, { stereo (silence, i * 0.02), stereo (-23.0, 0.4), stereo (silence, 1.0) }),
                                          rate).maxMomentary + 23.0;
            worst = std::abs (error) > std::abs (worst) ? error : worst;
        }

        char text[32];
        std::snprintf (text, sizeof (text), "%+.2f", worst);
        return std::string (text);
    });

    return 0;
}
