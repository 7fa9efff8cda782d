#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "quorvane/BoundedPropertiesFile.h"
#include "quorvane/QuorvaneLogger.h"
#include "quorvane/standalone/StandaloneWindow.h"

#include <memory>

namespace quorvane
{
/** The standalone application: one main window holding the processor, its editor and the audio
    devices, and a settings file "Vorn.settings" in a "Vorn" folder of the user's application
    data for the device setup, the processor state and the window position. */
class QuorvaneStandaloneApp : public juce::JUCEApplication
{
public:
    QuorvaneStandaloneApp();
    ~QuorvaneStandaloneApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override               { return true; }
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}

    /** Saves the processor state; while modal components are open it closes them and asks again
        after 100 ms, so that no dialog outlives the window. */
    void systemRequestedQuit() override;

    virtual StandaloneWindow* createWindow();

    /** The storage options of the application's settings file. */
    static juce::PropertiesFile::Options getSettingsOptions();

    StandaloneWindow* getMainWindow() const noexcept         { return mainWindow.get(); }

    /** The application's settings file, read when it is first asked for. The window's position,
        which it stores by itself as it closes, is an incidental value of it: alone it does not
        write over a file that was not taken. */
    BoundedPropertiesFile* getUserSettings();

private:
    /** Declared before the settings, so it outlives their last save: the processor, and its
        logger, are gone by then. */
    LiveLogger logger;

protected:
    std::unique_ptr<BoundedPropertiesFile> userSettings;
    std::unique_ptr<StandaloneWindow> mainWindow;

private:
    /** Saves the settings once the window is gone. */
    void storeSettings();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneStandaloneApp)
};
} // namespace quorvane
