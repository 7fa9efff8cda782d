#pragma once

#include <juce_graphics/juce_graphics.h>

/** Writes an image as a one-page PDF file, so the manual's typesetter can place it as a picture.
    The pixels go in losslessly (RGB, deflate-compressed); the page is the image at the given
    resolution. */
namespace PdfImageWriter
{
bool write (const juce::Image& image, const juce::File& file, double pixelsPerInch = 144.0);
}
