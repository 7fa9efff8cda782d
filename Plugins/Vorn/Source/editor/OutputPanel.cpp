/*
 * Builds the panel's contents and reset path: the meters fill the content area to the right of a
 * 90-pixel column, and the six readouts sit in that column as a loudness group at the top and a
 * peak group at the bottom. Each readout polls its own atomic source, so the panel itself only
 * places them and fills the background. A click on any readout, or the meters' own reset, goes
 * through resetReadouts, which clears the held maxima and restarts both loudness meters.
 */
#include "editor/OutputPanel.h"

#include "vesk/gui/VeskColourIds.h"

OutputPanel::OutputPanel (LevelData* levels,
                          const std::atomic<float>* shortTermInToShow, const std::atomic<float>* shortTermOutToShow,
                          LoudnessMeter* inputLoudnessToReset, LoudnessMeter* outputLoudnessToReset,
                          const std::atomic<float>* shortTermDifference, const std::atomic<float>* inputPeakDecibels,
                          const std::atomic<float>* outputPeakDecibels, const std::atomic<float>* peakDifference)
    : meters (levels),
      shortTermIn (shortTermInToShow),
      shortTermOut (shortTermOutToShow),
      inputLoudness (inputLoudnessToReset),
      outputLoudness (outputLoudnessToReset),
      shortTermInLabel (shortTermIn, "Short Term In", loudnessFormatter),
      shortTermOutLabel (shortTermOut, "Short Term Out", loudnessFormatter),
      loudnessDifferenceLabel (shortTermDifference, "Difference", formatLufsDifference),
      peakInLabel (inputPeakDecibels, "Peak In", decibelFormatter),
      peakOutLabel (outputPeakDecibels, "Peak Out", decibelFormatter),
      peakDifferenceLabel (peakDifference, "Difference", decibelFormatter)
{
    setName ("Output");

    addAndMakeVisible (meters);
    // The meters' reset and the readout clicks share this one path, so either clears every held
    // value at the same time.
    meters.onReset = [this] { resetReadouts(); };

    // Index i here pairs with index i of getReadouts, so the six texts must keep the same order as
    // the six labels.
    const char* tooltips[] = {
        "Short Term In: The short-term LUFS value of the input",
        "Short Term In: The short-term LUFS value of the output",
        "Difference: The difference in LUFS between the input and output",
        "Peak In: The max peak value of the input",
        "Peak Out: The The max peak value of the output",
        "Difference: The difference in dB between the input and output max peak",
    };

    auto readouts = getReadouts();

    for (size_t i = 0; i < readouts.size(); ++i)
    {
        addAndMakeVisible (*readouts[i]);
        readouts[i]->onClick = [this] { resetReadouts(); };
        readouts[i]->setTooltip (tooltips[i]);
    }
}

OutputPanel::~OutputPanel() = default;

// The order matters: the constructor pairs tooltips by index, and resizeContent takes entries 0 to
// 2 as the loudness group and 3 to 5 as the peak group.
std::array<RealtimeLabel*, 6> OutputPanel::getReadouts() noexcept
{
    return { &shortTermInLabel, &shortTermOutLabel, &loudnessDifferenceLabel,
             &peakInLabel, &peakOutLabel, &peakDifferenceLabel };
}

void OutputPanel::resetReadouts()
{
    // The same values the processor clears after every parameter change.
    if (auto* levels = meters.levels)
    {
        // Four entries: input left and right, then output left and right. The loop is skipped when
        // the meters hold no level data.
        for (int i = 0; i < 4; ++i)
            levels[i].resetMaxima();
    }

    // Either loudness meter may be null, and then it is simply skipped.
    if (inputLoudness != nullptr)
        inputLoudness->reset();

    if (outputLoudness != nullptr)
        outputLoudness->reset();
}

void OutputPanel::paint (juce::Graphics& g)
{
    // The base panel paints first, then the content area is filled over it with the background
    // colour.
    vesk::Panel::paint (g);
    g.setColour (findColour (vesk::ColourIds::background));
    g.fillRect (getContentBounds());
}

void OutputPanel::resizeContent()
{
    const auto c = getContentBounds();
    // The meters take everything right of the readout column; jmax stops a negative width, so a
    // 60-pixel content area gives the meters 0 rather than -30.
    meters.setBounds (c.getX() + 90, c.getY(), juce::jmax (0, c.getWidth() - 90), c.getHeight());

    using Flex = juce::FlexBox;
    auto readouts = getReadouts();

    // Each group stacks three readouts from index first at 45 pixels each, 135 in all, which is
    // the height its column item gives it. The groups are locals that are still alive when
    // performLayout runs.
    const auto makeGroup = [&readouts] (size_t first)
    {
        Flex group;
        group.flexDirection = Flex::Direction::column;

        for (size_t i = first; i < first + 3; ++i)
            group.items.add (juce::FlexItem (*readouts[i]).withHeight (45.0f));

        return group;
    };

    auto loudnessGroup = makeGroup (0);
    auto peakGroup = makeGroup (3);

    Flex column;
    column.flexDirection = Flex::Direction::column;
    // spaceBetween puts the loudness group at the top and the peak group at the bottom; with a
    // 462-pixel content height, 462 - 270 = 192 pixels stay empty between them.
    column.justifyContent = Flex::JustifyContent::spaceBetween;
    column.items.add (juce::FlexItem (loudnessGroup).withHeight (135.0f));
    column.items.add (juce::FlexItem (peakGroup).withHeight (135.0f));
    column.performLayout (juce::Rectangle<int> (c.getX(), c.getY(), 90, c.getHeight()));
}
