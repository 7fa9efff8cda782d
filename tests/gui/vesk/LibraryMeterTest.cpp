/*
 * Exercises the library meters: the level meter's decibel scale, its drawing and its polling of a
 * LevelMeterSource; the correlation meter's marker and texts; and the gonio meter's density grid
 * and drawing. Sources are fed sine buffers, timerCallback is called directly, and snapshot pixels
 * are probed. Each meter is also painted without a source, down to zero size.
 */
#include "support/WidgetTestSupport.h"

#include "vesk/gui/CorrelationMeter.h"
#include "vesk/gui/CorrelationSource.h"
#include "vesk/gui/GonioMeter.h"
#include "vesk/gui/GonioSource.h"
#include "vesk/gui/LevelMeter.h"
#include "vesk/gui/LevelMeterSource.h"

using namespace vorn_gui_test;

namespace
{
    class LibraryMetersTest : public WidgetTest {};
}

TEST_F (LibraryMetersTest, LevelMeterDrawsPeakAverageAndHold)
{
    vesk::LevelMeter meter;
    meter.setSize (20, 120);
    EXPECT_TRUE (meter.isOpaque());
    EXPECT_FALSE (meter.isTimerRunning());     // no source yet

    // The scale is linear in dB over 60 dB. -6 dB is 54/60 = 0.9 of 120 pixels and -20 dB is
    // 40/60, which gives the rows noted above. So y 5 is empty, y 25 shows only the dimmed peak
    // bar, and y 80 shows the full-colour average bar.
    meter.setLevels (0.5, 0.7, 0.1);           // peak -6 dB (y 12), hold -3.1 dB, average -20 dB (y 40)
    auto image = snapshot (meter, "librarymeter_levels");
    EXPECT_TRUE (pixelIs (image, 10, 5, Default::background));
    EXPECT_TRUE (pixelIs (image, 10, 25, dimmed (Default::theme)));
    EXPECT_TRUE (pixelIs (image, 10, 80, Default::theme));
    const auto holdY = (int) (120 - 120 * vesk::LevelMeter::gainToProportion (0.7));
    EXPECT_TRUE (pixelIs (image, 10, holdY, Default::text));

    meter.setLevels ({ 0.5, 0.1, 1.5 });       // hold above full scale
    image = snapshot (meter, "librarymeter_over");
    EXPECT_TRUE (pixelIs (image, 10, 0, Default::warning));
    // With the hold over full scale, the peak bar below it also turns to the warning colour.
    EXPECT_TRUE (pixelIs (image, 10, 25, Default::warning));

    meter.setEnabled (false);
    EXPECT_TRUE (pixelIs (snapshot (meter, "librarymeter_disabled"), 10, 80, Default::background));
}

struct LibraryScaleCase { double gain, proportion; };

class LibraryMeterScale : public ::testing::TestWithParam<LibraryScaleCase> {};

TEST_P (LibraryMeterScale, LinearInDecibels)
{
    // -60 dB maps to 0 and 0 dB to 1, linearly in between, so 10^-1.5 (-30 dB) lands at 0.5. Gains
    // above 1 clamp to 1, and 0.001, zero and negative gains give 0.
    EXPECT_NEAR (vesk::LevelMeter::gainToProportion (GetParam().gain), GetParam().proportion, 1.0e-9);
}

INSTANTIATE_TEST_SUITE_P (Cases, LibraryMeterScale, ::testing::Values (
    LibraryScaleCase { 1.0, 1.0 }, LibraryScaleCase { 2.0, 1.0 }, LibraryScaleCase { 0.001, 0.0 },
    LibraryScaleCase { 0.0, 0.0 }, LibraryScaleCase { -1.0, 0.0 }, LibraryScaleCase { std::pow (10.0, -1.5), 0.5 }));

TEST_F (LibraryMetersTest, LevelMeterPollsItsSourceAndAppliesAPendingInversion)
{
    vesk::LevelMeterSource source;
    source.prepare (300, 44100.0f);

    vesk::LevelMeter meter;
    meter.setSize (20, 120);
    meter.setInverted (true);
    // An inversion set before any source waits as pendingReset. Attaching a source applies it and
    // sets the source's peak and hold to 1.0.
    EXPECT_TRUE (meter.pendingReset);
    meter.setSource (&source);
    EXPECT_FALSE (meter.pendingReset);
    EXPECT_EQ (source.getLevels().peak, 1.0);
    EXPECT_EQ (source.getLevels().hold, 1.0);
    EXPECT_EQ (meter.getTimerInterval(), 33);

    source.pushBuffer (sine (2, 4410, 441.0, 44100.0, 0.25f));
    meter.timerCallback();
    // One poll copies peak and hold from the source into the meter.
    EXPECT_EQ (meter.peak, source.getLevels().peak);
    EXPECT_EQ (meter.hold, source.getLevels().hold);

    // With a source attached, turning inversion off takes effect at once, and the source's average
    // then reads 1.0.
    meter.setInverted (false);
    EXPECT_EQ (source.getLevels().average, 1.0);

    // Clearing the source stops the timer. A later poll and setting a null source both leave it
    // stopped.
    meter.clearSource();
    EXPECT_FALSE (meter.isTimerRunning());
    meter.timerCallback();
    meter.setSource (nullptr);
    EXPECT_FALSE (meter.isTimerRunning());
}

