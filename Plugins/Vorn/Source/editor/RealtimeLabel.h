#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "vesk/gui/DisplayTimer.h"

#include <atomic>
#include <functional>
#include <limits>

/** Readout texts of the output panel. */
juce::String formatTwoDecimals (float value);
/** "-" at or below -300 (no measurement yet), else one decimal and " LUFS". */
juce::String formatShortTermLufs (float value);
/** One decimal and " LUFS"; "-0.0 LUFS" shows as "0.0 LUFS". */
juce::String formatLufsDifference (float value);
/** "-" at or below -100, else one decimal and " dB"; "-0.0 dB" shows as "0.0 dB". */
juce::String formatDecibels (float value);

/** A caption over a value that the processor writes on the audio thread; polled every 33 ms (on
    the window's display timer, see vesk::DisplayTimer) and read as a single relaxed load. It
    repaints only when the text it shows changes. While disabled it shows "-". */
class RealtimeLabel : public juce::Component,
                      public juce::Timer,
                      public juce::SettableTooltipClient
{
public:
    using Formatter = std::function<juce::String (float)>;

    /** The source is not owned and must outlive the label. An empty formatter gives two decimals. */
    RealtimeLabel (const std::atomic<float>* source, juce::String title, Formatter formatter = {});
    ~RealtimeLabel() override;

    void mouseDown (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void enablementChanged() override;
    void timerCallback() override;

    /** The text of the value now. */
    juce::String getValueText() const;
    /** The text the value row shows: the one of the last tick or whole paint. */
    const juce::String& getShownText() const noexcept  { return shownText; }
    const juce::String& getTitle() const noexcept   { return title; }

    std::function<void()> onClick;

private:
    Formatter formatter;
    const std::atomic<float>* source = nullptr;
    juce::String title;
    juce::Colour textColour, highlightedTextColour, backgroundColour, disabledTextColour;
    juce::Font titleFont { juce::FontOptions() }, valueFont { juce::FontOptions() };
    juce::FlexBox layout;
    juce::String shownText { "-" };
    float tickValue = std::numeric_limits<float>::quiet_NaN();
    bool tickEnabled = false;
    vesk::DisplayTimerLink timerLink { *this, *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RealtimeLabel)
};
