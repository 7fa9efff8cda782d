/*
 * Tests vesk::Panel painting and layout, and the TooltipPanel status bar built on it. Snapshots
 * are probed pixel by pixel for a background-coloured frame, a panel-coloured body, a title in the
 * embedded font and a separator under the title. Geometry is read directly from getContentBounds,
 * getContentTop and getHeaderButtonBounds, and collapsing is driven through mouseDown on a
 * subclass that exposes the protected state. The tooltip test moves the real pointer and calls
 * timerCallback by hand instead of waiting for the timer.
 */
#include "support/GuiTestSupport.h"

#include "vesk/gui/Panel.h"
#include "vesk/gui/TooltipPanel.h"

using namespace vorn_gui_test;

namespace
{
    // Sets the protected collapsible flag, lets tests set collapsed directly and counts
    // resizeContent calls.
    struct CollapsiblePanel : public vesk::Panel
    {
        CollapsiblePanel() { collapsible = true; }
        void setCollapsedForTest (bool c) { collapsed = c; repaint(); }
        int resizeCount = 0;
        void resizeContent() override { ++resizeCount; }
    };
}

TEST (VeskPanel, TitledPanelDrawsFrameBodySeparatorAndTitle)
{
    vesk::Panel panel;
    panel.setName ("Input");
    panel.setSize (200, 120);
    const auto image = snapshot (panel, "panel_titled");

    EXPECT_TRUE (pixelIs (image, 0, 0, Default::background));
    EXPECT_TRUE (pixelIs (image, 199, 119, Default::background));
    EXPECT_TRUE (pixelIs (image, 100, 100, Default::panel));
    // The title separator runs along row 42 from x 20 to x 179, 20 px in from each side; the
    // pixels just outside it and the row below it are body colour.
    EXPECT_TRUE (pixelIs (image, 20, 42, Default::text));
    EXPECT_TRUE (pixelIs (image, 179, 42, Default::text));
    EXPECT_TRUE (pixelIs (image, 180, 42, Default::panel));
    EXPECT_TRUE (pixelIs (image, 19, 42, Default::panel));
    EXPECT_TRUE (pixelIs (image, 100, 43, Default::panel));

    // The title: the embedded font at 19 x 1.6, top-left in (20, 10, 180, 30).
    const auto expected = [] (const juce::Font& font)
    {
        return render (200, 120, [&] (juce::Graphics& g)
        {
            g.fillAll (juce::Colour (Default::panel));
            g.setColour (juce::Colour (Default::text));
            g.setFont (font);
            g.drawText ("Input", juce::Rectangle<int> (20, 10, 180, 30), juce::Justification::topLeft, true);
        });
    };
    const juce::Rectangle<int> titleArea (2, 2, 196, 38);
    EXPECT_LT (inkMismatch (image, expected (embeddedFont (19.0f)), titleArea, Default::panel), 0.05);
    EXPECT_GT (inkMismatch (image, expected (systemFont (19.0f)), titleArea, Default::panel), 0.25);
    EXPECT_GT (countInk (image, titleArea, Default::panel), 50);
}

TEST (VeskPanel, UntitledAndDisabledPanels)
{
    vesk::Panel panel;
    panel.setSize (200, 120);
    const auto untitled = snapshot (panel, "panel_untitled");
    EXPECT_EQ (countInk (untitled, { 1, 1, 198, 118 }, Default::panel), 0);
    // Without a title the content starts 20 px down; once titled it starts at 60.
    EXPECT_EQ (panel.getContentTop(), 20);

    panel.setName ("Output");
    panel.setEnabled (false);
    const auto disabled = snapshot (panel, "panel_disabled");
    // A disabled panel draws its separator in the disabled text colour.
    EXPECT_TRUE (pixelIs (disabled, 100, 42, Default::disabledText));
    EXPECT_EQ (panel.getContentTop(), 60);
}

TEST (VeskPanel, NameChangesRetitle)
{
    vesk::Panel panel;
    panel.setSize (200, 120);
    panel.setName ("Post");
    const auto titled = snapshot (panel, "panel_renamed");
    EXPECT_TRUE (pixelIs (titled, 100, 42, Default::text));
    // Naming the panel after construction adds both the title ink and the separator.
    EXPECT_GT (countInk (titled, { 20, 10, 150, 30 }, Default::panel), 20);
}

struct ContentCase { juce::String name; int w, h; juce::Rectangle<int> content; };

class VeskPanelContent : public ::testing::TestWithParam<ContentCase> {};

