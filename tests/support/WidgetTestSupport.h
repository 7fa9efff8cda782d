#pragma once

#include "support/GuiTestSupport.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace vorn_gui_test
{

namespace Default
{
    constexpr juce::uint32 warning = 0xffe0624c, inPhase = 0xff3470b7, outOfPhase = 0xff941c1c, middle = 0xff2d2d2d;
}

/** Puts the theme engine's "Default" colours back on the tests' look-and-feel, graph and meter
    IDs among them (a test may have changed some). */
inline void fillWidgetColours()
{
    fillDefaultTheme (lookAndFeel());
}

/** Fixture of the widget tests: the theme's widget colours in place. */
class WidgetTest : public ::testing::Test
{
protected:
    void SetUp() override { fillWidgetColours(); }
};

/** A colour drawn at an alpha over an opaque background, as the renderer blends it. */
inline juce::uint32 over (juce::uint32 background, juce::uint32 colour, int alpha)
{
    return juce::Colour (background).overlaidWith (juce::Colour (colour).withAlpha ((juce::uint8) alpha)).getARGB();
}

inline juce::uint32 dimmed (juce::uint32 argb)
{
    return vesk::VeskLibLookAndFeel::getDisabledColour (juce::Colour (argb)).getARGB();
}

inline juce::AudioBuffer<float> sine (int channels, int samples, double frequency, double sampleRate, float amplitude)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int i = 0; i < samples; ++i)
    {
        const auto v = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, v);
    }
    return buffer;
}

/** Feeds a buffer to a block-taking function in blocks of 512 samples, as a host would. */
template <typename Push>
void pushInBlocks (const juce::AudioBuffer<float>& buffer, Push&& push)
{
    const juce::dsp::AudioBlock<const float> whole (buffer);
    for (size_t start = 0; start < whole.getNumSamples(); start += 512)
        push (whole.getSubBlock (start, juce::jmin<size_t> (512, whole.getNumSamples() - start)));
}

/** Runs the message loop briefly, so async callbacks (menus, modal results) are delivered. */
inline void runMessageLoop (int milliseconds = 50)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

} // namespace vorn_gui_test

namespace vorn_gui_test
{

/** The font a graphics context starts with, in the embedded face (or the system face): what
    widgets that draw in the context's current font must show. */
inline juce::Font contextFont (bool embedded = true)
{
    const auto height = juce::Font (juce::FontOptions()).getHeight();
    static auto embeddedFace = juce::Typeface::createSystemTypefaceFor (vesk::BinaryData::Nunito_600SemiBold_ttf,
                                                                        (size_t) vesk::BinaryData::Nunito_600SemiBold_ttfSize);
    static auto systemFace = juce::Font::getDefaultTypefaceForFont (juce::Font (juce::FontOptions (juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::plain)));
    return juce::Font (juce::FontOptions (embedded ? embeddedFace : systemFace).withHeight (height));
}

/** Checks that a text drawn by a widget matches the text drawn in the embedded face, and not the
    same text in the system face. */
inline void expectTextInEmbeddedFace (const juce::Image& actual, juce::uint32 background, juce::uint32 colour,
                                      const juce::Font& embedded, const juce::Font& fallback,
                                      const juce::String& text, juce::Rectangle<int> area, juce::Justification justification,
                                      juce::Rectangle<int> compared = {})
{
    const auto w = actual.getWidth(), h = actual.getHeight();
    const auto good = referenceText (w, h, background, colour, embedded, text, area, justification, true);
    const auto bad = referenceText (w, h, background, colour, fallback, text, area, justification, true);
    const auto region = compared.isEmpty() ? area : compared;
    EXPECT_LT (inkMismatch (actual, good, region, background), 0.2) << text;
    EXPECT_GT (inkMismatch (actual, bad, region, background), 0.2) << text;
}

} // namespace vorn_gui_test
