#include "support/WidgetTestSupport.h"

#include "analysis/WaveformCollector.h"
#include "vesk/gui/WaveformGraph.h"

using namespace vorn_gui_test;

// The graph draws its fade as one image instead of 200 filled columns; the pixels must be the
// ones the columns give: each column filled with the background colour at its own alpha.
TEST_F (WidgetTest, WaveformFadeImageBlendsLikeFilledColumns)
{
    for (auto background : { juce::Colour (Default::background), juce::Colour (0xff203040), juce::Colour (0x80102030) })
    {
        vesk::WaveformGraph graph (nullptr);
        graph.setColour (vesk::WaveformGraph::backgroundColourId, background);
        graph.setSize (400, 120);
        const auto& strip = graph.getFadeStrip();
        ASSERT_EQ (strip.getWidth(), vesk::WaveformGraph::fadeColumns);
        ASSERT_EQ (strip.getHeight(), 120);

        // Under the fade: a picture of every colour, as rows and grid leave it.
        juce::Image underneath (juce::Image::ARGB, 260, 120, true);
        juce::Random random (5);
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 260; ++x)
                underneath.setPixelAt (x, y, juce::Colour (random.nextInt()).withAlpha ((juce::uint8) 255));

        auto columns = underneath.createCopy();
        {
            juce::Graphics g (columns);
            for (int i = 0; i < vesk::WaveformGraph::fadeColumns; ++i)
            {
                const auto fade = 1.0f - (float) i / (float) vesk::WaveformGraph::fadeColumns;
                const auto alpha = juce::jmin (255, juce::roundToInt (fade * (float) background.getAlpha()));
                g.setColour (background.withAlpha ((juce::uint8) alpha));
                g.fillRect (30 + i, 0, 1, 120);
            }
        }

        auto image = underneath.createCopy();
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::red);    // the current colour must not tint the image
            g.setOpacity (1.0f);
            g.drawImage (strip, 30, 0, 150, 120, 0, 0, 150, 120);
            g.drawImage (strip, 180, 0, 50, 120, 150, 0, 50, 120);
        }

        int different = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 260; ++x)
                different += image.getPixelAt (x, y) != columns.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (different, 0) << background.toString();
    }
}
