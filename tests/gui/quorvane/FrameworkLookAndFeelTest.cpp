/*
 * Checks `QuorvaneLookAndFeel` in isolation and inside an editor: slider thumb sizes and layouts,
 * knob, linear slider and tree-view drawing, combo-box popup options, and the editor's
 * state-replaced hook. Drawing tests call the look-and-feel's draw methods directly into images
 * from `render` and test pixels against the Default theme's colours.
 */
#include "support/EditorSupport.h"

#include "quorvane/QuorvaneEditor.h"

using namespace vorn_gui_test;

namespace
{
// Applying "Default" in the constructor makes every colour match the `Default::` constants that
// the pixel checks compare against.
struct ThemedFrameworkLookAndFeel : public quorvane::QuorvaneLookAndFeel
{
    ThemedFrameworkLookAndFeel() { applyTheme ("Default"); }
};
} // namespace

// The slider style and size to set, and the thumb radius expected for them.
struct ThumbCase { juce::Slider::SliderStyle style; int w, h, radius; };

class QuorvaneThumbRadius : public ::testing::TestWithParam<ThumbCase> {};

// The radius is half the slider's cross size, capped at 12. For example, a height of 30 gives 15,
// capped to 12; a height of 18 gives 9; a vertical slider 19 wide gives 9 with integer halving.
TEST_P (QuorvaneThumbRadius, HalfTheCrossSizeAtMostTwelve)
{
    const auto& c = GetParam();
    ThemedFrameworkLookAndFeel lf;
    juce::Slider slider (c.style, juce::Slider::NoTextBox);
    slider.setSize (c.w, c.h);
    EXPECT_EQ (lf.getSliderThumbRadius (slider), c.radius);

    // A slider carrying the `vesk_velocity_slider` property gets a radius of 0 whatever its size.
    slider.getProperties().set ("vesk_velocity_slider", true);
    EXPECT_EQ (lf.getSliderThumbRadius (slider), 0);
}

INSTANTIATE_TEST_SUITE_P (Cases, QuorvaneThumbRadius, ::testing::Values (
    ThumbCase { juce::Slider::LinearHorizontal, 200, 30, 12 },
    ThumbCase { juce::Slider::LinearHorizontal, 200, 18, 9 },
    ThumbCase { juce::Slider::LinearVertical, 19, 200, 9 },
    ThumbCase { juce::Slider::RotaryVerticalDrag, 60, 95, 12 }));

TEST (QuorvaneSliderLayout, KnobTextSitsAtEightyWhateverTheBox)
{
    ThemedFrameworkLookAndFeel lf;
    juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 20);
    knob.setSize (60, 95);
    auto layout = lf.getSliderLayout (knob);
    // The text box starts at y 80 and takes the remaining 15 px of the 95-px height, not the 20 px
    // requested.
    EXPECT_EQ (layout.textBoxBounds, juce::Rectangle<int> (0, 80, 60, 15));
    EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (0, 0, 60, 80));

    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 60, 20);
    layout = lf.getSliderLayout (knob);
    // With no text box the box is empty at y 80, and the knob gets the full 95 px.
    EXPECT_EQ (layout.textBoxBounds, juce::Rectangle<int> (0, 80, 0, 0));
    EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (0, 0, 60, 95));

    juce::Slider bar (juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft);
    bar.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 500, 20);
    bar.setSize (200, 30);
    layout = lf.getSliderLayout (bar);
    // The requested 500 px is cut to 170, leaving 30 px of the 200-px width for the track. The
    // 15-px box is centred in 30 px: (30 - 15) / 2 truncates to 7.
    EXPECT_EQ (layout.textBoxBounds, juce::Rectangle<int> (0, 7, 170, 15));
    // The track is inset by the 12-px thumb radius on each side: it starts at 170 + 12 and is 30 -
    // 24 = 6 wide.
    EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (170 + 12, 0, 30 - 24, 30));
}

TEST (QuorvaneKnob, DrawnAtFixedCoordinatesWithValueArc)
{
    ThemedFrameworkLookAndFeel lf;
    juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel (&lf);
    knob.setSize (120, 120);
    knob.setRange (0.0, 1.0);
    knob.setValue (1.0);

    const auto draw = [&] (const juce::String& name)
    {
        return render (120, 120, [&] (juce::Graphics& g)
        {
            g.fillAll (juce::Colour (Default::background));
            // The value proportion is 1.0, so the arc runs over the whole range from 1.2π to 2.8π.
            lf.drawRotarySlider (g, 0, 0, 120, 120, (float) knob.valueToProportionOfLength (knob.getValue()),
                                 juce::MathConstants<float>::pi * 1.2f, juce::MathConstants<float>::pi * 2.8f, knob);
        }, name);
    };

    auto image = draw ("quorvane_knob_full");
    // Body centre, knob ring, the value arc at the top of the track (radius 27 around 30, 33).
    EXPECT_TRUE (pixelIs (image, 30, 40, Default::element, 12));
    EXPECT_TRUE (pixelIs (image, 30, 33 - 27, Default::theme, 40));
    // Nothing is drawn in the right half. With a radius of 27 around x 30, the ring ends by x 57.
    EXPECT_EQ (countInk (image, { 60, 0, 60, 120 }, Default::background), 0);

    knob.setEnabled (false);
    image = draw ("quorvane_knob_disabled");
    // Disabled, the top of the track shows only its background in the border colour, with no value
    // arc.
    EXPECT_TRUE (pixelIs (image, 30, 33 - 27, Default::border, 12)); // only the track background
    EXPECT_TRUE (pixelIs (image, 30, 40, Default::disabledElement, 6));
    knob.setLookAndFeel (nullptr);
}

