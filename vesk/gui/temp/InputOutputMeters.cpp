/*
 * Lays out an input stereo meter pair, a decibel scale and an output pair, each with captions, on
 * an opaque background. The four LevelData sit one after another: the input pair reads the first
 * two and the output pair the next two. A click on a readout in either pair goes to this
 * component's onReset, which by default resets the maxima of all four. resized places the input
 * pair at the left, then the scale beside its right meter, then the output pair at the same size
 * against the right edge.
 */
#include "vesk/gui/temp/InputOutputMeters.h"

#include "vesk/gui/VeskColourIds.h"

namespace vesk::temp
{

// The input pair always shows both readouts. The output pair takes showPeakValues and
// showRmsValues, which are declared before it and so are already true here. Changing those flags
// later only moves the Peak and RMS captions; it does not change the output pair's readouts. The
// ticks follow the right input meter's scale.
InputOutputMeters::InputOutputMeters (LevelData* levelsToShow)
    : levels (levelsToShow),
      inputMeters (levelsToShow, true, true),
      ticks (&inputMeters.rightMeter),
      outputMeters (levelsToShow != nullptr ? levelsToShow + 2 : nullptr, showPeakValues, showRmsValues)
{
    ticks.tickSide = LevelMeterTicks::marksBoth;

    addAndMakeVisible (inputMeters);
    addAndMakeVisible (ticks);
    addAndMakeVisible (outputMeters);
    setOpaque (true);

    for (auto* pair : { &inputMeters, &outputMeters })
    {
        // Each pair's own onReset is replaced, so a click is routed through this component's
        // onReset. That handler is looked up at click time, so it can be replaced after
        // construction.
        pair->onReset = [this]
        {
            if (onReset)
                onReset();
        };
    }

    inputMeters.setMeterTooltips ("Meter L: The left channel's levels at the input",
                                  "Meter R: The right channel's levels at the input");
    outputMeters.setMeterTooltips ("Meter L: The left channel's levels at the output",
                                   "Meter R: The right channel's levels at the output");

    const std::pair<juce::Label*, const char*> captions[] = {
        { &peakCaption, "Peak" }, { &rmsCaption, "RMS" }, { &inCaption, "In" }, { &outCaption, "Out" },
        { &inputLeftCaption, "L" }, { &inputRightCaption, "R" }, { &outputLeftCaption, "L" }, { &outputRightCaption, "R" }
    };

    for (auto& [label, text] : captions)
    {
        addAndMakeVisible (*label);
        label->setText (text, juce::dontSendNotification);
        label->setJustificationType (juce::Justification::centred);
    }
}

InputOutputMeters::~InputOutputMeters() = default;

void InputOutputMeters::resetMaxima()
{
    if (levels == nullptr)
        return;

    // The four entries are input left, input right, output left and output right.
    for (int i = 0; i < 4; ++i)
        levels[i].resetMaxima();
}

void InputOutputMeters::enablementChanged()
{
    repaint();
}

void InputOutputMeters::paint (juce::Graphics& g)
{
    g.fillAll (findColour (ColourIds::background));
}

void InputOutputMeters::resized()
{
    // Example for a 320 x 200 component: aw = 300, ah = 180, mh = 150 and pw = (300 - 55) / 2 =
    // 122. The input pair is then at (10, 10, 122, 145) and the output pair starts at 300 - 122 +
    // 10 = 188, ending 10 px from the right edge.
    const auto aw = juce::jmax (0, getWidth() - 20);
    const auto ah = juce::jmax (0, getHeight() - 20);
    const auto mh = juce::jmax (0, ah - 30);
    const auto pw = (aw - 55) / 2;

    inputMeters.setBounds (10, 10, pw, juce::jmax (0, mh - 5));
    // This must come after the input pair's setBounds, because it reads the right meter's position
    // inside this component.
    ticks.placeNextToMeter();

    const auto outputX = aw - pw + 10;
    outputMeters.setBounds (outputX, inputMeters.getY(), inputMeters.getWidth(), inputMeters.getHeight());

    inCaption.setBounds (10, mh + 25, pw, 15);
    outCaption.setBounds (outputX, mh + 25, pw, 15);

    // lw covers odd widths: for pw = 121, half is 60 and each L/R caption is 61 wide.
    const auto half = pw / 2;
    const auto lw = juce::jmax (0, pw - half);
    inputLeftCaption.setBounds (10, mh + 10, lw, 15);
    inputRightCaption.setBounds (10 + half, mh + 10, lw, 15);
    outputLeftCaption.setBounds (outputX, mh + 10, lw, 15);
    outputRightCaption.setBounds (outputX + half, mh + 10, lw, 15);

    // The RMS caption sits under the Peak caption, or at the top when the Peak caption is hidden.
    auto nextRow = 10;

    if (showPeakValues)
    {
        peakCaption.setBounds (ticks.getX(), 10, ticks.getWidth(), 15);
        nextRow = 25;
    }

    if (showRmsValues)
        rmsCaption.setBounds (ticks.getX(), nextRow, ticks.getWidth(), 15);
}

} // namespace vesk::temp
