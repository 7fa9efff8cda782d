#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "analysis/LevelData.h"
#include "vesk/gui/DisplayTimer.h"

namespace vesk::temp
{

/** A vertical decibel scale from minimumDecibels (bottom) to 0 dB (top), skewed by an exponent so
    that the upper decibels get more room. */
class DecibelMeterBase  : public juce::Component
{
public:
    DecibelMeterBase() = default;

    void setSkew (float newSkew) noexcept          { skew = newSkew; }

    /** y of a level inside the component, 0 at the top. */
    float decibelsToY (float decibels) const;

    /** The level at a y, clamped to minimumDecibels..0. */
    float yToDecibels (float y) const;

    /** Proportion 0..1 of the height. A scale whose minimum is not below 0 dB has no room: levels
        at or above 0 dB are at the top, everything else at the bottom. */
    double decibelsToProportion (double decibels) const;

    float skew = 2.0f;
    float minimumDecibels = -60.0f;
};

//==============================================================================
/** One channel's levels as bars on the skewed scale: the level, the RMS drawn 3 dB higher and a
    hold line at the held peak, all turning to the over colour while the peak is above full scale.
    Polls its LevelData every 33 ms without a lock (on its window's display timer, see
    DisplayTimer) and repaints only the rows (or columns) where the bars and the line moved.
*/
class LevelMeter  : public DecibelMeterBase,
                    public juce::Timer,
                    public juce::SettableTooltipClient
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x2000050,
        barColourId        = 0x2000051,
        holdLineColourId   = 0x2000052,
        overColourId       = 0x2000053
    };

    /** The source is not owned; a meter without one keeps drawing its last (initially empty) levels. */
    explicit LevelMeter (LevelData* source);
    ~LevelMeter() override;

    void paint (juce::Graphics&) override;

    double gainToProportion (double gain, bool addThreeDecibels) const;
    juce::Rectangle<int> getBarBounds (float gain, bool isRms) const;

    /** Stores the copy and repaints what it changes on the meter. */
    void setReadout (const LevelReadout&);
    const LevelReadout& getReadout() const noexcept    { return readout; }
    void resetMaxima();

    float getMaxPeak() const noexcept                  { return (float) readout.maxPeak; }
    float getMaxRms() const noexcept                   { return (float) readout.maxRms; }

    /** An inverted meter draws the unlit part above the level, without RMS bar and hold line. */
    void setInverted (bool);

    void drawLevels (juce::Graphics&);

    /** Where drawLevels puts its bars and its line for the current readout. */
    struct Bars
    {
        bool drawn = false, over = false;
        juce::Rectangle<int> level, rms, holdLine;

        bool operator== (const Bars&) const = default;
    };

    Bars getBars() const;

    LevelReadout readout;
    bool inverted = false;
    LevelData* source = nullptr;
    bool showLevelBar = true, showRmsBar = true, showHoldLine = true;

    void timerCallback() override;
    void enablementChanged() override;

private:
    DisplayTimerLink timerLink { *this, *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};

} // namespace vesk::temp