TEST (QuorvaneLinearSlider, TrackFillAndThumb)
{
    ThemedFrameworkLookAndFeel lf;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setSize (200, 30);
    auto image = render (200, 30, [&] (juce::Graphics& g)
    {
        g.fillAll (juce::Colour (Default::background));
        // The track runs from 12 to 188 with the thumb at 100, so x 50 lies in the filled part and
        // x 150 in the bare part.
        lf.drawLinearSlider (g, 12, 0, 176, 30, 100.0f, 12.0f, 188.0f, juce::Slider::LinearHorizontal, slider);
    }, "quorvane_linear_slider");

    EXPECT_TRUE (pixelIs (image, 50, 15, Default::theme, 6));   // value fill left of the thumb
    EXPECT_TRUE (pixelIs (image, 150, 15, Default::border, 6)); // bare track right of it
    EXPECT_TRUE (pixelIs (image, 100, 9, Default::element, 6)); // thumb body
    EXPECT_TRUE (pixelIs (image, 98, 15, Default::text, 60));   // its left arrow in the dot colour
}

TEST (QuorvaneTreeView, TriangleBoxesAndIndent)
{
    ThemedFrameworkLookAndFeel lf;
    juce::TreeView tree;
    // Each tree level is indented 12 px.
    EXPECT_EQ (lf.getTreeViewIndentSize (tree), 12);

    const auto box = [&] (bool open)
    {
        return render (20, 20, [&] (juce::Graphics& g)
        {
            g.fillAll (juce::Colours::black);
            lf.drawTreeviewPlusMinusBox (g, { 0.0f, 0.0f, 20.0f, 20.0f }, juce::Colours::black, open, false);
        });
    };

    const auto closed = box (false), open = box (true);
    // Closed points right: ink at the left edge's middle row; open points down: ink along the top.
    EXPECT_TRUE (pixelIs (closed, 7, 10, Default::highlightedText, 40));
    EXPECT_TRUE (pixelIs (open, 10, 6, Default::highlightedText, 40));
    // The closed box draws nothing in its top 4 rows, so only the open, down-pointing triangle
    // reaches the top.
    EXPECT_EQ (countInk (closed, { 0, 0, 20, 4 }, 0xff000000), 0);
}

TEST_F (EditorTest, ComboBoxMenusOpenInsideTheEditor)
{
    Instance instance;
    instance.dismissAllToasts();
    auto& editor = instance.openEditor();
    auto& lf = editor.getSharedLookAndFeel();
    auto& box = editor.getSettingsModal().getScaleBox();

    juce::Label label;
    label.setSize (10, 20);
    // The label is passed only to satisfy the signature.
    auto options = lf.getOptionsForComboBoxPopupMenu (box, label);
    // A box inside the editor opens its menu parented to the editor, so the menu stays within the
    // editor's bounds.
    EXPECT_EQ (options.getParentComponent(), &editor);
    EXPECT_EQ (options.getTargetComponent(), &box);
    EXPECT_EQ (options.getMinimumWidth(), box.getWidth());
    // The menu is at least as wide as the box, with up to 4 columns and 20-px items.
    EXPECT_EQ (options.getMaximumNumColumns(), 4);
    EXPECT_EQ (options.getStandardItemHeight(), 20);

    juce::Component window;
    juce::ComboBox loose;
    window.addChildComponent (loose);
    // A box outside any editor parents its menu to the component that holds it.
    EXPECT_EQ (lf.getOptionsForComboBoxPopupMenu (loose, label).getParentComponent(), &window);

    int w = 0, h = 0, iw = 0, ih = 0;
    // Section headers are sized exactly like plain items of the same text and height.
    lf.getIdealPopupMenuSectionHeaderSizeWithOptions ("Section", 20, w, h, {});
    lf.getIdealPopupMenuItemSizeWithOptions ("Section", false, 20, iw, ih, {});
    EXPECT_EQ (w, iw);
    EXPECT_EQ (h, ih);
}

TEST_F (EditorTest, StateReplacementReachesTheHook)
{
    struct CountingEditor : public quorvane::QuorvaneEditor
    {
        using QuorvaneEditor::QuorvaneEditor;
        // An empty `layoutContent` keeps the test editor free of product content.
        void layoutContent() override {}
        // Counts each call, so a repeat call would show up as more than one.
        void stateReplaced() override { ++replaced; }
        // Atomic because the count is read back in the test, whatever thread the hook ran on.
        std::atomic<int> replaced { 0 };
    };

    Instance instance;
    instance.dismissAllToasts();
    {
        CountingEditor editor (*instance.processor);
        juce::MemoryBlock state;
        instance.processor->getStateInformation (state);
        // Feeding the processor's own state back counts as one replacement, and it reaches the
        // open editor's hook once.
        instance.processor->setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (editor.replaced.load(), 1);
    }
}
