#pragma once

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "quorvane/QuorvaneLookAndFeel.h"
#include "support/BareProcessor.h"
#include "support/ScreenInput.h"
#include "vesk/gui/VeskLibLookAndFeel.h"
#include "vesk/VeskBinaryData.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

namespace vorn_gui_test
{

//==============================================================================
// The "Default" theme's colours, as the tests expect the theme engine to fill them.
namespace Default
{
    constexpr juce::uint32 theme = 0xff3470b7, element = 0xff2f3337, border = 0xff23272b, panel = 0xff32363a,
                           text = 0xffb5b5b5, background = 0xff141516, disabledElement = 0xff282c30,
                           highlightedText = 0xffeeeeee, disabledText = 0xff777777;
}

/** Gives a look-and-feel every colour the framework's theme engine sets for the "Default" theme:
    the theme's own IDs, the toolkit's and the widgets' (the engine's drawing stays its own). */
inline void fillDefaultTheme (juce::LookAndFeel& lf)
{
    quorvane::QuorvaneLookAndFeel engine;
    engine.applyTheme ("Default");

    // The toolkit's colour IDs, the library's widget IDs and the framework's theme IDs.
    const std::pair<int, int> idRanges[] = { { 0x1000000, 0x100ffff }, { 0x2000000, 0x20001ff },
                                             { 0x5000000, 0x50000ff }, { 0x8000000, 0x80000ff } };
    for (const auto& [first, last] : idRanges)
        for (int id = first; id <= last; ++id)
            if (engine.isColourSpecified (id))
                lf.setColour (id, engine.findColour (id));
}

/** The library look-and-feel with the "Default" theme, as the framework installs it. */
struct ThemedLookAndFeel : public vesk::VeskLibLookAndFeel
{
    ThemedLookAndFeel() { fillDefaultTheme (*this); }
};

/** The one look-and-feel of the GUI tests, installed as JUCE's default before any text is measured. */
ThemedLookAndFeel& lookAndFeel();

//==============================================================================
inline juce::File snapshotDir()
{
    juce::File dir (VORN_SNAPSHOT_DIR);
    dir.createDirectory();
    return dir;
}

inline void savePng (const juce::Image& image, const juce::String& name)
{
    auto file = snapshotDir().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat().writeImageToStream (image, out);
}

/** Renders a component as the screen would show it and keeps the picture as a PNG. */
inline juce::Image snapshot (juce::Component& component, const juce::String& name)
{
    auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f)
                     .convertedToFormat (juce::Image::ARGB);
    savePng (image, name);
    return image;
}

inline juce::Image render (int w, int h, const std::function<void (juce::Graphics&)>& paint, const juce::String& name = {})
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (image);
        paint (g);
    }
    if (name.isNotEmpty())
        savePng (image, name);
    return image;
}

inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}

inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::uint32 expected, int tolerance = 3)
{
    const auto actual = image.getPixelAt (x, y);

    if (channelDistance (actual, juce::Colour (expected)) <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true)
                                         << ", expected " << juce::Colour (expected).toDisplayString (true);
}

/** Pixels in the area that differ clearly from the background colour. */
inline int countInk (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 background, int threshold = 40)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (channelDistance (image.getPixelAt (x, y), juce::Colour (background)) > threshold)
                ++n;
    return n;
}

/** The pixel of the area farthest from the background: the full ink colour of a text or an icon. */
inline juce::Colour strongestInk (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 background)
{
    juce::Colour best (background);
    int bestDistance = -1;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto d = channelDistance (image.getPixelAt (x, y), juce::Colour (background));
            if (d > bestDistance) { bestDistance = d; best = image.getPixelAt (x, y); }
        }
    return best;
}

/** Share of the ink pixels of the expected picture that the actual one does not match. */
inline double inkMismatch (const juce::Image& actual, const juce::Image& expected, juce::Rectangle<int> area,
                           juce::uint32 background, int tolerance = 24)
{
    int ink = 0, wrong = 0;
    area = area.getIntersection (actual.getBounds()).getIntersection (expected.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto e = expected.getPixelAt (x, y);
            const auto a = actual.getPixelAt (x, y);
            const auto isInk = channelDistance (e, juce::Colour (background)) > tolerance
                            || channelDistance (a, juce::Colour (background)) > tolerance;
            if (isInk)
            {
                ++ink;
                if (channelDistance (a, e) > tolerance)
                    ++wrong;
            }
        }
    return ink == 0 ? 1.0 : (double) wrong / ink;
}

