#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

namespace vesk
{

/** A small processing block with parameters set by identifier and a change counter that displays
    watch: whenever the block's behaviour or preparation changes the counter moves, and a display
    that remembers the value it last drew knows it must draw again.

    The counters are read and written across threads without a lock, so they are relaxed atomics.
*/
class AudioEffect  : public juce::dsp::ProcessorBase
{
public:
    AudioEffect() = default;
    ~AudioEffect() override;

    /** Prepares the block for the given spec, then bumps the change counter. */
    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override = 0;
    void reset() override;

    /** Sets one parameter by identifier. The caller bumps the change counter after each call. */
    virtual void setParameter (int parameterId, float value) = 0;

    /** The preparation itself, without touching the change counter. */
    virtual void prepareEffect (const juce::dsp::ProcessSpec& spec) = 0;

    //==============================================================================
    /** Moves the change counter on: -1, 0, 1, ..., 1000, then back to 0. */
    void bumpChangeCounter() noexcept;

    int getChangeCounter() const noexcept             { return changeCounter.load (std::memory_order_relaxed); }

    /** True when the counter has moved since a display last called markDrawn(). */
    bool needsRedraw() const noexcept                 { return getChangeCounter() != lastDrawnCounter.load (std::memory_order_relaxed); }
    void markDrawn() noexcept                         { lastDrawnCounter.store (getChangeCounter(), std::memory_order_relaxed); }

    static constexpr int maxChangeCounter = 1000;

    /** Written only by the display that last drew this block. */
    std::atomic<int> lastDrawnCounter { 0 };
    std::atomic<int> changeCounter { -1 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioEffect)
};

} // namespace vesk
