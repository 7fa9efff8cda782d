#pragma once

#include "vesk/gui/Panel.h"
#include "vesk/gui/temp/InputOutputMeters.h"

#include "analysis/LevelData.h"
#include "analysis/LoudnessMeter.h"
#include "editor/RealtimeLabel.h"

#include <array>
#include <atomic>

/** The "Output" panel: the input and output level meters, and the short-term loudness and
    maximum peak readouts of input and output with their differences. A click on any readout or
    meter value clears the held values and restarts the loudness measurements.

    Every pointer points into the processor and is not owned; the panel must not outlive it.
*/
class OutputPanel : public vesk::Panel
{
public:
    /** levels points at the processor's four level data: input left, input right, output left,
        output right. */
    OutputPanel (LevelData* levels,
                 const std::atomic<float>* shortTermIn, const std::atomic<float>* shortTermOut,
                 LoudnessMeter* inputLoudness, LoudnessMeter* outputLoudness,
                 const std::atomic<float>* shortTermDifference, const std::atomic<float>* inputPeakDecibels,
                 const std::atomic<float>* outputPeakDecibels, const std::atomic<float>* peakDifference);
    ~OutputPanel() override;

    void resetReadouts();

    void paint (juce::Graphics&) override;
    void resizeContent() override;

    RealtimeLabel::Formatter decibelFormatter { formatDecibels };
    RealtimeLabel::Formatter loudnessFormatter { formatShortTermLufs };

    vesk::temp::InputOutputMeters meters;
    const std::atomic<float>* shortTermIn = nullptr;
    const std::atomic<float>* shortTermOut = nullptr;
    LoudnessMeter* inputLoudness = nullptr;
    LoudnessMeter* outputLoudness = nullptr;

    RealtimeLabel shortTermInLabel, shortTermOutLabel, loudnessDifferenceLabel,
                  peakInLabel, peakOutLabel, peakDifferenceLabel;

    /** The six readouts, loudness group first. */
    std::array<RealtimeLabel*, 6> getReadouts() noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputPanel)
};
