/*
 * Tests a ParameterLabelSlider built on the test processor's parameter tree, checking the slider,
 * title label and value label it owns. Each test makes a fresh TestProcessor and knob, then reads
 * state back through getSlider, getTitleLabel and getValueLabel. Values are pushed in from either
 * the parameter side or the slider side, and the test checks that the other side and the value
 * label follow. Layout checks set a size before calling setLayoutStyle because they compare exact
 * rectangles. Text entry needs the knob shown in a desktop window.
 */
#include "support/GuiTestSupport.h"

#include "vesk/gui/ParameterLabelSlider.h"
#include "vesk/gui/TooltipPanel.h"

using namespace vorn_gui_test;
using quorvane::ParameterLabelSlider;

namespace
{
    // Returns the first juce::Label child, which is the slider's text box, or nullptr when the
    // current style has none, so callers assert non-null before using it.
    juce::Label* textBoxOf (juce::Slider& slider)
    {
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;
        return nullptr;
    }

    // Reads the plain parameter value straight from the tree's atomic rather than through the
    // knob, so a test can confirm that a slider change reached the parameter.
    float gainOf (TestProcessor& p) { return p.tree.getRawParameterValue ("in_gain")->load(); }
}

// Pins the construction defaults: rotary drag, a read-only text box below at 20 px, the velocity
// settings, 3 decimal places, and a cached image on each of the three child parts.
TEST (QuorvaneParameterLabelSlider, DefaultKnobIsARotaryReadOnlyAttachedSlider)
{
    TestProcessor processor;
    ParameterLabelSlider knob ("Gain", "in_gain", processor.tree);
    auto& slider = knob.getSlider();

    EXPECT_TRUE (knob.isAttached());
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (slider.getTextBoxHeight(), 20);
    EXPECT_FALSE (slider.isTextBoxEditable());
    ASSERT_NE (textBoxOf (slider), nullptr);
    // The label's own editability is checked as well as the slider's flag, since the two are
    // separate states.
    EXPECT_FALSE (textBoxOf (slider)->isEditable());
    EXPECT_DOUBLE_EQ (slider.getVelocitySensitivity(), 2.0);
    EXPECT_EQ (slider.getVelocityThreshold(), 1);
    EXPECT_DOUBLE_EQ (slider.getVelocityOffset(), 0.001);
    EXPECT_TRUE (slider.getVelocityModeIsSwappable());
    EXPECT_FALSE (slider.getVelocityBasedMode());
    EXPECT_EQ (slider.getNumDecimalPlacesToDisplay(), 3);
    EXPECT_EQ (knob.getTitleLabel().getText(), "Gain");
    EXPECT_EQ (knob.getTitleLabel().getJustificationType(), juce::Justification::centred);
    EXPECT_NE (knob.getTitleLabel().getCachedComponentImage(), nullptr);
    EXPECT_NE (knob.getValueLabel().getCachedComponentImage(), nullptr);
    EXPECT_NE (slider.getCachedComponentImage(), nullptr);
}

TEST (QuorvaneParameterLabelSlider, ValueLabelShowsTheParametersText)
{
    TestProcessor processor;
    ParameterLabelSlider knob ("Gain", "in_gain", processor.tree);
    EXPECT_EQ (knob.getValueLabel().getText(), "0.0 dB");

    auto* parameter = processor.tree.getParameter ("in_gain");
    // setValueNotifyingHost takes a normalised value, so -6.25 dB is converted first. The label
    // then shows "-6.2 dB", rounded to one decimal, while the slider keeps the exact -6.25.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (-6.25f));
    EXPECT_EQ (knob.getValueLabel().getText(), "-6.2 dB");
    EXPECT_DOUBLE_EQ (knob.getSlider().getValue(), -6.25);

    // The synchronous notification makes the attachment push the value to the parameter before
    // gainOf reads it.
    knob.getSlider().setValue (12.0, juce::sendNotificationSync);
    EXPECT_EQ (knob.getValueLabel().getText(), "12.0 dB");
    EXPECT_FLOAT_EQ (gainOf (processor), 12.0f);
}

