#pragma once

#include <atomic>

/** One meter's values as the displays read them: written whole by the audio thread after each
    block, read without a lock. Loudness in LUFS, -300 meaning no value yet; `range` in LU. */
struct LoudnessReadout
{
    static constexpr float noValue = -300.0f;

    std::atomic<float> shortTerm { noValue };
    std::atomic<float> maxShortTerm { noValue };
    std::atomic<float> momentary { noValue };
    std::atomic<float> maxMomentary { noValue };
    std::atomic<float> integrated { noValue };
    std::atomic<float> rangeLow { noValue };
    std::atomic<float> rangeHigh { noValue };
    std::atomic<float> range { 0.0f };
    std::atomic<bool> overOneMinute { false };

    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
};
