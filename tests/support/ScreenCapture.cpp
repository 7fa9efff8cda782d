/*
 * Reads a top-level window's pixels back from the X server over a connection of its own and turns
 * them into a JUCE RGB image, then compares two such captures. The comparisons all measure a pixel
 * by its largest single-channel difference, alpha ignored. The count and the largest difference
 * treat captures of different sizes as differing as much as they can, while the difference map
 * returns plain black for them.
 */
#include "support/ScreenCapture.h"

#include <cstdlib>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ScreenCapture
{
namespace
{
    // Counts the zero bits below a channel mask, so that masking and then shifting a pixel gives
    // that channel's value; a mask of 0xff00 gives 8, and a zero mask gives 0.
    int shiftOf (unsigned long mask)
    {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }
        return shift;
    }
}

juce::Image captureWindow (juce::Component& topLevel)
{
    auto* peer = topLevel.getPeer();
    if (peer == nullptr)
        return {};

    // A connection of our own: JUCE keeps its display to itself.
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    // Waits until the server has handled every request sent so far on this connection.
    XSync (display, False);

    XWindowAttributes attributes {};
    juce::Image result;

    if (XGetWindowAttributes (display, window, &attributes) != 0 && attributes.width > 0 && attributes.height > 0)
    {
        // Reads the whole window from its origin; a null image, like failed attributes, leaves
        // result invalid.
        if (auto* xImage = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height,
                                      AllPlanes, ZPixmap))
        {
            result = juce::Image (juce::Image::RGB, attributes.width, attributes.height, false, juce::SoftwareImageType());
            juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);
            // A red mask of 0xff0000 gives a shift of 16, so the pixel 0x12ab34 yields red 0x12;
            // the cast keeps only the low eight bits of each channel.
            const auto redShift = shiftOf (xImage->red_mask), greenShift = shiftOf (xImage->green_mask),
                       blueShift = shiftOf (xImage->blue_mask);

            for (int y = 0; y < attributes.height; ++y)
                for (int x = 0; x < attributes.width; ++x)
                {
                    const auto p = XGetPixel (xImage, x, y);
                    pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((p & xImage->red_mask) >> redShift),
                                                               (juce::uint8) ((p & xImage->green_mask) >> greenShift),
                                                               (juce::uint8) ((p & xImage->blue_mask) >> blueShift)));
                }

            XDestroyImage (xImage);
        }
    }

    // The image is freed before its connection is closed, and the connection is closed on every
    // path that opened it.
    XCloseDisplay (display);
    return result;
}

namespace
{
    int channelDifference (juce::Colour a, juce::Colour b)
    {
        // For (10, 200, 30) against (14, 190, 30) this gives 10.
        return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                           std::abs (a.getBlue() - b.getBlue()));
    }
}

int countDifferentPixels (const juce::Image& a, const juce::Image& b, int tolerance)
{
    // A 0x5 image against a 0x3 one has no pixels, yet still counts as 1 difference.
    if (a.getBounds() != b.getBounds())
        return juce::jmax (a.getWidth() * a.getHeight(), b.getWidth() * b.getHeight(), 1);

    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += channelDifference (a.getPixelAt (x, y), b.getPixelAt (x, y)) > tolerance ? 1 : 0;
    return count;
}

int largestDifference (const juce::Image& a, const juce::Image& b)
{
    // 255 is the largest difference two 8-bit channels can have.
    if (a.getBounds() != b.getBounds())
        return 255;

    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            largest = juce::jmax (largest, channelDifference (a.getPixelAt (x, y), b.getPixelAt (x, y)));
    return largest;
}

juce::Image differences (const juce::Image& a, const juce::Image& b)
{
    // At least one pixel on each side, and cleared to black, so a mismatch in size returns a black
    // image of a's size.
    juce::Image image (juce::Image::RGB, juce::jmax (1, a.getWidth()), juce::jmax (1, a.getHeight()), true);
    if (a.getBounds() != b.getBounds())
        return image;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                image.setPixelAt (x, y, juce::Colours::white);
    return image;
}
} // namespace ScreenCapture