// One row per layout style: the style number and knob size, the expected bounds of slider, title
// and value label, the slider style, the text box position and the title justification. The name
// becomes the test's suffix.
struct StyleCase
{
    int style, w, h;
    juce::Rectangle<int> slider, title, value;
    juce::Slider::SliderStyle sliderStyle;
    juce::Slider::TextEntryBoxPosition box;
    juce::Justification titleJustification;
    const char* name;
};

class QuorvaneKnobStyle : public ::testing::TestWithParam<StyleCase> {};

TEST_P (QuorvaneKnobStyle, LayoutAndSliderSettings)
{
    const auto& p = GetParam();
    TestProcessor processor;
    ParameterLabelSlider knob ("Gain", "in_gain", processor.tree);
    // The size comes first so that setLayoutStyle lays the parts out in the final bounds.
    knob.setSize (p.w, p.h);
    // With false as the second argument, the scroll wheel is expected to be off.
    // UnknownStyleChangesNothing passes true and expects it on.
    knob.setLayoutStyle (p.style, false);

    EXPECT_EQ (knob.getSlider().getBounds(), p.slider);
    EXPECT_EQ (knob.getTitleLabel().getBounds(), p.title);
    EXPECT_EQ (knob.getValueLabel().getBounds(), p.value);
    EXPECT_EQ (knob.getSlider().getSliderStyle(), p.sliderStyle);
    EXPECT_EQ (knob.getSlider().getTextBoxPosition(), p.box);
    EXPECT_EQ (knob.getTitleLabel().getJustificationType(), p.titleJustification);
    EXPECT_FALSE (knob.getSlider().isScrollWheelEnabled());
    EXPECT_FALSE (knob.getSlider().isTextBoxEditable());
}

// For example, rotary at 120x150 puts the slider at (30, 28, 60, 95) with the title just under it
// at y 96, and leaves the value label at empty bounds. Styles 1 and 2 swap title and value across
// the top 30 px row. Style 500 puts an 85 px title left of the slider, whose text box sits on its
// right.
INSTANTIATE_TEST_SUITE_P (Cases, QuorvaneKnobStyle, ::testing::Values (
    StyleCase { 0, 120, 150, { 30, 28, 60, 95 }, { 30, 96, 60, 15 }, {}, juce::Slider::RotaryVerticalDrag,
                juce::Slider::TextBoxBelow, juce::Justification::centred, "rotary" },
    StyleCase { 1, 301, 61, { 0, 30, 301, 30 }, { 0, 0, 200, 30 }, { 200, 0, 100, 30 }, juce::Slider::LinearHorizontal,
                juce::Slider::NoTextBox, juce::Justification::centredLeft, "title_left" },
    StyleCase { 2, 301, 61, { 0, 30, 301, 30 }, { 100, 0, 200, 30 }, { 0, 0, 100, 30 }, juce::Slider::LinearHorizontal,
                juce::Slider::NoTextBox, juce::Justification::centredRight, "value_left" },
    StyleCase { 3, 300, 60, { 0, 30, 300, 30 }, { 0, 0, 300, 30 }, {}, juce::Slider::LinearHorizontal,
                juce::Slider::NoTextBox, juce::Justification::centred, "title_only" },
    StyleCase { 500, 300, 20, { 85, 0, 215, 20 }, { 0, 0, 85, 20 }, {}, juce::Slider::LinearHorizontal,
                juce::Slider::TextBoxRight, juce::Justification::centredRight, "title_beside" }),
    [] (const auto& info) { return std::string (info.param.name); });

