/*
 * Two LevelMeters side by side, with optional maximum-peak and maximum-RMS readouts stacked above
 * each. The right meter reads the LevelData that follows the left one. Readouts are only made
 * children when asked for, and resized finds them by their parent, so which readouts show is fixed
 * at construction. A readout click calls onReset, which by default resets both meters' maxima.
 */
#include "vesk/gui/temp/StereoLevelMeters.h"

#include "vesk/gui/VeskColourIds.h"
#include "vesk/gui/VeskLibLookAndFeel.h"

namespace vesk::temp
{

StereoLevelMeters::StereoLevelMeters (LevelData* left, bool showPeakValues, bool showRmsValues)
    : leftMeter (left),
      rightMeter (left != nullptr ? left + 1 : nullptr)
{
    addAndMakeVisible (leftMeter);
    addAndMakeVisible (rightMeter);
    setOpaque (true);

    leftPeak.setTooltip ("Max Peak Value: Click to reset");
    rightPeak.setTooltip ("Max Peak Value: Click to reset");
    leftRms.setTooltip ("Max RMS Value: Click to reset");
    rightRms.setTooltip ("Max RMS Value: Click to reset");
    setMeterTooltips ("Meter L: The left channel's levels", "Meter R: The right channel's levels");

    // A readout that is not asked for is never added as a child.
    if (showPeakValues)
    {
        addReadout (leftPeak);
        addReadout (rightPeak);
    }

    if (showRmsValues)
    {
        addReadout (leftRms);
        addReadout (rightRms);
    }
}

StereoLevelMeters::~StereoLevelMeters() = default;

void StereoLevelMeters::addReadout (LevelMeterPeakValue& readout)
{
    addAndMakeVisible (readout);
    // onReset is looked up at click time, so a later replacement, as InputOutputMeters makes,
    // takes effect.
    readout.onClick = [this]
    {
        if (onReset)
            onReset();
    };

    auto font = VeskLibLookAndFeel::getFontWithHeight (10.0f);
    font.setHeight (8.0f);
    readout.setFont (font);
}

void StereoLevelMeters::setMeterTooltips (const juce::String& left, const juce::String& right)
{
    leftMeter.setTooltip (left);
    rightMeter.setTooltip (right);
}

void StereoLevelMeters::resetMaxima()
{
    leftMeter.resetMaxima();
    rightMeter.resetMaxima();
}

void StereoLevelMeters::lookAndFeelChanged()
{
    const auto meterBackground = findColour (ColourIds::panel);
    leftMeter.setColour (LevelMeter::backgroundColourId, meterBackground);
    rightMeter.setColour (LevelMeter::backgroundColourId, meterBackground);

    // Only the peak readouts get the highlighted text colour; the RMS readouts keep the label's
    // own colour.
    const auto peakText = findColour (ColourIds::highlightedText);
    leftPeak.setColour (juce::Label::textColourId, peakText);
    rightPeak.setColour (juce::Label::textColourId, peakText);
}

void StereoLevelMeters::paint (juce::Graphics& g)
{
    g.fillAll (findColour (ColourIds::background));
}

void StereoLevelMeters::resized()
{
    const auto column = [this] (LevelMeter& meter, LevelMeterPeakValue& peak, LevelMeterPeakValue& rms)
    {
        // Each column stacks 15-px readouts above a meter that fills the rest, with an 8-px gap
        // when there is any readout. Example: at height 200 with both readouts, the meter is 200 -
        // 30 - 8 = 162 px tall.
        juce::FlexBox box;
        box.flexDirection = juce::FlexBox::Direction::column;
        bool hasReadout = false;

        for (auto* readout : { &peak, &rms })
        {
            // Being a child of this component is what marks a readout as shown.
            if (readout->getParentComponent() == this)
            {
                box.items.add (juce::FlexItem (*readout).withHeight (15.0f));
                hasReadout = true;
            }
        }

        box.items.add (juce::FlexItem (meter).withFlex (1.0f).withMargin ({ hasReadout ? 8.0f : 0.0f, 0.0f, 0.0f, 0.0f }));
        return box;
    };

    auto left = column (leftMeter, leftPeak, leftRms);
    auto right = column (rightMeter, rightPeak, rightRms);
    const auto h = (float) getHeight();

    juce::FlexBox row;
    row.flexDirection = juce::FlexBox::Direction::row;
    row.items.add (juce::FlexItem (left).withFlex (1.0f).withHeight (h));
    // A 1-px gap between the columns; the two columns share the rest equally.
    row.items.add (juce::FlexItem().withWidth (1.0f).withHeight (h));
    row.items.add (juce::FlexItem (right).withFlex (1.0f));
    row.performLayout (juce::Rectangle<int> (0, 0, getWidth(), getHeight()));
}

} // namespace vesk::temp
