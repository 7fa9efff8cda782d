#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{

/** A blurred shadow of a path: its colour, offset, blur radius and spread (pixels). */
struct PathShadow
{
    juce::Colour colour { juce::Colours::black };
    juce::Point<int> offset;
    int radius = 4;
    int spread = 0;
};

/** Draws the shadow outside a path: the path grown by the spread and moved by the offset, blurred
    with Stack Blur. The shadow takes its colour from colourSource when one is passed. Nothing is
    drawn when the visible shadow area is less than 3 px wide or high.
*/
void drawOuterShadowForPath (juce::Graphics&, const juce::Path&, const PathShadow&,
                             const PathShadow* colourSource = nullptr);

/** Draws the shadow inside a path: the path shrunk by the spread and stroked 2 x spread + 1 wide,
    moved by the offset, blurred with Stack Blur and drawn only inside the path.
*/
void drawInnerShadowForPath (juce::Graphics&, const juce::Path&, const PathShadow&,
                             const PathShadow* colourSource = nullptr);

/** An inner shadow made with juce::DropShadow: the outside of the path is made solid and its drop
    shadow falls inside the path.
*/
void drawInnerDropShadowForPath (juce::Graphics&, const juce::Path&, const juce::DropShadow&);

/** Blurs a single-channel image in place with Stack Blur (horizontal pass, then vertical), the
    radius clamped to 2..254.
*/
void stackBlurSingleChannel (juce::Image&, int radius);

/** The Stack Blur multiplier and shift for a radius 0..254: the weighted sum of a pixel's
    (radius + 1)^2 stack is multiplied and shifted to give the average. */
int getStackBlurMultiplier (int radius) noexcept;
int getStackBlurShift (int radius) noexcept;

} // namespace vesk
