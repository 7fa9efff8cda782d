/*
 * Stands in for a sound card so tests can drive a device manager's audio callback by hand.
 * FakeAudioDeviceType makes FakeAudioDevices with a fixed channel count, rate and block size.
 * openFakeDevice registers such a type with a manager, selects it and requests every output and
 * two inputs. It returns the device only if the manager's current device is the one the type made.
 * Tests then call process() to run one callback; start, stop and process share one lock around the
 * registered callback.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>
#include <vector>

namespace vorn_test
{
/** An audio device that plays nothing by itself: the test calls process() to run one device
    callback through whatever the device manager registered, with buffers it can fill and read. */
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    FakeAudioDevice (int numOutputs, double rate, int bufferSize)
        : juce::AudioIODevice ("Fake Device", "Fake"), outputs (numOutputs), sampleRate (rate), blockSize (bufferSize) {}

    // Closing stops first, so a registered callback hears audioDeviceStopped before the device is
    // destroyed.
    ~FakeAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override
    {
        juce::StringArray names;
        for (int i = 0; i < outputs; ++i)
            names.add ("Out " + juce::String (i + 1));
        return names;
    }
    juce::StringArray getInputChannelNames() override       { return { "In 1", "In 2" }; }
    juce::Array<double> getAvailableSampleRates() override  { return { sampleRate }; }
    juce::Array<int> getAvailableBufferSizes() override     { return { blockSize }; }
    int getDefaultBufferSize() override                     { return blockSize; }

    // The requested rate and buffer size are ignored. Channel bits beyond the device's own are
    // cleared: with 2 outputs, a request for bits 0 to 3 leaves bits 0 and 1 active.
    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outs, double, int) override
    {
        activeInputs = inputs;
        activeOutputs = outs;
        activeOutputs.setRange (outputs, 64, false);
        activeInputs.setRange (2, 64, false);
        isOpenFlag = true;
        return {};
    }
    void close() override                                   { stop(); isOpenFlag = false; }
    bool isOpen() override                                  { return isOpenFlag; }

    // The callback is prepared before it is published under the lock, so process() never calls a
    // callback that has not been told the device is starting.
    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback == nullptr)
            return;
        newCallback->audioDeviceAboutToStart (this);
        const juce::ScopedLock sl (lock);
        callback = newCallback;
    }

    // The callback is taken out under the lock, so a running process() finishes first.
    // audioDeviceStopped is then called outside it, and a second stop finds null and does nothing.
    void stop() override
    {
        juce::AudioIODeviceCallback* old = nullptr;
        {
            const juce::ScopedLock sl (lock);
            std::swap (old, callback);
        }
        if (old != nullptr)
            old->audioDeviceStopped();
    }

    bool isPlaying() override                               { return callback != nullptr; }
    juce::String getLastError() override                    { return {}; }
    // reportedBufferSize defaults to -1, which reports the configured block size; any value of 0
    // or above is reported as given.
    int getCurrentBufferSizeSamples() override              { return reportedBufferSize >= 0 ? reportedBufferSize : blockSize; }
    double getCurrentSampleRate() override                  { return sampleRate; }
    int getCurrentBitDepth() override                       { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override  { return activeInputs; }
    int getOutputLatencyInSamples() override                { return 0; }
    int getInputLatencyInSamples() override                 { return 0; }

    /** One device callback of numSamples; the output buffers start filled with fill. */
    void process (int numSamples, float fill = 0.0f)
    {
        // Channel counts come from the active sets. Buffers keep at least one channel and are
        // reused when they do not grow. Outputs are prefilled so a test can see whether the
        // callback wrote over them: with fill 0.5, any untouched sample reads 0.5.
        const auto numOuts = activeOutputs.countNumberOfSetBits();
        const auto numIns = activeInputs.countNumberOfSetBits();
        output.setSize (juce::jmax (1, numOuts), numSamples, false, false, true);
        input.setSize (juce::jmax (1, numIns), numSamples, false, false, true);
        for (int c = 0; c < output.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (output.getWritePointer (c), fill, numSamples);
        input.clear();

        const juce::ScopedLock sl (lock);
        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext (input.getArrayOfReadPointers(), numIns,
                                                        output.getArrayOfWritePointers(), numOuts, numSamples, {});
    }

    // Left public so a test can read what the callback produced after process().
    juce::AudioBuffer<float> output, input;

    /** A buffer size to report in place of the real one (0 to act as a broken driver). */
    int reportedBufferSize = -1;

private:
    int outputs;
    double sampleRate;
    int blockSize;
    bool isOpenFlag = false;
    juce::BigInteger activeInputs, activeOutputs;
    juce::CriticalSection lock;
    juce::AudioIODeviceCallback* callback = nullptr;
};

/** A device type with one fake device; the device it opened stays reachable through lastOpened. */
class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    FakeAudioDeviceType (int numOutputs = 2, double rate = 44100.0, int bufferSize = 512)
        : juce::AudioIODeviceType ("Fake"), outputs (numOutputs), sampleRate (rate), blockSize (bufferSize) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override   { return { "Fake Device" }; }
    int getDefaultDeviceIndex (bool) const override           { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool) const override { return d != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override         { return false; }

    // Device names are ignored, and each call makes a new device that the caller owns. lastOpened
    // only points at the most recent one.
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        lastOpened = new FakeAudioDevice (outputs, sampleRate, blockSize);
        return lastOpened;
    }

    FakeAudioDevice* lastOpened = nullptr;

private:
    int outputs;
    double sampleRate;
    int blockSize;
};

/** Puts a device manager on a new fake device type and returns the device it opened. */
inline FakeAudioDevice* openFakeDevice (juce::AudioDeviceManager& manager, int numOutputs = 2,
                                        double rate = 44100.0, int bufferSize = 512)
{
    // The manager takes ownership of the type; the raw pointer is kept to read lastOpened after
    // the device opens.
    auto type = std::make_unique<FakeAudioDeviceType> (numOutputs, rate, bufferSize);
    auto* typePointer = type.get();
    manager.addAudioDeviceType (std::move (type));
    manager.setCurrentAudioDeviceType ("Fake", true);

    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = "Fake Device";
    setup.inputDeviceName = "Fake Device";
    setup.sampleRate = rate;
    setup.bufferSize = bufferSize;
    setup.useDefaultOutputChannels = false;
    setup.outputChannels.setRange (0, numOutputs, true);
    setup.useDefaultInputChannels = false;
    setup.inputChannels.setRange (0, 2, true);
    // Applying the setup opens the device through createDevice, which sets lastOpened.
    manager.setAudioDeviceSetup (setup, true);
    // Null when the manager did not end up on the device this type created, such as when opening
    // failed.
    return dynamic_cast<FakeAudioDevice*> (manager.getCurrentAudioDevice()) == typePointer->lastOpened
               ? typePointer->lastOpened : nullptr;
}
} // namespace vorn_test
