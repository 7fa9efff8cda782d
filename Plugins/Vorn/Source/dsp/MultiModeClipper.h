#pragma once

#include "vesk/dsp/SaturatorCurves.h"

#include <functional>

/** One clipper section: a choice of curves run over a block, then a makeup gain.

    The section owns one of every curve; five of them are offered as modes. The section's
    threshold and shape are pushed into the current curve whenever they or the mode change.
    setMode, setParameter, setEnabled, prepareEffect and process are all called under the
    processor's processing lock; the editor reads the current curve, mode and enabled flag
    without a lock, so those are relaxed atomics.
*/
class MultiModeClipper  : public vesk::AudioEffect
{
public:
    struct Mode
    {
        int id = 0;
        vesk::Saturator* saturator = nullptr;
        juce::String name;
        juce::String knobLabel;
        int category = 0;                   // 0 clippers, 2 enhancers
        std::function<void()> apply;        // pushes the section's threshold and shape into the curve
    };

    enum ParameterId { thresholdParameter = 0, shapeParameter = 1, gainParameter = 2 };
    enum Category { clipperCategory = 0, enhancerCategory = 2 };

    MultiModeClipper();
    ~MultiModeClipper() override;

    void process (const juce::dsp::ProcessContextReplacing<float>& context) override;
    void setParameter (int parameterId, float value) override;
    void prepareEffect (const juce::dsp::ProcessSpec& spec) override;

    /** Makes the mode with this identifier current (an unknown identifier keeps the current
        curve), applies the current mode and calls onModeChange. */
    void setMode (int modeId);
    void applyCurrentMode();

    void setEnabled (bool shouldBeEnabled) noexcept     { enabled.store (shouldBeEnabled, std::memory_order_relaxed); }
    bool isEnabled() const noexcept                     { return enabled.load (std::memory_order_relaxed); }

    vesk::Saturator* getCurrentSaturator() const noexcept { return currentSaturator.load (std::memory_order_relaxed); }
    int getCurrentModeId() const noexcept               { return currentModeId.load (std::memory_order_relaxed); }

    float getThreshold() const noexcept                 { return threshold; }
    float getShape() const noexcept                     { return shape; }
    float getOutputGain() const noexcept                { return outputGain; }

    juce::StringArray getModeNames() const;
    juce::String getCurrentKnobLabel() const;

    //==============================================================================
    /** Called at the end of every setMode, on the thread that changed the mode, inside the
        processing lock: it must not block. */
    std::function<void()> onModeChange;

    std::atomic<vesk::Saturator*> currentSaturator { nullptr };

    vesk::HardClipper hardClipper;
    vesk::SoftClipper softClipper;
    vesk::InflatorClipper inflatorClipper;
    vesk::Foldback foldback;
    vesk::Dough dough;
    vesk::Boost boost;
    vesk::TanhClipper tanhClipper;
    vesk::SinClipper sinClipper;

    juce::Array<Mode> modes;

    std::atomic<int> currentModeId { 0 };
    std::atomic<bool> enabled { true };

private:
    void addMode (vesk::Saturator& saturator, const juce::String& name, const juce::String& knobLabel,
                  int category, std::function<void()> apply);
    static void pushParameter (vesk::Saturator& curve, int parameterId, float value);

    float threshold = 0.0f;
    float shape = 0.0f;
    float outputGain = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiModeClipper)
};
