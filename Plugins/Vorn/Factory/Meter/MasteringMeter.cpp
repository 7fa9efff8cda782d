#include "MasteringMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace MasteringMeter
{
namespace
{
    constexpr double pi = 3.14159265358979323846;

    /** The sinc reads each point from this many samples on either side of it. */
    constexpr int halfLength = 1024;
    constexpr int taps = 2 * halfLength;

    /** How many samples a channel is read with beyond each end: the sinc's reach from the
        points between the two samples past each end, where the waveform may still rise. */
    constexpr long reach = halfLength + 2;

    /** Points between samples are read only where one of the four samples around them comes
        within 12 dB of the channel's sample peak: elsewhere the waveform stays far below it. */
    constexpr double nearPeak = 0.25;

    /** The weights of the points a quarter, a half and three quarters of a sample after sample n,
        side by side: entry 4 k + p weighs sample n + 1 - halfLength + k for the point n + p / 4.
        Entry 4 k is 0 (the sample itself is read as it is), so each sample's four weights fill
        one vector of the inner loop. */
    const std::vector<double>& quarterWeights()
    {
        static const auto weights = []
        {
            std::vector<double> w ((size_t) (4 * taps), 0.0);
            for (int k = 0; k < taps; ++k)
                for (int p = 1; p < 4; ++p)
                {
                    const auto distance = (double) p / 4.0 - (k + 1 - halfLength);
                    const auto window = 0.5 + 0.5 * std::cos (pi * distance / halfLength);
                    w[(size_t) (4 * k + p)] = std::sin (pi * distance) / (pi * distance) * window;
                }
            return w;
        }();
        return weights;
    }

    /** A channel as the reader sees it: its samples with `reach` more on either side, silent or
        taken from its other end. Sample n is at n + reach. */
    std::vector<double> withEnds (const float* samples, size_t length, Ends ends)
    {
        const auto size = (long) length;
        std::vector<double> extended ((size_t) (size + 2 * reach), 0.0);
        for (long i = 0; i < (long) extended.size(); ++i)
        {
            const auto n = i - reach;
            if (n >= 0 && n < size)
                extended[(size_t) i] = samples[n];
            else if (ends == Ends::wrapped)
                extended[(size_t) i] = samples[((n % size) + size) % size];
        }
        return extended;
    }

    /** Whether the points between samples n and n + 1 can hold the peak: one of samples n - 1 to
        n + 2 reaches the level given. */
    bool mayHoldPeak (const std::vector<double>& extended, long n, double level)
    {
        const auto* x = extended.data() + reach + n;
        return std::abs (x[-1]) >= level || std::abs (x[0]) >= level || std::abs (x[1]) >= level || std::abs (x[2]) >= level;
    }

    /** The largest magnitude of the waveform at n + 1/4, n + 1/2 and n + 3/4. Four sums run side
        by side for each point, so the products do not wait for each other.
        The loop is left out of the sanitizers' checks of each access: its two loads per product
        made the factory bank's measurement some sixty times slower under ThreadSanitizer. It
        reads only the call's own channel and the weights, which are never written once made, and
        every read's bounds are checked here once. */
   #if defined (__GNUC__) || defined (__clang__)
    __attribute__ ((no_sanitize ("address", "thread", "undefined")))
   #endif
    double peakBetween (const std::vector<double>& extended, long n)
    {
        const auto first = reach + n + 1 - halfLength;
        if (first < 0 || first + taps > (long) extended.size())
            std::abort();

        const auto* w = quarterWeights().data();
        const auto* x = extended.data() + first;
        double sums[4][4] {};
        for (int k = 0; k < taps; k += 4)
            for (int lane = 0; lane < 4; ++lane)
                for (int p = 0; p < 4; ++p)
                    sums[lane][p] += w[4 * (k + lane) + p] * x[k + lane];

        double peak = 0.0;
        for (int p = 1; p < 4; ++p)
            peak = std::max (peak, std::abs (sums[0][p] + sums[1][p] + sums[2][p] + sums[3][p]));
        return peak;
    }

    double samplePeakOf (const float* samples, size_t length)
    {
        double peak = 0.0;
        for (size_t i = 0; i < length; ++i)
            peak = std::max (peak, (double) std::abs (samples[i]));
        return peak;
    }

    /** The largest of the channel's samples and of the points between them that may hold it. */
    double channelTruePeak (const float* samples, size_t length, Ends ends)
    {
        const auto samplePeak = samplePeakOf (samples, length);
        if (samplePeak == 0.0)
            return 0.0;

        const auto extended = withEnds (samples, length, ends);
        // Round a loop every point lies between two of its samples; past silent ends the
        // waveform rings on for a point or two.
        const auto first = ends == Ends::wrapped ? 0L : -2L;
        const auto last = ends == Ends::wrapped ? (long) length - 1 : (long) length;
        auto peak = samplePeak;
        for (auto n = first; n <= last; ++n)
            if (mayHoldPeak (extended, n, nearPeak * samplePeak))
                peak = std::max (peak, peakBetween (extended, n));
        return peak;
    }
} // namespace

double truePeak (const float* const* channels, int numChannels, size_t length, Ends ends)
{
    double peak = 0.0;
    for (int ch = 0; ch < numChannels; ++ch)
        peak = std::max (peak, channelTruePeak (channels[ch], length, ends));
    return peak;
}

double mean (const float* samples, size_t length)
{
    double sum = 0.0;
    for (size_t i = 0; i < length; ++i)
        sum += samples[i];
    return length > 0 ? sum / (double) length : 0.0;
}

double dc (const float* const* channels, int numChannels, size_t length)
{
    double largest = 0.0;
    for (int ch = 0; ch < numChannels; ++ch)
        largest = std::max (largest, std::abs (mean (channels[ch], length)));
    return largest;
}

double toDecibels (double gain)
{
    return gain > 0.0 ? 20.0 * std::log10 (gain) : -200.0;
}
} // namespace MasteringMeter
