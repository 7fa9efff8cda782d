/*
 * Exercises vesk::ParameterChoiceButtons, a row or column of buttons bound to a choice parameter
 * in an AudioProcessorValueTreeState. A click writes the parameter at once and lights the clicked
 * button. A parameter change, from any thread, lights nothing until the pending async update runs
 * through handleUpdateNowIfNeeded or the message loop. The tests cover rounding of incoming
 * values, allocation-free change handling off the message thread, layout, colour and tooltip
 * propagation, and that the component stops listening once destroyed.
 */
#include "support/GuiTestSupport.h"

#include "support/AllocationCounter.h"
#include "vesk/gui/BetterTextButton.h"
#include "vesk/gui/ParameterChoiceButtons.h"

#include <cstddef>
#include <new>
#include <thread>

using namespace vorn_gui_test;

namespace
{
    const juce::StringArray layoutChoices { "Single Band", "Multi Band", "Mid / Side", "Left / Right" };

    // Sets a choice by index: convertTo0to1 maps the index into the parameter's normalised range,
    // and the host is notified so that listeners hear the change.
    void setIndex (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float index)
    {
        auto* p = tree.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (index));
    }

    // Returns the index of the one toggled button, −1 if none is toggled and −2 if more than one
    // is.
    int litButton (const vesk::ParameterChoiceButtons& buttons)
    {
        int lit = -1;
        for (int i = 0; i < buttons.getNumButtons(); ++i)
            if (buttons.getButton (i)->getToggleState())
            {
                if (lit >= 0)
                    return -2; // more than one
                lit = i;
            }
        return lit;
    }

    // Builds n identical icon choices, all using the embedded check SVG.
    std::vector<vesk::ParameterChoiceButtons::IconChoice> icons (int n)
    {
        return std::vector<vesk::ParameterChoiceButtons::IconChoice> ((size_t) n,
                   { vesk::BinaryData::check_svg, vesk::BinaryData::check_svgSize, 5 });
    }
}

TEST (VeskParameterChoiceButtons, StartsOnTheParametersChoice)
{
    TestProcessor processor;
    setIndex (processor.tree, "layout", 2);
    vesk::ParameterChoiceButtons buttons ("layout", processor.tree, layoutChoices);
    ASSERT_EQ (buttons.getNumButtons(), 4);
    EXPECT_EQ (litButton (buttons), 2);
    EXPECT_EQ (buttons.getButton (1)->getButtonText(), "Multi Band");
    EXPECT_NE (dynamic_cast<vesk::BetterTextButton*> (buttons.getButton (0)), nullptr);
    // The lit button does not toggle on click, so clicking it cannot turn every choice off; the
    // other buttons do toggle.
    EXPECT_FALSE (buttons.getButton (2)->getClickingTogglesState());
    EXPECT_TRUE (buttons.getButton (1)->getClickingTogglesState());
}

TEST (VeskParameterChoiceButtons, ClickSetsTheParameterAndTheLitButtonFollows)
{
    TestProcessor processor;
    vesk::ParameterChoiceButtons buttons ("layout", processor.tree, layoutChoices);
    buttons.setSize (100, 160);
    auto* parameter = processor.tree.getRawParameterValue ("layout");

    click (*buttons.getButton (3), { 10.0f, 10.0f });
    // A choice parameter's raw value is the index itself, 3 here, not its normalised form.
    EXPECT_FLOAT_EQ (parameter->load(), 3.0f);
    EXPECT_TRUE (buttons.getButton (3)->getToggleState());   // lit at once by the click
    EXPECT_TRUE (buttons.getButton (0)->getToggleState());   // the old one waits for the update
    buttons.handleUpdateNowIfNeeded();
    EXPECT_EQ (litButton (buttons), 3);

    // Clicking the lit button changes nothing.
    click (*buttons.getButton (3), { 10.0f, 10.0f });
    buttons.handleUpdateNowIfNeeded();
    EXPECT_FLOAT_EQ (parameter->load(), 3.0f);
    EXPECT_EQ (litButton (buttons), 3);

    // Right clicks on a choice do nothing.
    click (*buttons.getButton (1), { 10.0f, 10.0f }, rightButton);
    buttons.handleUpdateNowIfNeeded();
    EXPECT_FLOAT_EQ (parameter->load(), 3.0f);
    EXPECT_EQ (litButton (buttons), 3);
}

