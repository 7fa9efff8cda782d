#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What a window really shows on the display: its pixels read back from the X server, as the
    window's own repaints left them (not a fresh rendering, as a component snapshot is). */
namespace ScreenCapture
{
/** The pixels of the top-level component's window as RGB; an invalid image when the component
    has no window or the display cannot be read. */
juce::Image captureWindow (juce::Component& topLevel);

/** Number of pixels where two captures differ by more than `tolerance` in some channel; every
    pixel when their sizes differ. */
int countDifferentPixels (const juce::Image& a, const juce::Image& b, int tolerance = 0);

/** The largest difference of one channel between two captures of one size. */
int largestDifference (const juce::Image& a, const juce::Image& b);

/** Where two captures differ: white on black, for a look at the failure. */
juce::Image differences (const juce::Image& a, const juce::Image& b);
} // namespace ScreenCapture