TEST_F (LibraryMetersTest, CorrelationMeterScaleMarkerAndTexts)
{
    vesk::CorrelationSource source;
    source.prepare (44100.0);
    source.pushBlock (sine (2, 44100, 441.0, 44100.0, 0.5f));   // in phase: +1

    vesk::CorrelationMeter meter (&source);
    meter.setSize (200, 30);
    // On a 200-wide meter the marker runs from x 0 at -1 to x 198 at +1, with 0 at 99; NaN is
    // placed like +1.
    EXPECT_EQ (meter.markerX (-1.0f), 0);
    EXPECT_EQ (meter.markerX (1.0f), 198);
    EXPECT_EQ (meter.markerX (0.0f), 99);
    EXPECT_EQ (meter.markerX (std::numeric_limits<float>::quiet_NaN()), 198);

    const auto image = snapshot (meter, "correlation_meter");
    EXPECT_TRUE (pixelIs (image, 150, 13, Default::background));
    EXPECT_TRUE (pixelIs (image, 0, 7, Default::outOfPhase, 6));
    EXPECT_TRUE (pixelIs (image, 60, 5, Default::background, 200) );   // inside the gradient band
    EXPECT_TRUE (pixelIs (image, 196, 5, Default::inPhase, 12));
    EXPECT_TRUE (pixelIs (image, 198, 13, Default::text));              // marker outline at +1
    EXPECT_GT (countInk (image, { 60, 14, 80, 16 }, Default::background), 20);   // "Correlation"
    expectTextInEmbeddedFace (image, Default::background, Default::text, contextFont(), contextFont (false),
                              "Correlation", { 0, 0, 200, 30 }, juce::Justification::centredBottom, { 40, 14, 120, 16 });

    // When disabled, the scale loses its colour and the title falls to the dimmed text colour.
    meter.setEnabled (false);
    const auto disabled = snapshot (meter, "correlation_meter_disabled");
    EXPECT_TRUE (pixelIs (disabled, 0, 7, Default::background));
    EXPECT_LE (channelDistance (strongestInk (disabled, { 60, 14, 80, 16 }, Default::background), juce::Colour (dimmed (Default::text))), 12);

    vesk::CorrelationMeter orphan (nullptr);
    orphan.setSize (0, 0);
    juce::Image tiny (juce::Image::ARGB, 1, 1, true);
    juce::Graphics g (tiny);
    orphan.paint (g);
    orphan.setSize (100, 20);
    snapshot (orphan, "correlation_orphan");
}

TEST_F (LibraryMetersTest, GonioMeterDrawsAxesLabelsAndDensity)
{
    vesk::GonioSource source;
    source.prepare (44100.0);
    // Identical channels make every point mono, so the points fall on the vertical centre line.
    source.pushBlock (sine (2, 22050, 441.0, 44100.0, 0.5f));   // mono: a vertical line

    vesk::GonioMeter meter (&source);
    meter.setSize (200, 200);
    // There is one density cell per pixel, 40000 for 200 by 200, and one poll reads all 22050
    // pushed samples.
    EXPECT_EQ (meter.density.size(), 200u * 200u);
    meter.timerCallback();
    EXPECT_EQ (meter.readIndex, 22050);
    const auto image = snapshot (meter, "gonio_mono");

    EXPECT_TRUE (pixelIs (image, 150, 100, Default::background));
    EXPECT_GT (countInk (image, { 0, 0, 20, 20 }, Default::background), 5);     // "L"
    EXPECT_GT (countInk (image, { 180, 0, 20, 20 }, Default::background), 5);   // "R"
    EXPECT_TRUE (pixelIs (image, 60, 60, Default::text, 100));                  // diagonal axis
    // The points lie on the vertical centre line in the primary colour.
    const auto point = image.getPixelAt (99, 40);
    EXPECT_GT (point.getBlue(), point.getRed() + 30);
    EXPECT_TRUE (pixelIs (image, 99, 190, juce::Colour (Default::background).overlaidWith (juce::Colour (Default::text).withAlpha (0.5f)).getARGB(), 24));

    meter.setEnabled (false);
    const auto disabled = snapshot (meter, "gonio_disabled");
    EXPECT_EQ (countInk (disabled, { 90, 30, 20, 20 }, Default::background, 60), 0);

    // A meter without a source must poll and paint, including at zero size.
    vesk::GonioMeter orphan (nullptr);
    orphan.setSize (50, 50);
    orphan.timerCallback();
    snapshot (orphan, "gonio_orphan");
    orphan.setSize (0, 0);
    juce::Image tiny (juce::Image::ARGB, 1, 1, true);
    juce::Graphics g (tiny);
    orphan.paint (g);
}