TEST (VeskParameterChoiceButtons, AutomationFromAnotherThreadLightsOnTheMessageThread)
{
    TestProcessor processor;
    vesk::ParameterChoiceButtons buttons ("layout", processor.tree, layoutChoices);

    std::thread audio ([&] { setIndex (processor.tree, "layout", 1); });
    audio.join();

    EXPECT_EQ (litButton (buttons), 0); // nothing moves off the message thread
    EXPECT_TRUE (buttons.isUpdatePending());
    buttons.handleUpdateNowIfNeeded();
    EXPECT_EQ (litButton (buttons), 1);
}

TEST (VeskParameterChoiceButtons, ParameterChangesOffTheMessageThreadAllocateNothing)
{
    TestProcessor processor;
    vesk::ParameterChoiceButtons buttons ("layout", processor.tree, layoutChoices);
    const juce::String id ("layout");

    // Starts at 1 so that a thread that never stores its count fails the check.
    std::size_t counted = 1;
    std::thread audio ([&]
    {
        AllocationCounter::Scope scope;
        for (int i = 0; i < 50; ++i)
            buttons.parameterChanged (id, (float) (i % 4));
        counted = scope.count();
    });
    audio.join();

    EXPECT_EQ (counted, 0u);
    EXPECT_TRUE (buttons.isUpdatePending());
    // Running the message loop, rather than calling handleUpdateNowIfNeeded, checks that the
    // update was really posted.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_FALSE (buttons.isUpdatePending());
    EXPECT_EQ (litButton (buttons), 1);
}

struct ValueCase { float value; int lit; };

class VeskParameterChoiceValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P (VeskParameterChoiceValues, RoundsHalvesToEven)
{
    TestProcessor processor;
    vesk::ParameterChoiceButtons buttons ("selector", processor.tree, juce::StringArray { "a", "b", "c", "d", "e" });
    buttons.parameterChanged ("selector", GetParam().value);
    buttons.handleUpdateNowIfNeeded();
    EXPECT_EQ (litButton (buttons), GetParam().lit) << GetParam().value;

    // The same through the parameter itself.
    TestProcessor other;
    vesk::ParameterChoiceButtons viaTree ("selector", other.tree, juce::StringArray { "a", "b", "c", "d", "e" });
    // Only values that name one of the five choices are also set through the parameter.
    if (GetParam().value >= 0.0f && GetParam().value <= 4.0f)
    {
        setIndex (other.tree, "selector", GetParam().value);
        viaTree.handleUpdateNowIfNeeded();
        EXPECT_EQ (litButton (viaTree), GetParam().lit);
    }
}

// Values are rounded half to even, so 2.5 → 2 and 3.5 → 4, while 2.51 → 3; anything outside 0 to
// 4, and NaN, lights no button.
INSTANTIATE_TEST_SUITE_P (Cases, VeskParameterChoiceValues, ::testing::Values (
    ValueCase { 2.5f, 2 }, ValueCase { 3.5f, 4 }, ValueCase { 0.5f, 0 }, ValueCase { 1.5f, 2 },
    ValueCase { 2.51f, 3 }, ValueCase { 4.0f, 4 }, ValueCase { 7.0f, -1 }, ValueCase { -1.0f, -1 },
    ValueCase { std::numeric_limits<float>::quiet_NaN(), -1 }));

TEST (VeskParameterChoiceButtons, SetSelectedIndexLightsAtOnceWithoutTheParameter)
{
    TestProcessor processor;
    vesk::ParameterChoiceButtons buttons ("layout", processor.tree, layoutChoices);
    buttons.setSelectedIndex (2);
    EXPECT_EQ (litButton (buttons), 2);
    // The parameter stays at 0, and an out-of-range index such as 9 unlights every button.
    EXPECT_FLOAT_EQ (processor.tree.getRawParameterValue ("layout")->load(), 0.0f);
    buttons.setSelectedIndex (9);
    EXPECT_EQ (litButton (buttons), -1);
}

