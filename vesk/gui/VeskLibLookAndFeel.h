#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "vesk/gui/Panel.h"
#include "vesk/gui/VeskColourIds.h"
#include "vesk/sequencing/MusicGridBase.h"

namespace vesk
{

/** The widget library's look-and-feel: flat drawing of the toolkit's widgets and of the library's
    panels, and one embedded typeface ("DromFont", Nunito SemiBold) for every text.

    It also draws the musical grid of the sequencing editors (vesk::MusicGridBase).

    It owns no colours: everything it paints comes from JUCE's colour IDs or from the library's
    (vesk::ColourIds), which the framework fills from the active theme. It is meant to be derived
    from and installed as JUCE's default look-and-feel before any text is measured, because JUCE
    resolves typefaces through the default look-and-feel and caches the result process-wide.
*/
class VeskLibLookAndFeel : public juce::LookAndFeel_V4,
                           public Panel::LookAndFeelMethods,
                           public MusicGridBase::LookAndFeelMethods
{
public:
    VeskLibLookAndFeel();
    ~VeskLibLookAndFeel() override;

    //==============================================================================
    /** The library font at a nominal height: "DromFont" Regular at 1.6 times the height, with an
        extra kerning factor of -0.027. Use it wherever a widget sets a font of its own.
    */
    static juce::Font getFontWithHeight (float height);

    /** The colour a disabled widget draws in place of c: red, green and blue each multiplied by
        0.71428573 and truncated, alpha kept.
    */
    static juce::Colour getDisabledColour (juce::Colour c) noexcept;

    /** The component's colour for an ID, turned into its disabled form when the component (or one of
        its parents) is disabled.
    */
    static juce::Colour findColourForState (const juce::Component&, int colourId);

    /** Replaces black at every alpha level in a drawable by the target colour at the same alpha, so
        black icons take a theme colour and keep their anti-aliasing.
    */
    static void recolourIcon (juce::Drawable& icon, juce::Colour target);

    /** The rounded body and 1-px border shared by buttons and combo boxes: themePrimary when toggled,
        element otherwise (brightened by 0.1 when highlighted), elementBorder around it; the disabled
        pair when not enabled.
    */
    void drawElementBackground (juce::Graphics&, juce::Component&, juce::Rectangle<float> bounds,
                                bool enabled, bool toggled, bool highlighted);

    //==============================================================================
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    juce::Path getTickShape (float height) override;

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSize() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    juce::BorderSize<int> getLabelBorderSize (juce::Label&) override;

    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawResizableFrame (juce::Graphics&, int w, int h, const juce::BorderSize<int>&) override;

    void drawPanelBackground (juce::Graphics&, juce::Rectangle<int> bounds, Panel&) override;

    /** Division, beat and bar lines over the grid's width in its colour 0x2000100; nothing for a
        step under 1 tick or an invalid time signature. */
    void drawMusicGrid (juce::Graphics&, MusicGridBase&) override;

private:
    float cornerSize = 2.5f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskLibLookAndFeel)
};

} // namespace vesk
