#pragma once

#include "vesk/gui/VeskLibLookAndFeel.h"

namespace quorvane
{
/** The look-and-feel of every editor: the library's drawing plus a theme engine that turns one of
    the embedded JSON colour themes into colour IDs, and the framework's own slider, tree-view,
    popup-menu section and combo-box popup drawing.

    A theme names colours under dotted keys ("theme.primary", "text.text", ...). Applying it stores
    each key's colour under a framework colour ID, then copies those into the toolkit's own colour
    IDs and into the library widgets' IDs. Missing or malformed pieces give a loud fallback colour
    and a log line; nothing throws. */
class QuorvaneLookAndFeel : public vesk::VeskLibLookAndFeel
{
public:
    QuorvaneLookAndFeel();
    ~QuorvaneLookAndFeel() override;

    /** The names of the embedded themes, in their cycling order. */
    static juce::StringArray getThemeNames();

    /** The embedded document of a theme (exact, case-sensitive name); empty for any other name. */
    static juce::String getThemeDocument (const juce::String& name);

    /** Loads the named theme and fills every colour ID. Repaints nothing: the caller sends the
        look-and-feel change. */
    void applyTheme (const juce::String& name);

    juce::String getThemeName() const               { return themeName; }

    /** Applies a document given as text, under a name; the embedded themes go through this too. */
    void applyThemeDocument (const juce::String& name, const juce::String& jsonText);

    juce::Colour getThemeColour (const juce::String& key) const;
    juce::Colour getThemeVariable (const juce::String& name) const;

    /** Six hexadecimal digits RRGGBB (either case) to an opaque colour; anything else gives the
        invalid-literal fallback. */
    static juce::Colour parseColour (const juce::String& text);

    /** Each channel c becomes 255 - (255 - c) / (1 + amount), truncated; amounts of -1 or less
        leave the colour unchanged. */
    static juce::Colour brighterBy (juce::Colour c, float amount) noexcept;
    /** Each channel c becomes c / (1 + amount), truncated; amounts of -1 or less leave it unchanged. */
    static juce::Colour darkerBy (juce::Colour c, float amount) noexcept;

    /** Fallback colours of failed lookups. */
    enum Fallback : juce::uint32
    {
        missingColoursSection   = 0xFFFFFF00,
        missingColour           = 0xFF008000,
        missingVariablesSection = 0xFFFF0000,
        missingVariable         = 0xFF0000FF,
        invalidLiteral          = 0xFFFFA500
    };

    /** Framework colour IDs stored from the theme keys beyond those of vesk::ColourIds. */
    enum ColourIds
    {
        warning            = 0x8000010,
        secondary          = 0x8000017,
        tertiary           = 0x8000018,
        pluginName         = 0x8000053,
        knob               = 0x8000060,
        knobRing           = 0x8000061,
        knobDot            = 0x8000062,
        sliderTrack        = 0x8000063,
        sliderTrackBackground = 0x8000064
    };

    //==============================================================================
    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area,
                                   juce::Colour backgroundColour, bool isOpen, bool isMouseOver) override;
    int getTreeViewIndentSize (juce::TreeView&) override;

    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    void getIdealPopupMenuSectionHeaderSizeWithOptions (const juce::String& text, int standardMenuItemHeight,
                                                        int& idealWidth, int& idealHeight,
                                                        const juce::PopupMenu::Options&) override;

    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    void drawStretchableLayoutResizerBar (juce::Graphics&, int w, int h, bool isVerticalBar,
                                          bool isMouseOver, bool isMouseDragging) override;

private:
    void applyThemeColours();
    void applyStandardColours();
    void applyWidgetColours();
    juce::Colour resolveValue (const juce::String& value) const;

    void drawThumb (juce::Graphics&, juce::Slider&, juce::Rectangle<float> thumb, int arrowMode);
    void drawVelocitySlider (juce::Graphics&, juce::Slider&);

    juce::String themeName;
    juce::var theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneLookAndFeel)
};
} // namespace quorvane
