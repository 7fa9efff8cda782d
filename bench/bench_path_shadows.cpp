// Measures the alpha profile of path shadows drawn on a transparent image: for a 40 px square and
// a set of spreads, blur radii and offsets, the outer shadow's alpha at 0 to 24 px outside the
// square's right edge (0 being the first pixel outside it) and the inner shadow's alpha at 0 to 12
// px inside that edge (0 being the last pixel inside it), with the time one drawing takes. A shadow
// that is cut off shows a high alpha followed by 0; one that fades out falls to 0 step by step.

#include "vesk/gui/PathShadows.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
constexpr int size = 400, squareX = 180, squareSize = 40, rightEdge = squareX + squareSize;

juce::Image draw (const vesk::PathShadow& shadow, bool inner, double& ms)
{
    juce::Path square;
    square.addRectangle ((float) squareX, (float) squareX, (float) squareSize, (float) squareSize);
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    const auto start = std::chrono::steady_clock::now();

    if (inner)
        vesk::drawInnerShadowForPath (g, square, shadow);
    else
        vesk::drawOuterShadowForPath (g, square, shadow);

    ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    return image;
}

struct Case
{
    int spread, radius, dx;
};

/** One table: a row per case, the alpha at each distance from the square's right edge (outside
    it for the outer shadow, inside it for the inner one) and the time of the drawing. */
template <size_t numDistances>
void printTable (const char* title, bool inner, const int (&distances)[numDistances], const std::vector<Case>& cases)
{
    const auto row = squareX + squareSize / 2;
    std::printf ("%s\nspread radius  dx |", title);
    for (auto d : distances)
        std::printf (" %4d", d);
    std::printf (" |     ms\n");

    for (const auto& c : cases)
    {
        double ms = 0;
        const auto image = draw ({ juce::Colours::black, { c.dx, 0 }, c.radius, c.spread }, inner, ms);
        std::printf ("%6d %6d %3d |", c.spread, c.radius, c.dx);
        for (auto d : distances)
            std::printf (" %4d", image.getPixelAt (inner ? rightEdge - 1 - d : rightEdge + d, row).getAlpha());
        std::printf (" | %6.2f\n", ms);
    }
}
} // namespace

int main()
{
    const std::vector<Case> cases { { 0, 4, 0 }, { 10, 4, 0 }, { 20, 2, 0 }, { 40, 0, 0 }, { 4, 20, 0 }, { 100, 8, 0 },
                                    { -10, 4, 0 }, { 0, 1000, 0 }, { 10, 4, -12 }, { 20, 2, -10 } };
    const int outside[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 16, 24 };
    const int inside[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12 };

    printTable ("outer shadow, alpha at px outside the right edge", false, outside, cases);
    std::printf ("\n");
    printTable ("inner shadow, alpha at px inside the right edge", true, inside, cases);
    return 0;
}