TEST_P (VeskPanelContent, ContentBoundsNeverNegative)
{
    const auto& p = GetParam();
    vesk::Panel panel;
    panel.setName (p.name);
    panel.setSize (p.w, p.h);
    EXPECT_EQ (panel.getContentBounds(), p.content);
    // A panel too narrow for its margins still paints without negative rectangles.
    const auto image = snapshot (panel, "panel_small");
    EXPECT_TRUE (pixelIs (image, 0, 0, Default::background));
}

// Content sits at x 20 and y 60 with a title or y 20 without, with width w − 40 and height h − top
// − 20, each clamped at 0; e.g. 200 × 70 titled gives 70 − 60 − 20 = −10 → 0.
INSTANTIATE_TEST_SUITE_P (Cases, VeskPanelContent, ::testing::Values (
    ContentCase { "Input", 200, 120, { 20, 60, 160, 40 } },
    ContentCase { "", 200, 120, { 20, 20, 160, 80 } },
    ContentCase { "Input", 200, 70, { 20, 60, 160, 0 } },
    ContentCase { "", 200, 30, { 20, 20, 160, 0 } },
    ContentCase { "Input", 30, 120, { 20, 60, 0, 40 } },
    ContentCase { "Input", 5, 5, { 20, 60, 0, 0 } }));

struct HeaderSlotCase { int width, index; juce::Rectangle<int> slot; };

class VeskPanelHeaderSlot : public ::testing::TestWithParam<HeaderSlotCase> {};

TEST_P (VeskPanelHeaderSlot, SlotsFromTheRight)
{
    vesk::Panel panel;
    panel.setSize (GetParam().width, 100);
    EXPECT_EQ (panel.getHeaderButtonBounds (GetParam().index), GetParam().slot);
}

// Slots are 25 × 20 at y 15. The first ends 20 px from the right edge and each later one sits 30
// px further left: 400 − 20 − 25 = 355, then 325, and index 3 at 265. Index −1 is placed like
// index 0.
INSTANTIATE_TEST_SUITE_P (Cases, VeskPanelHeaderSlot, ::testing::Values (
    HeaderSlotCase { 400, 0, { 355, 15, 25, 20 } }, HeaderSlotCase { 400, 1, { 325, 15, 25, 20 } },
    HeaderSlotCase { 400, 3, { 265, 15, 25, 20 } }, HeaderSlotCase { 400, -1, { 355, 15, 25, 20 } },
    HeaderSlotCase { 200, 0, { 155, 15, 25, 20 } }));

TEST (VeskPanel, HeaderClicksFlipCollapsed)
{
    struct Case { float y; bool flips; };
    // Clicks in the top 50 px toggle collapsed and fire onCollapsedChanged once; from y 50 down
    // nothing happens.
    for (const auto& c : { Case { 0.0f, true }, Case { 49.0f, true }, Case { 49.9f, true }, Case { 50.0f, false }, Case { 90.0f, false } })
    {
        CollapsiblePanel panel;
        panel.setSize (200, 120);
        int calls = 0;
        panel.onCollapsedChanged = [&] { ++calls; };
        panel.mouseDown (mouseEvent (panel, { 100.0f, c.y }, leftButton));
        EXPECT_EQ (panel.isCollapsed(), c.flips) << c.y;
        EXPECT_EQ (calls, c.flips ? 1 : 0) << c.y;
    }

    vesk::Panel plain; // not collapsible: the flag flips, but the panel never reports collapsed
    plain.setSize (200, 120);
    plain.mouseDown (mouseEvent (plain, { 10.0f, 10.0f }, leftButton));
    EXPECT_FALSE (plain.isCollapsed());
}

