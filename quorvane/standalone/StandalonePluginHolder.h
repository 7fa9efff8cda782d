#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "quorvane/standalone/LoopFile.h"
#include "quorvane/standalone/StandalonePlayhead.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace quorvane
{
/** The engine room of the standalone application: owns the processor, the audio devices and the
    processor player, plays a looped audio file through the processor in place of the device
    input, drives the fixed-tempo play head, and keeps the device setup and the processor state in
    the application's settings.

    Threads: everything here runs on the message thread except the three device callbacks and
    the reading of a loop picked from the menu, which has a thread of its own. The play buffer and
    the processor are only replaced under the device manager's audio callback lock, which the
    device manager holds around every callback, so a callback never sees a buffer or processor
    half-replaced. */
class StandalonePluginHolder : public juce::AudioIODeviceCallback,
                               private juce::Value::Listener,
                               private juce::AsyncUpdater
{
public:
    struct PluginInOuts { short numIns, numOuts; };

    StandalonePluginHolder (juce::PropertySet* settingsToUse,
                            bool takeOwnershipOfSettings,
                            const juce::String& preferredDefaultDeviceName = {},
                            const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions = nullptr,
                            const juce::Array<PluginInOuts>& channels = {});
    ~StandalonePluginHolder() override;

    //==============================================================================
    /** Makes a new processor of the product through the plug-in entry point. */
    virtual void createPlugin();

    /** Detaches the processor from the running callback, then destroys it. */
    virtual void deletePlugin();

    //==============================================================================
    void init (bool enableAudioInput, const juce::String& preferredDefaultDeviceName);
    void setupAudioDevices (bool enableAudioInput, const juce::String& preferredDefaultDeviceName,
                            const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions);
    void shutDownAudioDevices();
    void reloadAudioDeviceState (bool enableAudioInput, const juce::String& preferredDefaultDeviceName,
                                 const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions);
    void saveAudioDeviceState();

    void reloadPluginState();
    void savePluginState();

    void startPlaying();
    void stopPlaying();

    int getNumInputChannels() const;
    int getNumOutputChannels() const;
    bool getProcessorHasPotentialFeedbackLoop() const noexcept   { return processorHasPotentialFeedbackLoop; }
    juce::Value& getMuteInputValue() noexcept                    { return shouldMuteInput; }
    bool isInputMuted() const noexcept                           { return muteInput.load(); }

    //==============================================================================
    /** Opens the device and MIDI settings in a dialog window of their own. */
    void showAudioSettingsDialog();

    /** The dialog showAudioSettingsDialog opened, while it is open. */
    juce::DialogWindow* getAudioSettingsDialog() const noexcept  { return settingsDialog.getComponent(); }

    void askUserToSaveState (const juce::String& fileSuffix = {});
    void askUserToLoadState (const juce::String& fileSuffix = {});

    /** Writes the processor's state chunk to a file; false when the file cannot be written. */
    bool saveStateToFile (const juce::File& file);

    /** Reads a whole file as a state chunk; false, with the processor unchanged, when it cannot be read. */
    bool loadStateFromFile (const juce::File& file);

    juce::File getLastFile() const;
    void setLastFile (const juce::FileChooser& chooser);
    static juce::String getFilePatterns (const juce::String& fileSuffix);

    //==============================================================================
    /** Reads a whole audio file within LoopFile's bounds and makes it the loop, which restarts
        together with the play head. A file LoopFile refuses is logged with the reason and leaves
        the current loop playing (at start: no loop); then it returns false. A file cut short
        plays the samples it holds, and is logged. */
    bool loadLoopFile (const juce::File& file);

    /** loadLoopFile for a loop picked from the menu, read on a thread of its own so that the
        window answers while a large file is read: the current loop plays on until the file is
        read, and then, on the message thread, it becomes the loop or is logged as refused. A pick
        or load that follows takes the place of a read not yet finished, which stops. */
    void loadLoopFileInBackground (const juce::File& file);

    /** Whether a file loadLoopFileInBackground was given is still being read, or waits for the
        message thread to take it. */
    bool isReadingLoopFile() const;

    /** Builds the play buffer for the device rate and swaps it in; restarts loop and play head. */
    void prepareLoopPlayback();

    /** The file the holder loads at start: the default loop of the application's audio folder. */
    static juce::File getDefaultLoopFile();

    /** The folder whose files the loop menu lists: the installed loops in the product's common
        folder, or the ones the build wrote while they are not installed. */
    static juce::File getAudioFolder();

    /** The play buffer for a device rate: the loop itself at its own rate, otherwise resampled
        once, cyclically, to round (length x deviceRate / loopRate) samples. A rate that is not
        positive, or a result beyond LoopFile's bound on samples, leaves the loop unconverted. */
    static juce::AudioBuffer<float> makePlayBuffer (const juce::AudioBuffer<float>& loop,
                                                    double loopRate, double deviceRate);

    bool isLoopReady() const noexcept                    { return loopReady.load(); }
    const juce::AudioBuffer<float>& getLoopBuffer() const noexcept { return loopBuffer; }
    double getLoopSampleRate() const noexcept            { return loopSampleRate; }
    double getDeviceSampleRate() const noexcept          { return deviceSampleRate; }

    /** Play: the play head back to 0 and playing. Stop: the play head keeps its position. */
    void restartPlayhead();
    void stopPlayhead();

    //==============================================================================
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    //==============================================================================
    /** Hands the device's blocks to the holder in slices no longer than the buffer size the
        device reported at start. */
    class CallbackMaxSizeEnforcer : public juce::AudioIODeviceCallback
    {
    public:
        explicit CallbackMaxSizeEnforcer (juce::AudioIODeviceCallback& callbackIn) : inner (callbackIn) {}

        void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
        void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                               float* const* outputChannelData, int numOutputChannels,
                                               int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
        void audioDeviceStopped() override;

        int getMaximumSize() const noexcept              { return maximumSize; }

    private:
        juce::AudioIODeviceCallback& inner;
        int maximumSize = 0;
        std::vector<const float*> storedInputChannels;
        std::vector<float*> storedOutputChannels;

        JUCE_DECLARE_NON_COPYABLE (CallbackMaxSizeEnforcer)
    };

    //==============================================================================
    juce::OptionalScopedPointer<juce::PropertySet> settings;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioDeviceManager deviceManager;
    juce::AudioProcessorPlayer player;
    juce::Array<PluginInOuts> channelConfiguration;

    bool processorHasPotentialFeedbackLoop = true;
    std::atomic<bool> muteInput { true };
    juce::Value shouldMuteInput;

    std::unique_ptr<juce::AudioDeviceManager::AudioDeviceSetup> options;

    std::unique_ptr<juce::FileChooser> stateFileChooser;
    juce::ScopedMessageBox messageBox;

    StandalonePlayhead playhead;
    CallbackMaxSizeEnforcer maxSizeEnforcer { *this };

private:
    class LoopReader;

    void valueChanged (juce::Value& value) override;
    void handleAsyncUpdate() override;
    void detachProcessor();
    bool takeLoop (const juce::File& file, LoopFile::Result loop, juce::AudioBuffer<float> madePlayBuffer, double madeForRate);
    void swapInPlayBuffer (juce::AudioBuffer<float> fresh);
    void chooseStateFile (const juce::String& title, int flags, const juce::String& fileSuffix,
                          std::function<bool (const juce::File&)> action,
                          const juce::String& errorTitle, const juce::String& errorMessage);
    void writeLoop (float* const* outputChannelData, int numOutputChannels, int numSamples) noexcept;

    juce::AudioBuffer<float> loopBuffer, playBuffer;
    int readPosition = 0;
    double loopSampleRate = 44100.0;
    double deviceSampleRate = 44100.0;
    std::atomic<bool> loopReady { false };

    /** Asked of the processor once when it is made, so the callback never queries a processor that
        the message thread may be replacing. */
    std::atomic<bool> processorProducesMidi { false };

    /** Whether the player has a processor, for the callback: the player changes its own pointer
        under a lock of its own, which the callback cannot take for its check. */
    std::atomic<bool> processorPlaying { false };

    juce::Component::SafePointer<juce::DialogWindow> settingsDialog;

    /** Stopped first when the holder goes, so that no read finishes while it is destroyed. */
    std::unique_ptr<LoopReader> loopReader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandalonePluginHolder)
};
} // namespace quorvane