// Style 42 matches no case, so style 1's slider style, bounds and scroll wheel setting all remain.
TEST (QuorvaneParameterLabelSlider, UnknownStyleChangesNothing)
{
    TestProcessor processor;
    ParameterLabelSlider knob ("Gain", "in_gain", processor.tree);
    knob.setSize (300, 60);
    knob.setLayoutStyle (1, true);
    knob.setLayoutStyle (42, true);
    EXPECT_EQ (knob.getSlider().getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (knob.getSlider().getBounds(), juce::Rectangle<int> (0, 30, 300, 30));
    EXPECT_TRUE (knob.getSlider().isScrollWheelEnabled());
}

TEST (QuorvaneParameterLabelSlider, TypedCommasAreDecimalPoints)
{
    TestProcessor processor;
    ParameterLabelSlider knob ("Gain", "in_gain", processor.tree);
    knob.setEditable (true);
    auto& slider = knob.getSlider();
    EXPECT_TRUE (slider.isTextBoxEditable());
    // The unit suffix in "-3,5 dB" is tolerated as well as the comma.
    EXPECT_DOUBLE_EQ (slider.getValueFromText ("1,25"), 1.25);
    EXPECT_DOUBLE_EQ (slider.getValueFromText ("1,25"), slider.getValueFromText ("1.25"));
    EXPECT_DOUBLE_EQ (slider.getValueFromText ("-3,5 dB"), -3.5);

    // Typed into the text box.
    DesktopWindow window (200, 200);
    // The label's editor can only be shown once the knob is on a desktop window.
    window.addAndMakeVisible (knob);
    knob.setBounds (0, 0, 120, 150);
    auto* box = textBoxOf (slider);
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (box->isEditable());
    box->showEditor();
    ASSERT_NE (box->getCurrentTextEditor(), nullptr);
    box->getCurrentTextEditor()->setText ("1,25", true);
    // hideEditor (false) commits the typed text instead of discarding it. This routes "1,25"
    // through the same comma handling and on into the parameter.
    box->hideEditor (false);
    EXPECT_DOUBLE_EQ (slider.getValue(), 1.25);
    EXPECT_FLOAT_EQ (gainOf (processor), 1.25f);
    // Turning editing off must reach the text box that already exists.
    knob.setEditable (false);
    EXPECT_FALSE (textBoxOf (slider)->isEditable());
}

TEST (QuorvaneParameterLabelSlider, VerticalDragMovesTheParameter)
{
    TestProcessor processor;
    ParameterLabelSlider knob ("Gain", "in_gain", processor.tree);
    knob.setSize (120, 150);
    knob.setVisible (true);
    auto& slider = knob.getSlider();
    const juce::Point<float> start (30.0f, 40.0f);

    slider.mouseDown (mouseEvent (slider, start, leftButton));
    // The press point is passed as the mouse-down position, so the 60 px upward drag is measured
    // from it and raises the gain.
    slider.mouseDrag (mouseEvent (slider, start.translated (0.0f, -60.0f), leftButton, 1, start));
    slider.mouseUp (mouseEvent (slider, start.translated (0.0f, -60.0f), leftButton, 1, start));
    EXPECT_GT (gainOf (processor), 1.0f);
    // After the drag the value label matches the slider's own text for its new value.
    EXPECT_EQ (knob.getValueLabel().getText(), slider.getTextFromValue (slider.getValue()));

    const auto up = gainOf (processor);
    slider.mouseDown (mouseEvent (slider, start, leftButton));
    // Dragging 100 px down from the same start must lower the gain below its raised value.
    slider.mouseDrag (mouseEvent (slider, start.translated (0.0f, 100.0f), leftButton, 1, start));
    slider.mouseUp (mouseEvent (slider, start.translated (0.0f, 100.0f), leftButton, 1, start));
    EXPECT_LT (gainOf (processor), up);
}

// An ID the tree lacks leaves the slider unattached. Its value stays local, the parameter keeps 0
// dB, and the value label still follows the slider.
TEST (QuorvaneParameterLabelSlider, MissingParameterGivesAFreeSlider)
{
    TestProcessor processor;
    ParameterLabelSlider knob ("Gain", "not_there", processor.tree);
    EXPECT_FALSE (knob.isAttached());
    knob.getSlider().setValue (0.7, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (knob.getSlider().getValue(), 0.7);
    EXPECT_FLOAT_EQ (gainOf (processor), 0.0f);
    EXPECT_EQ (knob.getValueLabel().getText(), knob.getSlider().getTextFromValue (0.7));
}

TEST (QuorvaneParameterLabelSlider, TitleAndColoursHandedDown)
{
    TestProcessor processor;
    ParameterLabelSlider knob ("Shape", "in_gain", processor.tree);
    // setTitle replaces the title given to the constructor.
    knob.setTitle ("Knee");
    EXPECT_EQ (knob.getTitleLabel().getText(), "Knee");

    // A colour set on the knob is handed to the slider and the title label but stays unspecified
    // on the value label.
    knob.setColour (0x8000063, juce::Colours::orange);
    EXPECT_EQ (knob.getSlider().findColour (0x8000063), juce::Colours::orange);
    EXPECT_EQ (knob.getTitleLabel().findColour (0x8000063), juce::Colours::orange);
    EXPECT_FALSE (knob.getValueLabel().isColourSpecified (0x8000063));
}

TEST (QuorvaneParameterLabelSlider, RendersTitleInTheEmbeddedFont)
{
    TestProcessor processor;
    ParameterLabelSlider knob ("Gain", "in_gain", processor.tree);
    knob.setSize (120, 150);
    knob.getSlider().setVisible (false); // its text box overlaps the title's box
    auto image = juce::Image (juce::Image::ARGB, 120, 150, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (Default::panel));
        knob.paintEntireComponent (g, false);
    }
    savePng (image, "knob");

    // Title at (30, 96, 60, 15), centred, library font at 10.
    const auto expected = [] (const juce::Font& font)
    {
        return referenceText (120, 150, Default::panel, Default::text, font, "Gain", { 30, 96, 60, 15 },
                              juce::Justification::centred, true);
    };
    const juce::Rectangle<int> titleArea (30, 96, 60, 15);
    // Under 5% ink mismatch against the embedded font, and over 25% against the system font, shows
    // that the title really uses the embedded face.
    EXPECT_LT (inkMismatch (image, expected (embeddedFont (10.0f)), titleArea, Default::panel), 0.05);
    EXPECT_GT (inkMismatch (image, expected (systemFont (10.0f)), titleArea, Default::panel), 0.25);
}

TEST (QuorvaneParameterLabelSlider, TooltipOverEveryPart)
{
    TestProcessor processor;
    ParameterLabelSlider knob ("Gain", "in_gain", processor.tree);
    knob.setSize (120, 150);
    knob.setVisible (true);
    knob.setTooltip ("Input gain");
    EXPECT_EQ (knob.getTooltip(), "Input gain");
    EXPECT_EQ (knob.getTitleLabel().getTooltip(), "Input gain");
    EXPECT_EQ (knob.getValueLabel().getTooltip(), "Input gain");

    auto* textBox = textBoxOf (knob.getSlider());
    ASSERT_NE (textBox, nullptr);

    // The component the mouse would be over (the same hit test), as the tooltip bar asks it. In the
    // rotary style the slider covers the title's box, so over the title the slider answers.
    struct Spot { juce::Point<int> where; juce::Component* expected; };
    // The slider spans y 28 to 123, with its 20 px text box at y 103 to 123. So (60, 60) is on the
    // knob, (60, 99) lies inside the title's box but is covered by the slider, and (60, 110) hits
    // the text box.
    for (const auto& spot : { Spot { { 60, 60 }, &knob.getSlider() }, Spot { { 60, 99 }, &knob.getSlider() },
                              Spot { { 60, 110 }, textBox } })
    {
        auto* under = knob.getComponentAt (spot.where);
        EXPECT_EQ (under, spot.expected) << spot.where.toString();
        // Each hit component must be a TooltipClient that returns the knob's tooltip.
        auto* client = dynamic_cast<juce::TooltipClient*> (under);
        ASSERT_NE (client, nullptr);
        EXPECT_EQ (client->getTooltip(), "Input gain");
    }

    // A style change makes a new text box; it gets the tooltip too.
    knob.setLayoutStyle (500, false);
    // Style 500 puts the text box on the right, so the slider gets a new label, which must carry
    // the tooltip too.
    ASSERT_NE (textBoxOf (knob.getSlider()), nullptr);
    EXPECT_EQ (textBoxOf (knob.getSlider())->getTooltip(), "Input gain");
}
