#pragma once

#include "support/FactoryContent.h"
#include "support/GuiTestSupport.h"

#include "editor/PluginEditor.h"
#include "PluginProcessor.h"
#include "quorvane/ProductInfo.h"
#include "quorvane/SettingsFile.h"

namespace vorn_gui_test
{
/** One plug-in instance: the real processor and, while open, its real editor. */
struct Instance
{
    Instance() : processor (std::make_unique<TamrickAudioProcessor>()) {}
    ~Instance() { closeEditor(); }

    quorvane::QuorvaneEditor& openEditor()
    {
        editor.reset (processor->createEditor());
        return *dynamic_cast<quorvane::QuorvaneEditor*> (editor.get());
    }

    void closeEditor()
    {
        editor.reset();
    }

    quorvane::QuorvaneEditor& getEditor() { return *dynamic_cast<quorvane::QuorvaneEditor*> (editor.get()); }

    /** Removes the toasts the processor posted before any editor was open. */
    void dismissAllToasts()
    {
        while (processor->toastManager.getNumToasts() > 0)
            processor->toastManager.removeToast (0);
    }

    std::unique_ptr<TamrickAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** A real top-level window holding an editor, so clicks travel through JUCE's own dispatch. */
struct EditorWindow : public juce::Component
{
    explicit EditorWindow (juce::Component& content)
    {
        setOpaque (true);
        addAndMakeVisible (content);
        const auto area = content.getBoundsInParent();
        setBounds (60, 40, juce::jmax (1, area.getRight()), juce::jmax (1, area.getBottom()));
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
        pump (150);
    }

    ~EditorWindow() override
    {
        removeFromDesktop();
        while (getNumChildComponents() > 0)
            removeChildComponent (0);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    static void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    /** A press and release at a point of a component, fed to the window's peer as the display would. */
    void click (juce::Component& target, juce::Point<int> local, juce::ModifierKeys extraMods = {})
    {
        auto* peer = getPeer();
        ASSERT_NE (peer, nullptr);
        const auto pos = getLocalPoint (&target, local.toFloat());
        const auto time = juce::Time::currentTimeMillis();
        const auto pressure = juce::MouseInputSource::defaultPressure;
        const auto orientation = juce::MouseInputSource::defaultOrientation;
        const auto down = extraMods.withFlags (juce::ModifierKeys::leftButtonModifier);
        // Keyboard modifiers reach mouse events through JUCE's current modifier state.
        juce::ModifierKeys::currentModifiers = extraMods;

        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos, extraMods, pressure, orientation, time);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos, down, pressure, orientation, time + 1);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos, extraMods, pressure, orientation, time + 2);
        juce::ModifierKeys::currentModifiers = {};
    }

    void clickCentre (juce::Component& target, juce::ModifierKeys extraMods = {})
    {
        click (target, target.getLocalBounds().getCentre(), extraMods);
    }

    /** One mouse event with these buttons and keys at a point of a component. */
    void send (juce::Component& target, juce::Point<int> local, juce::ModifierKeys mods)
    {
        auto* peer = getPeer();
        ASSERT_NE (peer, nullptr);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, getLocalPoint (&target, local.toFloat()),
                                mods, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis() + (eventTime++));
    }

    /** A press and release of the right button. */
    void rightClick (juce::Component& target, juce::Point<int> local)
    {
        send (target, local, {});
        send (target, local, juce::ModifierKeys::rightButtonModifier);
        send (target, local, {});
    }

    /** Presses the left button at one point of a component, moves in steps and releases at another. */
    void drag (juce::Component& target, juce::Point<int> from, juce::Point<int> to, int steps = 10)
    {
        // The points are fixed in the window: the target may move while it is dragged.
        const auto start = getLocalPoint (&target, from);
        const auto end = getLocalPoint (&target, to);
        const auto held = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        send (*this, start, {});
        send (*this, start, held);
        for (int i = 1; i <= steps; ++i)
            send (*this, start + (end - start) * i / steps, held);
        send (*this, end, {});
    }

    /** A key press delivered to the window's focused component, as the display would; true when
        some component used it. */
    bool pressKey (const juce::KeyPress& key)
    {
        auto* peer = getPeer();
        return peer != nullptr && peer->handleKeyPress (key);
    }

    juce::int64 eventTime = 10;
};

inline juce::File settingsFile()   { return quorvane::SettingsFile::getFile(); }

/** What the settings file on disk holds now, read by a fresh properties object. */
inline juce::String settingOnDisk (const juce::String& key)
{
    juce::PropertiesFile file (settingsFile(), quorvane::SettingsFile::getOptions());
    return file.getValue (key);
}

inline void writeSettings (const juce::String& theme, double scale)
{
    juce::PropertiesFile file (settingsFile(), quorvane::SettingsFile::getOptions());
    file.setValue (quorvane::SettingsFile::themeKey, theme);
    file.setValue (quorvane::SettingsFile::scaleKey, scale);
    file.saveIfNeeded();
}

/** Pumps messages until the condition holds or the time runs out. */
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 4000)
{
    for (int waited = 0; waited < timeoutMs; waited += 20)
    {
        if (condition())
            return true;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    return condition();
}

/** Editor tests start from no settings and no user presets and give the GUI tests' own default
    look-and-feel back afterwards, since the last editor removes the shared one. */
class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settingsFile().deleteFile();
        quorvane::AppFolders::userProductFolder().getChildFile ("Presets").deleteRecursively();
    }

    void TearDown() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel());
    }
};

/** Editor tests of a machine without the factory presets and the manual (the missing-content
    toasts, a preset list of the user's presets only). */
class EditorWithoutFactoryContent : public EditorTest
{
protected:
    void SetUp() override
    {
        if (const auto reason = vorn_test::clearFactoryContent(); reason.isNotEmpty())
            GTEST_SKIP() << reason;
        EditorTest::SetUp();
    }
};

/** A snapshot of the editor as drawn, including its transform, inside a plain holder. */
inline juce::Image editorSnapshot (juce::Component& editor, const juce::String& name)
{
    juce::Component holder;
    const auto bounds = editor.getBoundsInParent();
    auto* previousParent = editor.getParentComponent();
    holder.setBounds (0, 0, bounds.getRight(), bounds.getBottom());
    holder.addAndMakeVisible (editor);
    auto image = snapshot (holder, name);
    holder.removeChildComponent (&editor);

    if (previousParent != nullptr)
        previousParent->addAndMakeVisible (editor);

    return image;
}
} // namespace vorn_gui_test