/** The embedded typeface made directly from the resource data, bypassing the look-and-feel, so a
    reference drawing with it shows what the widgets must draw.
*/
inline juce::Font embeddedFont (float nominalHeight)
{
    static auto typeface = juce::Typeface::createSystemTypefaceFor (vesk::BinaryData::Nunito_600SemiBold_ttf,
                                                                    (size_t) vesk::BinaryData::Nunito_600SemiBold_ttfSize);
    return juce::Font (juce::FontOptions (typeface).withHeight (nominalHeight * 1.6f)).withExtraKerningFactor (-0.027f);
}

/** The system's own sans-serif face at the same size: what a missed typeface override would show. */
inline juce::Font systemFont (float nominalHeight)
{
    static auto typeface = juce::Font::getDefaultTypefaceForFont (juce::Font (juce::FontOptions (juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::plain)));
    return juce::Font (juce::FontOptions (typeface).withHeight (nominalHeight * 1.6f)).withExtraKerningFactor (-0.027f);
}

/** Draws a text on a flat background as a widget should, with the given font. */
inline juce::Image referenceText (int w, int h, juce::uint32 background, juce::uint32 colour, const juce::Font& font,
                                  const juce::String& text, juce::Rectangle<int> area, juce::Justification justification,
                                  bool ellipsis)
{
    return render (w, h, [&] (juce::Graphics& g)
    {
        g.fillAll (juce::Colour (background));
        g.setColour (juce::Colour (colour));
        g.setFont (font);
        g.drawText (text, area, justification, ellipsis);
    });
}

//==============================================================================
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods,
                                    int clicks = 1, juce::Point<float> downPos = { -1.0f, -1.0f })
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, downPos.x < 0 ? pos : downPos, now, clicks, downPos.x >= 0);
}

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
inline const juce::ModifierKeys middleButton { juce::ModifierKeys::middleButtonModifier };

/** A press and release of one mouse button at a point, delivered as JUCE delivers them. */
inline void click (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods = leftButton)
{
    c.mouseDown (mouseEvent (c, pos, mods));
    c.mouseUp (mouseEvent (c, pos, mods));
}

//==============================================================================
/** A processor with a parameter tree like the product's: choice, float and a fractional selector. */
class TestProcessor : public vorn_test::BareProcessor
{
public:
    explicit TestProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout = makeLayout())
        : tree (*this, nullptr, "vorn", std::move (layout)) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "layout", 1 }, "Layout",
                        juce::StringArray { "Single Band", "Multi Band", "Mid / Side", "Left / Right" }, 0));
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "oversampling", 1 }, "Oversampling",
                        juce::StringArray { "Off", "2x", "4x", "8x", "16x" }, 0));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "selector", 1 }, "Selector",
                        juce::NormalisableRange<float> (0.0f, 4.0f), 0.0f));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "in_gain", 1 }, "Input Gain",
                        juce::NormalisableRange<float> (-24.0f, 24.0f), 0.0f,
                        juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                            [] (float v, int) { return juce::String (v, 1) + " dB"; })));
        return layout;
    }

    const juce::String getName() const override { return "Test"; }

    juce::AudioProcessorValueTreeState tree;
};

} // namespace vorn_gui_test

namespace vorn_gui_test
{

/** A real top-level window on the display, for tests that need the mouse pointer over components. */
struct DesktopWindow : public juce::Component
{
    explicit DesktopWindow (int w, int h)
    {
        setOpaque (true);
        setBounds (100, 100, w, h);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
        toFront (false);
        pump (200);
    }

    ~DesktopWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    static void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    /** Moves the real pointer onto a point of a component and lets the window's events arrive. */
    static void hover (juce::Point<int> screenPosition, juce::Component* expectedUnderMouse)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();

        for (int i = 0; i < 300 && (i == 0 || source.getComponentUnderMouse() != expectedUnderMouse); ++i)
        {
            // A move onto the pointer's own position sends no event, and a fresh window may miss
            // the first one, so the pointer is nudged by a pixel now and then.
            if (i % 20 == 0)
                vorn_test::screen::moveTo (screenPosition + juce::Point<int> ((i / 20) % 2, 0));

            pump (10);
        }
    }

    static void hover (juce::Component& target, juce::Point<int> local)
    {
        // The window manager may still move a new window: the target's screen position is taken
        // again for every attempt.
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        for (int attempt = 0; attempt < 2 && (attempt == 0 || source.getComponentUnderMouse() != &target); ++attempt)
            hover (target.localPointToGlobal (local), &target);
    }
};

} // namespace vorn_gui_test
