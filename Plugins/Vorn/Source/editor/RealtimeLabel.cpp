/*
 * Formats the output panel's readout values and shows them as labels that poll their values
 * without repainting needlessly. Each timer tick loads the atomic source and formats it only when
 * the value's bits or the enablement changed, then repaints only when the resulting text differs.
 * A paint that covers the whole label refreshes the text itself and forces the next tick to
 * compare again.
 */
#include "editor/RealtimeLabel.h"

#include "vesk/gui/VeskColourIds.h"
#include "vesk/gui/VeskLibLookAndFeel.h"

#include <cstring>

namespace
{
    // Only an exact match is changed: -0.04 formats as "-0.0 dB" and loses its sign, while -0.06
    // gives "-0.1 dB" and stays as it is.
    juce::String withoutNegativeZero (juce::String text, const juce::String& negativeZero)
    {
        return text == negativeZero ? negativeZero.substring (1) : text;
    }
}

juce::String formatTwoDecimals (float value)
{
    return juce::String (value, 2);
}

juce::String formatShortTermLufs (float value)
{
    if (value <= -300.0f)
        return "-";

    return juce::String (value, 1) + " LUFS";
}

juce::String formatLufsDifference (float value)
{
    return withoutNegativeZero (juce::String (value, 1) + " LUFS", "-0.0 LUFS");
}

juce::String formatDecibels (float value)
{
    // For example, -120 shows "-" and -6.04 shows "-6.0 dB".
    if (value <= -100.0f)
        return "-";

    return withoutNegativeZero (juce::String (value, 1) + " dB", "-0.0 dB");
}

//==============================================================================
RealtimeLabel::RealtimeLabel (const std::atomic<float>* sourceToShow, juce::String titleToShow, Formatter formatterToUse)
    : formatter (formatterToUse ? std::move (formatterToUse) : Formatter (formatTwoDecimals)),
      source (sourceToShow),
      title (std::move (titleToShow))
{
}

RealtimeLabel::~RealtimeLabel()
{
    // Stops further ticks before the members they read are destroyed.
    stopTimer();
}

void RealtimeLabel::lookAndFeelChanged()
{
    textColour = findColour (vesk::ColourIds::text);
    highlightedTextColour = findColour (vesk::ColourIds::highlightedText);
    backgroundColour = findColour (vesk::ColourIds::background);
    disabledTextColour = findColour (vesk::ColourIds::disabledText);

    // Fonts and colours are looked up here, once per look-and-feel change, rather than on every
    // paint.
    titleFont = vesk::VeskLibLookAndFeel::getFontWithHeight (10.0f);
    valueFont = vesk::VeskLibLookAndFeel::getFontWithHeight (10.0f).withHeight (20.0f);
}

void RealtimeLabel::resized()
{
    layout = {};
    layout.flexDirection = juce::FlexBox::Direction::column;
    layout.items.add (juce::FlexItem().withWidth ((float) getWidth()).withHeight (16.0f));
    layout.items.add (juce::FlexItem().withWidth ((float) getWidth()).withHeight (18.0f));
    // Two rows, 16 and 18 pixels tall, are centred in a 34-pixel band; a height of 45 puts the
    // band's top at (45 - 34) / 2 = 5.
    layout.performLayout (juce::Rectangle<int> (0, (getHeight() - 34) / 2, getWidth(), 34));
}

juce::String RealtimeLabel::getValueText() const
{
    if (! isEnabled() || source == nullptr)
        return "-";

    return formatter (source->load (std::memory_order_relaxed));
}

void RealtimeLabel::paint (juce::Graphics& g)
{
    // A paint of the whole label may show the value as it is now; a part of it shows the text
    // the rest was drawn with.
    if (g.getClipBounds().contains (getLocalBounds()))
    {
        shownText = getValueText();
        tickValue = std::numeric_limits<float>::quiet_NaN();   // the next tick compares the text again
    }

    g.fillAll (backgroundColour);

    // Before the first resized the layout has no rows, so only the background is drawn.
    if (layout.items.size() < 2)
        return;

    const auto enabled = isEnabled();

    g.setFont (titleFont);
    g.setColour (enabled ? textColour : disabledTextColour);
    g.drawText (title, layout.items.getReference (0).currentBounds, juce::Justification::centred, true);

    g.setFont (valueFont);
    // A disabled value is drawn in the normal text colour, and the title in the disabled colour.
    g.setColour (enabled ? highlightedTextColour : textColour);
    g.drawText (shownText, layout.items.getReference (1).currentBounds, juce::Justification::centred, true);
}

void RealtimeLabel::timerCallback()
{
    // Formatting is the dearer part of a tick: skip it while the value stays the same.
    const auto value = source != nullptr ? source->load (std::memory_order_relaxed) : 0.0f;
    const auto enabled = isEnabled();

    // memcmp compares the bits, so the NaN left by a whole paint never matches a measured value,
    // and 0.0 and -0.0 count as different values.
    if (enabled == tickEnabled && std::memcmp (&value, &tickValue, sizeof (float)) == 0)
        return;

    tickValue = value;
    tickEnabled = enabled;

    // Values that format alike, such as -6.01 and -6.04 (both "-6.0 dB"), cause no repaint.
    if (auto text = getValueText(); text != shownText)
    {
        shownText = std::move (text);
        repaint();
    }
}

void RealtimeLabel::enablementChanged()
{
    // Enablement switches both the colours and the "-" text, so the label is repainted at once
    // instead of waiting for a tick.
    repaint();
}

void RealtimeLabel::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}