struct LayoutCase { int orientation, gap, w, h; bool row; const char* name; };

class VeskParameterChoiceLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P (VeskParameterChoiceLayout, SharesTheLengthEqually)
{
    const auto& p = GetParam();
    TestProcessor processor;
    vesk::ParameterChoiceButtons buttons ("selector", processor.tree, icons (3), p.orientation, p.gap);
    buttons.setSize (p.w, p.h);

    // Each button gets an equal integer share of the length left after the gaps; e.g. for row_gap,
    // (320 − 20) / 3 = 100, giving buttons at x 0, 110 and 220.
    const auto length = ((p.row ? p.w : p.h) - 2 * p.gap) / 3;
    for (int i = 0; i < 3; ++i)
    {
        const auto b = buttons.getButton (i)->getBounds();
        if (p.row)
            EXPECT_EQ (b, juce::Rectangle<int> (i * (length + p.gap), 0, length, p.h)) << i;
        else
            EXPECT_EQ (b, juce::Rectangle<int> (0, i * (length + p.gap), p.w, length)) << i;
    }
}

// Orientation 0 picks a row when the area is wider than tall and a column otherwise, so a square
// gives a column; 1 is a column, 2 is a row, and any other value, 7 here, gives a column.
INSTANTIATE_TEST_SUITE_P (Cases, VeskParameterChoiceLayout, ::testing::Values (
    LayoutCase { 0, 0, 300, 100, true, "auto_wide" }, LayoutCase { 0, 0, 100, 300, false, "auto_tall" },
    LayoutCase { 0, 0, 120, 120, false, "auto_square" }, LayoutCase { 1, 0, 300, 90, false, "column" },
    LayoutCase { 2, 0, 90, 300, true, "row" }, LayoutCase { 7, 0, 300, 90, false, "other_is_column" },
    LayoutCase { 2, 10, 320, 40, true, "row_gap" }, LayoutCase { 1, 6, 40, 312, false, "column_gap" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (VeskParameterChoiceButtons, ColoursReachEveryButton)
{
    TestProcessor processor;
    setIndex (processor.tree, "layout", 1);
    vesk::ParameterChoiceButtons buttons ("layout", processor.tree, layoutChoices);
    buttons.setSize (100, 120);
    buttons.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
    buttons.setColour (0x5000001, juce::Colour (0xff204060));

    // Colours set on the container are found on every child button.
    for (int i = 0; i < buttons.getNumButtons(); ++i)
    {
        EXPECT_EQ (buttons.getButton (i)->findColour (juce::TextButton::buttonColourId), juce::Colours::red);
        EXPECT_EQ (buttons.getButton (i)->findColour (0x5000001).getARGB(), 0xff204060u);
    }

    const auto image = snapshot (buttons, "choicebuttons_coloured");
    // Each of the four buttons is 30 px tall in the 120 px container, so rows 4, 34 and 64 probe
    // buttons 0, 1 and 2.
    EXPECT_TRUE (pixelIs (image, 4, 4, 0xff204060));        // button 0: the colour set on the container
    EXPECT_TRUE (pixelIs (image, 4, 34, Default::theme));   // button 1: lit
    EXPECT_LE (channelDistance (strongestInk (image, { 10, 34, 80, 22 }, Default::theme), juce::Colour (Default::highlightedText)), 3);
    EXPECT_LE (channelDistance (strongestInk (image, { 10, 64, 80, 22 }, 0xff204060), juce::Colour (Default::text)), 3);

    // The lit choice's caption is drawn in the embedded font.
    const auto expected = [&] (const juce::Font& font)
    {
        return render (100, 120, [&] (juce::Graphics& g)
        {
            g.fillAll (juce::Colour (Default::theme));
            g.setColour (juce::Colour (Default::highlightedText));
            g.setFont (font);
            g.drawText ("Multi Band", juce::Rectangle<int> (0, 30, 100, 30), juce::Justification::centred, false);
        });
    };
    EXPECT_LT (inkMismatch (image, expected (embeddedFont (10.0f)), { 4, 34, 92, 22 }, Default::theme), 0.05);
    EXPECT_GT (inkMismatch (image, expected (systemFont (10.0f)), { 4, 34, 92, 22 }, Default::theme), 0.25);
}

TEST (VeskParameterChoiceButtons, TooltipsInOrderExtraOnesIgnored)
{
    TestProcessor processor;
    vesk::ParameterChoiceButtons buttons ("layout", processor.tree, layoutChoices);
    // Tooltips go to the buttons in order; buttons past the end of the list get an empty tooltip,
    // and entries past the last button are ignored.
    buttons.setTooltips ({ "one", "two" });
    EXPECT_EQ (buttons.getButton (0)->getTooltip(), "one");
    EXPECT_EQ (buttons.getButton (1)->getTooltip(), "two");
    EXPECT_EQ (buttons.getButton (2)->getTooltip(), "");
    buttons.setTooltips ({ "a", "b", "c", "d", "e", "f" });
    EXPECT_EQ (buttons.getButton (3)->getTooltip(), "d");
}

TEST (VeskParameterChoiceButtons, MissingParameterAndForeignButtonsDoNothing)
{
    TestProcessor processor;
    setIndex (processor.tree, "layout", 2);
    vesk::ParameterChoiceButtons missing ("no_such_parameter", processor.tree, layoutChoices);
    // An unknown parameter id leaves every button unlit, and clicking writes nothing.
    EXPECT_EQ (litButton (missing), -1);
    click (*missing.getButton (1), { 5.0f, 5.0f });
    missing.handleUpdateNowIfNeeded();
    EXPECT_FLOAT_EQ (processor.tree.getRawParameterValue ("layout")->load(), 2.0f);

    // A click reported for a button that is not one of the choices (index -1) leaves the parameter.
    vesk::ParameterChoiceButtons buttons ("layout", processor.tree, layoutChoices);
    juce::TextButton stranger;
    buttons.buttonClicked (&stranger);
    // A null button is ignored as well.
    buttons.buttonClicked (nullptr);
    EXPECT_FLOAT_EQ (processor.tree.getRawParameterValue ("layout")->load(), 2.0f);
}

TEST (VeskParameterChoiceButtons, StopsListeningWhenDestroyed)
{
    // A listener left registered is called through a dangling pointer, which may well go
    // unnoticed. So the buttons live in storage the test owns, and once they are destroyed a
    // recording listener takes the place of their listener part: a call that still arrives is
    // counted.
    struct Recorder : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged (const juce::String&, float) override { ++calls; }
        int calls = 0;
    };

    TestProcessor processor;

    // The recorder hears a change when it is registered: the check below can see a call.
    {
        Recorder registered;
        processor.tree.addParameterListener ("layout", &registered);
        setIndex (processor.tree, "layout", 1);
        processor.tree.removeParameterListener ("layout", &registered);
        ASSERT_EQ (registered.calls, 1);
    }

    // Storage for the buttons plus a Recorder, which is later built at the address where the
    // buttons' listener base began.
    alignas (std::max_align_t) std::byte storage[sizeof (vesk::ParameterChoiceButtons) + sizeof (Recorder)];
    auto* buttons = new (storage) vesk::ParameterChoiceButtons ("layout", processor.tree, layoutChoices);
    // This is the byte offset of the Listener base inside the buttons object, the address the tree
    // would still hold if the listener stayed registered.
    const auto listenerOffset = reinterpret_cast<std::byte*> (static_cast<juce::AudioProcessorValueTreeState::Listener*> (buttons)) - storage;
    buttons->~ParameterChoiceButtons();

    auto* recorder = new (storage + listenerOffset) Recorder();
    setIndex (processor.tree, "layout", 3);
    // Had the destructor left the listener registered, this change would reach the recorder
    // through that same address.
    EXPECT_EQ (recorder->calls, 0);
    recorder->~Recorder();
    // The parameter change itself still took effect.
    EXPECT_FLOAT_EQ (processor.tree.getRawParameterValue ("layout")->load(), 3.0f);
}
