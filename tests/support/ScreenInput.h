#pragma once

// The real display, driven as a person would: the pointer moved and clicked through the X server's
// test extension, and pixels read back from the screen. For windows that belong to another copy of
// JUCE (a hosted plug-in's editor), whose components this process cannot reach.

#include <juce_graphics/juce_graphics.h>

namespace vorn_test::screen
{
/** True when the display is open and offers the test extension. */
bool available();

/** Moves the pointer there. The motion reaches JUCE as new input on its own connection: a warp
    through JUCE followed by a query of the pointer lets JUCE's connection read the motion event
    into its queue with the reply, where it can wait until some other input arrives. */
void moveTo (juce::Point<int> screenPosition);

/** Moves the pointer there and clicks the left button. */
void click (juce::Point<int> screenPosition);

/** The colour on the screen at that point (opaque). */
juce::Colour pixelAt (juce::Point<int> screenPosition);
} // namespace vorn_test::screen