TEST (VeskPanel, CollapsiblePanelShowsChevronAndHidesSeparatorWhenCollapsed)
{
    CollapsiblePanel panel;
    panel.setName ("Band");
    panel.setSize (200, 120);
    // Sizing the panel already lays out its content at least once.
    EXPECT_GE (panel.resizeCount, 1);

    const auto open = snapshot (panel, "panel_chevron_down");
    const juce::Rectangle<int> box (170, 20, 10, 10); // x = 200 - 20 - 10, y = 10 + 30 / 2 - 5
    EXPECT_GT (countInk (open, box, Default::panel), 10);
    // The strip left of the chevron box stays empty, so the chevron keeps within its 10 × 10 box.
    EXPECT_EQ (countInk (open, { 160, 10, 10, 30 }, Default::panel), 0);
    EXPECT_LE (channelDistance (strongestInk (open, box, Default::panel), juce::Colour (Default::text)), 3);
    EXPECT_TRUE (pixelIs (open, 100, 42, Default::text));

    panel.setCollapsedForTest (true);
    const auto closed = snapshot (panel, "panel_chevron_up");
    // A collapsed panel drops the separator on row 42.
    EXPECT_TRUE (pixelIs (closed, 100, 42, Default::panel));

    // The down chevron's tip is in the lower half of its middle column, the up chevron's in the upper.
    const auto inkRows = [] (const juce::Image& image, int y0, int y1)
    {
        // Counts ink in the chevron's three middle columns (174 to 176) between two rows, with a
        // tolerance of 20.
        return countInk (image, { 174, y0, 3, y1 - y0 }, Default::panel, 20);
    };
    EXPECT_GT (inkRows (open, 25, 30), inkRows (open, 20, 24));
    EXPECT_GT (inkRows (closed, 20, 25), inkRows (closed, 26, 30));
}

TEST (VeskPanel, ForeignLookAndFeelStillPaintsTheBackground)
{
    juce::LookAndFeel_V4 foreign;
    vesk::Panel panel;
    // Under a look-and-feel other than vesk's the panel still paints itself: one of these colour
    // ids is expected on the corner and the other in the body.
    panel.setLookAndFeel (&foreign);
    panel.setColour (0x8000020, juce::Colours::green);
    panel.setColour (0x8000021, juce::Colours::blue);
    panel.setSize (60, 60);
    const auto image = snapshot (panel, "panel_foreign_lookandfeel");
    EXPECT_TRUE (pixelIs (image, 0, 0, 0xff0000ff));
    EXPECT_TRUE (pixelIs (image, 30, 30, juce::Colours::green.getARGB()));
    // Detaches the foreign look-and-feel before either local object is destroyed.
    panel.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (VeskTooltipPanel, ShowsTheTooltipUnderTheMouse)
{
    DesktopWindow window (400, 160);
    juce::Label withTooltip ({}, "Gain");
    withTooltip.setTooltip ("Input gain");
    juce::Label withoutTooltip ({}, "Plain");
    vesk::TooltipPanel bar;
    window.addAndMakeVisible (withTooltip);
    window.addAndMakeVisible (withoutTooltip);
    window.addAndMakeVisible (bar);
    withTooltip.setBounds (0, 0, 200, 100);
    withoutTooltip.setBounds (200, 0, 200, 100);
    bar.setBounds (0, 100, 400, 30);

    // The bar polls on its own 33 ms timer; the test calls timerCallback directly so that timing
    // plays no part.
    EXPECT_TRUE (bar.isTimerRunning());
    EXPECT_EQ (bar.getTimerInterval(), 33);
    EXPECT_EQ (bar.getContentTop(), 20); // untitled

    // The bar reads the real pointer. Now and then the virtual display does not deliver a warp
    // within the wait; that says nothing about the bar, so the test is skipped then.
    const auto pointerOver = [] (juce::Component& c)
    {
        return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() == &c;
    };

    // Hovering over a component with no tooltip shows an empty string.
    DesktopWindow::hover (withoutTooltip, { 50, 50 });
    if (! pointerOver (withoutTooltip))
        GTEST_SKIP() << "the virtual display did not move the pointer";
    bar.timerCallback();
    EXPECT_EQ (bar.getShownTooltip(), "");

    DesktopWindow::hover (withTooltip, { 50, 50 });
    if (! pointerOver (withTooltip))
        GTEST_SKIP() << "the virtual display did not move the pointer";
    bar.timerCallback();
    EXPECT_EQ (bar.getShownTooltip(), "Input gain");

    // Out on the bare desktop the last tooltip stays.
    DesktopWindow::hover ({ 1500, 900 }, nullptr);
    bar.timerCallback();
    EXPECT_EQ (bar.getShownTooltip(), "Input gain");

    const auto image = snapshot (bar, "tooltip_bar");
    const auto expected = referenceText (400, 30, Default::panel, Default::text, embeddedFont (10.0f), "Input gain",
                                         { 8, 0, 384, 30 }, juce::Justification::centredLeft, true);
    // The shown text is drawn left-aligned in the embedded font, inset 8 px, and is compared
    // inside the 1 px frame.
    EXPECT_LT (inkMismatch (image, expected, { 1, 1, 398, 28 }, Default::panel), 0.05);
}
