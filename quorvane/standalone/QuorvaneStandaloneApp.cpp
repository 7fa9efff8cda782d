/*
 * Runs the standalone application. The constructor marks the process as the standalone wrapper.
 * initialise builds the main window, or quits with return value 1 when there is no display.
 * shutdown and the destructor destroy the window before saving the settings. getUserSettings
 * creates the settings file on first use from getSettingsOptions. createWindow records the
 * holder's current state in it before marking the session start. A quit request saves the plugin
 * state, then closes any open modal components and asks again until none remain.
 */
#include "quorvane/standalone/QuorvaneStandaloneApp.h"

#include "quorvane/ProductInfo.h"
#include "quorvane/standalone/StandaloneSettingsKeys.h"

namespace quorvane
{
QuorvaneStandaloneApp::QuorvaneStandaloneApp()
{
    // This is set in the constructor, before initialise creates the window and with it the
    // processor, which reads this wrapper type.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
}

QuorvaneStandaloneApp::~QuorvaneStandaloneApp()
{
    // The window goes first because it stores its position into the settings as it closes;
    // storeSettings then writes them. After shutdown has already run, the window is found null
    // here.
    mainWindow = nullptr;
    storeSettings();
}

juce::PropertiesFile::Options QuorvaneStandaloneApp::getSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = ProductInfo::productName();
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
   #if JUCE_LINUX || JUCE_BSD
    // JUCE would otherwise use a hidden folder in the home folder; the product's files belong
    // under the user's application data ($HOME/.config) like on the other systems.
    options.folderName = AppFolders::userData().getChildFile (ProductInfo::productName()).getFullPathName();
   #else
    options.folderName = {};
   #endif
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // Changes are written 3000 ms after they are made, rather than on every change.
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

const juce::String QuorvaneStandaloneApp::getApplicationName()
{
    return ProductInfo::productName();
}

const juce::String QuorvaneStandaloneApp::getApplicationVersion()
{
    return ProductInfo::version();
}

BoundedPropertiesFile* QuorvaneStandaloneApp::getUserSettings()
{
    // The file is created on the first call only. The window's coordinates are marked incidental,
    // so later calls return the same object.
    if (userSettings == nullptr)
    {
        userSettings = std::make_unique<BoundedPropertiesFile> (getSettingsOptions());
        userSettings->setIncidentalKeys ({ standalonekeys::windowX, standalonekeys::windowY });
    }

    return userSettings.get();
}

StandaloneWindow* QuorvaneStandaloneApp::createWindow()
{
    auto* window = new StandaloneWindow (getApplicationName(),
                                         juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                         getUserSettings(), false, {}, nullptr, {});

    // userSettings is non-null here because the window was just given getUserSettings().
    userSettings->logReadProblem();

    // The session starts with what the holder would store of it now; only what differs when it
    // ends is the user's doing.
    auto& holder = *window->getPluginHolder();
    holder.savePluginState();
    holder.saveAudioDeviceState();
    userSettings->markSessionStart();

    return window;
}

void QuorvaneStandaloneApp::initialise (const juce::String&)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        // Said where it was started, too: no window will.
        const auto line = getApplicationName() + ": no display to show the window on; quitting";
        juce::Logger::outputDebugString (line);
        juce::Logger::writeToLog (line);
        setApplicationReturnValue (1);
        quit();
        return;
    }

    mainWindow.reset (createWindow());
    mainWindow->setVisible (true);
}

void QuorvaneStandaloneApp::shutdown()
{
    mainWindow = nullptr;
    storeSettings();
}

void QuorvaneStandaloneApp::storeSettings()
{
    if (userSettings != nullptr)
        userSettings->saveIfNeeded();
}

void QuorvaneStandaloneApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->getPluginHolder()->savePluginState();

    auto* modalManager = juce::ModalComponentManager::getInstance();

    // A dialog may still be open. It is cancelled, and the lambda fetches the application again
    // instead of capturing this, then reruns systemRequestedQuit. That saves the state once more
    // and checks again, so quit comes only when no modal component is left.
    if (modalManager->getNumModalComponents() > 0)
    {
        modalManager->cancelAllModalComponents();

        juce::Timer::callAfterDelay (100, []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
    }
    else
    {
        quit();
    }
}
} // namespace quorvane
