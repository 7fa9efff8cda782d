#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{

/** One level follower: peak, RMS or average of the input over a short window, with attack,
    release and an optional hold.

    Audio thread: processSample() allocates nothing. setup(), reset() and the setters that reset
    (mode, window length, sample rate) size the averaging window and belong to preparation.
*/
class EnvelopeFollower
{
public:
    enum Mode
    {
        peakMode = 0,
        rmsMode = 1,
        averageMode = 2
    };

    EnvelopeFollower() = default;

    void setup (float sampleRate, double attackMs, double releaseMs, double holdMs, int mode);
    double processSample (double sample) noexcept;
    void reset();

    /** 0: a 40 dB change over the time; 1: one time constant; anything else: no smoothing. */
    void setCoefficientType (int type);
    void setMode (int newMode);
    void setHoldMs (double ms);
    void setReleaseMs (double ms);
    void setAttackMs (double ms);
    void setSampleRate (float newSampleRate);

    /** At least one sample: a window of 0 would divide the running sum by zero. */
    void setWindowLength (int samples);
    int getWindowLength() const noexcept           { return windowLength; }

    double getValue() const noexcept               { return value; }
    bool isHolding() const noexcept                { return holding; }

    double value = 0.0;
    double attackMs = 1.0, releaseMs = 10.0, holdMs = 0.0;
    double attackCoefficient = 0.0, releaseCoefficient = 0.0;
    double sampleRate = 44100.0;
    int holdSamples = 0, holdCounter = 0;
    int windowLength = 512, writeIndex = 0;
    juce::Array<double> window;
    int resumMs = 1000, resumPeriod = 0, resumCounter = 0;
    double runningSum = 0.0;
    int mode = peakMode;
    int coefficientType = 0;
    bool holding = false;
    bool clampInput = true;

private:
    double coefficientFor (double ms) const noexcept;
    void updateCoefficients() noexcept;
    double averaged (double x) noexcept;

    JUCE_LEAK_DETECTOR (EnvelopeFollower)
};

} // namespace vesk
