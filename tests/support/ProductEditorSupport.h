#pragma once

#include "support/GuiTestSupport.h"

#include "editor/PluginEditor.h"
#include "PluginProcessor.h"
#include "quorvane/ProductInfo.h"
#include "quorvane/SettingsFile.h"

#include <functional>
#include <memory>

// Kept in their own namespace: other GUI test files have helpers of similar names.
namespace vorn_gui_test::product
{
inline void writeTheme (const juce::String& theme)
{
    juce::PropertiesFile file (quorvane::SettingsFile::getFile(), quorvane::SettingsFile::getOptions());
    file.setValue (quorvane::SettingsFile::themeKey, theme);
    file.setValue (quorvane::SettingsFile::scaleKey, 1.0);
    file.saveIfNeeded();
}

inline void pump (int ms = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** Pumps messages until the condition holds or the time runs out. */
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 3000)
{
    for (int waited = 0; waited < timeoutMs; waited += 10)
    {
        if (condition())
            return true;
        pump (10);
    }
    return condition();
}

/** Sets a parameter as the host does, by its value in the parameter's own range. */
inline void setParameter (TamrickAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline float parameterValue (TamrickAudioProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

/** A real top-level window on the display that holds an editor; events go through its peer. */
struct Window : public juce::Component
{
    Window()
    {
        setOpaque (true);
        setBounds (40, 30, 1100, 850);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }

    ~Window() override
    {
        while (getNumChildComponents() > 0)
            removeChildComponent (0);
        removeFromDesktop();
    }

    void hold (juce::Component& content)
    {
        addAndMakeVisible (content);
        setSize (juce::jmax (1, content.getRight()), juce::jmax (1, content.getBottom()));
        pump (60);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    /** One mouse event at a point of a component, as the display would deliver it. */
    void send (juce::Component& target, juce::Point<int> local, juce::ModifierKeys mods)
    {
        auto* peer = getPeer();
        ASSERT_NE (peer, nullptr);
        const auto pos = getLocalPoint (&target, local.toFloat());
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis() + (eventTime++));
    }

    void move (juce::Component& target, juce::Point<int> local)    { send (target, local, {}); }
    void press (juce::Component& target, juce::Point<int> local)   { send (target, local, juce::ModifierKeys::leftButtonModifier); }
    void release (juce::Component& target, juce::Point<int> local) { send (target, local, {}); juce::ModifierKeys::currentModifiers = {}; }

    void click (juce::Component& target, juce::Point<int> local)
    {
        move (target, local);
        press (target, local);
        release (target, local);
    }

    void clickCentre (juce::Component& target) { click (target, target.getLocalBounds().getCentre()); }

    juce::int64 eventTime = 0;
};

/** One plug-in instance: the real processor and, while open, its real editor in a window. */
struct Instance
{
    Instance() : processor (std::make_unique<TamrickAudioProcessor>())
    {
        while (processor->toastManager.getNumToasts() > 0)
            processor->toastManager.removeToast (0);
    }

    ~Instance() { closeEditor(); }

    TamrickAudioProcessorEditor& openEditor (bool inWindow = true)
    {
        closeEditor();
        editor.reset (dynamic_cast<TamrickAudioProcessorEditor*> (processor->createEditor()));
        if (inWindow)
        {
            window = std::make_unique<Window>();
            window->hold (*editor);
        }
        return *editor;
    }

    void closeEditor()
    {
        window.reset();
        editor.reset();
    }

    TamrickAudioProcessor& p() { return *processor; }

    std::unique_ptr<TamrickAudioProcessor> processor;
    std::unique_ptr<TamrickAudioProcessorEditor> editor;
    std::unique_ptr<Window> window;
};

/** Product editor tests start from no settings and give the GUI tests' own default
    look-and-feel back afterwards, since the last editor removes the shared one. */
class ProductEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        quorvane::SettingsFile::getFile().deleteFile();
        writeTheme ("Default");
    }

    void TearDown() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel());
    }
};

/** The editor as drawn, kept as a PNG under the snapshot folder. */
inline juce::Image editorSnapshot (juce::Component& editor, const juce::String& name)
{
    return snapshot (editor, name);
}

/** A gesture log of one parameter. */
struct GestureLog : public juce::AudioProcessorParameter::Listener
{
    explicit GestureLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureLog() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0;
};
} // namespace vorn_gui_test::product
