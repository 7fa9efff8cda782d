/*
 * Runs the processor as a standalone application: it builds the processor, opens the audio and
 * MIDI devices, keeps their setup and the processor's state, and feeds a looping file to the
 * processor as its input. A loop is read at once by loadLoopFile, or on LoopReader's thread, whose
 * result the async update hands to takeLoop on the message thread. Its play buffer, resampled to
 * the device rate, is swapped in under the audio callback lock, which also sets the playhead to 0.
 * The holder's audio callback writes the loop into the output buffers, lets the player process
 * them in place, then advances the playhead.
 */
#include "quorvane/standalone/StandalonePluginHolder.h"

#include "quorvane/AtomicFile.h"
#include "quorvane/ProductInfo.h"
#include "quorvane/StateReader.h"
#include "quorvane/standalone/LoopFile.h"
#include "quorvane/standalone/StandaloneSettingsComponent.h"
#include "quorvane/standalone/StandaloneSettingsKeys.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#ifndef VORN_STANDALONE_BUILT_AUDIO_FOLDER
 #error "VORN_STANDALONE_BUILT_AUDIO_FOLDER names the folder the build writes the loops to; the build sets it"
#endif

namespace quorvane
{
namespace
{
    // The loop loaded when the holder is built, looked up in getAudioFolder.
    constexpr const char* defaultLoopFileName = "Drum Loop.wav";
}

//==============================================================================
/** Reads the loop files picked from the menu, one at a time, on a thread of its own, and makes
    each one's play buffer too. Only the file picked last is wanted: a newer pick stops the read
    of an older one, which is then dropped. The read that is wanted is kept for the message thread,
    which whenRead is to wake. */
class StandalonePluginHolder::LoopReader final : private juce::Thread
{
public:
    // One finished read: the file, what LoopFile::read gave, the play buffer made from it (left
    // empty when the file was refused or the read was stopped) and the device rate it was made
    // for, which takeLoop compares with the current rate.
    struct Read
    {
        juce::File file;
        LoopFile::Result loop;
        juce::AudioBuffer<float> playBuffer;
        double playbackRate = 0.0;
    };

    // The thread starts at once and waits on wake until read gives it a request. onRead is called
    // on the reader thread each time a wanted read is stored; the holder passes one that triggers
    // its async update, so takeRead runs on the message thread.
    explicit LoopReader (std::function<void()> onRead)
        : juce::Thread ("Loop reader"), whenRead (std::move (onRead))
    {
        startThread();
    }

    ~LoopReader() override
    {
        // cancel drops any pending or finished read and sets stopReading, so a read in progress
        // ends early; the exit flag and wake.signal then free a thread waiting in wake.wait (-1),
        // which would otherwise never return.
        cancel();
        signalThreadShouldExit();
        wake.signal();

        // A read stops within a block of its samples.
        stopThread (-1);
    }

    void read (const juce::File& file, double playbackRate)
    {
        const juce::ScopedLock sl (lock);
        // Each pick gets the next number in asked, and only the latest request is kept: two quick
        // picks A and B leave just B in request, and A, even if it completes, fails the number
        // check in run.
        request = Request { file, playbackRate, ++asked };
        finished.reset();
        // A read already under way sees stopReading and gives up; a finished read not yet taken
        // was dropped just above.
        stopReading = true;
        wake.signal();
    }

    /** Whatever was asked for is no longer wanted. */
    void cancel()
    {
        const juce::ScopedLock sl (lock);
        request.reset();
        finished.reset();
        stopReading = true;
        // taken = asked makes isBusy false at once; a read still running is then dropped by run,
        // because stopReading stays set until it finishes.
        taken = asked;
    }

    // Hands the stored read over at most once, moving it out and leaving finished empty; an empty
    // optional means nothing new, as when the async update fires after a newer pick or cancel
    // dropped the read.
    std::optional<Read> takeRead()
    {
        const juce::ScopedLock sl (lock);
        if (! finished.has_value())
            return {};

        taken = asked;
        return std::exchange (finished, std::nullopt);
    }

    // True from a read call until its result is taken or cancel is called; asked counts picks, so
    // with asked 3 and taken 2 pick 3 is still being read or waiting to be taken.
    bool isBusy() const
    {
        const juce::ScopedLock sl (lock);
        return taken != asked;
    }

private:
    // number is the pick's value of asked, which run checks to see whether a newer pick came in
    // while it read.
    struct Request
    {
        juce::File file;
        double playbackRate;
        juce::uint64 number;
    };

    void run() override
    {
        while (! threadShouldExit())
        {
            std::optional<Request> next;
            {
                // Each turn takes the pending request under the lock and clears stopReading, so
                // only a later read or cancel can stop this read.
                const juce::ScopedLock sl (lock);
                next = std::exchange (request, std::nullopt);
                stopReading = false;
            }

            if (! next.has_value())
            {
                // With nothing asked for, the thread sleeps; a signal sent between the unlock
                // above and this wait is kept by the event, so the wait returns at once and no
                // request is missed.
                wake.wait (-1);
                continue;
            }

            // The stop predicate lets LoopFile::read give up early once stopReading is set; such a
            // result is dropped below.
            Read done { next->file, LoopFile::read (next->file, next->playbackRate, [this] { return stopReading.load(); }), {},
                        next->playbackRate };

            // The play buffer is made here, off the message thread, for the rate the request
            // carried; a refused file has no samples to make one from, and a stopped read is not
            // worth the work.
            if (done.loop.outcome != LoopFile::Result::Outcome::refused && ! stopReading.load())
                done.playBuffer = makePlayBuffer (done.loop.samples, done.loop.sampleRate, done.playbackRate);

            {
                const juce::ScopedLock sl (lock);
                // A read is stored only if it is still the latest pick and neither a newer pick
                // nor cancel set stopReading since it began; otherwise it is dropped and the loop
                // goes on to the next request.
                if (next->number != asked || stopReading.load())
                    continue;

                finished = std::move (done);
            }

            // Called after the lock is released, once the read is stored where takeRead will find
            // it.
            whenRead();
        }
    }

    const std::function<void()> whenRead;
    juce::CriticalSection lock;
    juce::WaitableEvent wake;
    std::optional<Request> request;
    std::optional<Read> finished;
    juce::uint64 asked = 0, taken = 0;    // numbers of the picks asked for and handed over
    // Read by LoopFile::read's stop predicate on the reader thread without the lock, so it is
    // atomic; set by read and cancel.
    std::atomic<bool> stopReading { false };
};

// The processor must exist before init, since init's channel counts and saved state come from it;
// the default loop is read last, at whatever deviceSampleRate holds by then.
StandalonePluginHolder::StandalonePluginHolder (juce::PropertySet* settingsToUse,
                                                bool takeOwnershipOfSettings,
                                                const juce::String& preferredDefaultDeviceName,
                                                const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                                                const juce::Array<PluginInOuts>& channels)
    : settings (settingsToUse, takeOwnershipOfSettings),
      channelConfiguration (channels),
      loopReader (std::make_unique<LoopReader> ([this] { triggerAsyncUpdate(); }))
{
    shouldMuteInput.addListener (this);
    // The listener is added before the assignment, so the value reaches muteInput through
    // valueChanged; reloadAudioDeviceState may later replace it with the saved setting.
    shouldMuteInput = true;

    createPlugin();

    if (preferredSetupOptions != nullptr)
        options = std::make_unique<juce::AudioDeviceManager::AudioDeviceSetup> (*preferredSetupOptions);

    init (getNumInputChannels() > 0, preferredDefaultDeviceName);

    loadLoopFile (getDefaultLoopFile());
}

StandalonePluginHolder::~StandalonePluginHolder()
{
    // Destroying the reader first stops its thread, so no new async update is triggered, and
    // cancelPendingUpdate drops one already triggered, so handleAsyncUpdate cannot run on a holder
    // being destroyed.
    loopReader = nullptr;
    cancelPendingUpdate();

    // The dialog's device selector listens to the device manager, so it goes first.
    if (auto* dialog = settingsDialog.getComponent())
        delete dialog;

    // The player lets go of the processor before the processor is destroyed; the devices are shut
    // down last, which also writes their setup into the settings.
    stopPlaying();
    detachProcessor();
    processor = nullptr;
    shutDownAudioDevices();

    shouldMuteInput.removeListener (this);
}

//==============================================================================
void StandalonePluginHolder::createPlugin()
{
    // A new processor replaces the old one only after the old one is detached, so the player never
    // refers to a deleted processor.
    if (processor != nullptr)
    {
        detachProcessor();
        processor = nullptr;
    }

    // As the plug-in wrappers do: the processor learns it runs standalone while it is built.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    processor.reset (::createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    jassert (processor != nullptr);

    processor->disableNonMainBuses();
    processor->setRateAndBufferSizeDetails (44100, 512);
    // Kept in an atomic so the audio callback can check it each block without touching the
    // processor.
    processorProducesMidi.store (processor->producesMidi());

    // On the first build loopBuffer may still be empty, which leaves loopReady false until a loop
    // is taken.
    prepareLoopPlayback();
    processor->setPlayHead (&playhead);

    processorHasPotentialFeedbackLoop = getNumInputChannels() > 0 && getNumOutputChannels() > 0;
}

void StandalonePluginHolder::deletePlugin()
{
    detachProcessor();
    processor = nullptr;
}

void StandalonePluginHolder::detachProcessor()
{
    // Under the callback lock no callback is between its processor check and its use of the
    // player, so once this returns the processor can be destroyed.
    const juce::ScopedLock sl (deviceManager.getAudioCallbackLock());
    stopPlaying();
}

//==============================================================================
void StandalonePluginHolder::init (bool enableAudioInput, const juce::String& preferredDefaultDeviceName)
{
    // The saved processor state is restored before startPlaying hands the processor to the player,
    // so the first processed blocks already run with it.
    setupAudioDevices (enableAudioInput, preferredDefaultDeviceName, options.get());
    reloadPluginState();
    startPlaying();
}

void StandalonePluginHolder::setupAudioDevices (bool enableAudioInput, const juce::String& preferredDefaultDeviceName,
                                                const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions)
{
    // Audio goes through maxSizeEnforcer rather than to the player directly; MIDI input from all
    // enabled devices (the empty identifier names none in particular) goes straight to the player.
    deviceManager.addAudioCallback (&maxSizeEnforcer);
    deviceManager.addMidiInputDeviceCallback ({}, &player);

    reloadAudioDeviceState (enableAudioInput, preferredDefaultDeviceName, preferredSetupOptions);
}

void StandalonePluginHolder::shutDownAudioDevices()
{
    saveAudioDeviceState();

    deviceManager.removeMidiInputDeviceCallback ({}, &player);
    deviceManager.removeAudioCallback (&maxSizeEnforcer);
}

void StandalonePluginHolder::reloadAudioDeviceState (bool enableAudioInput, const juce::String& preferredDefaultDeviceName,
                                                     const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions)
{
    std::unique_ptr<juce::XmlElement> savedState;

    if (settings != nullptr)
    {
        // The saved device XML and mute flag, written by saveAudioDeviceState under the same keys;
        // the mute flag defaults to true.
        savedState = settings->getXmlValue (standalonekeys::audioSetup);
        shouldMuteInput.setValue (settings->getBoolValue (standalonekeys::shouldMuteInput, true));
    }

    const auto inputChannels = getNumInputChannels();
    auto outputChannels = getNumOutputChannels();

    // A MIDI effect gets one output so that it still receives callbacks.
    if (inputChannels == 0 && outputChannels == 0 && processor != nullptr && processor->isMidiEffect())
        outputChannels = 1;

    // Inputs are opened only when enableAudioInput is set; the true argument lets the manager
    // choose a default device if the saved setup can't be opened.
    deviceManager.initialise (enableAudioInput ? inputChannels : 0, outputChannels,
                              savedState.get(), true, preferredDefaultDeviceName, preferredSetupOptions);
}

void StandalonePluginHolder::saveAudioDeviceState()
{
    if (settings == nullptr)
        return;

    // Stores the device setup as XML and the mute flag, which reloadAudioDeviceState reads back.
    auto xml = deviceManager.createStateXml();
    settings->setValue (standalonekeys::audioSetup, xml.get());
    settings->setValue (standalonekeys::shouldMuteInput, (bool) shouldMuteInput.getValue());
}

//==============================================================================
void StandalonePluginHolder::reloadPluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;

    juce::MemoryBlock data;

    // The state is kept as base64 text under filterState; text that doesn't decode, or decodes to
    // nothing, leaves the processor's state as built.
    if (data.fromBase64Encoding (settings->getValue (standalonekeys::filterState)) && data.getSize() > 0)
        processor->setStateInformation (data.getData(), (int) data.getSize());
}

void StandalonePluginHolder::savePluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;

    juce::MemoryBlock data;
    processor->getStateInformation (data);
    settings->setValue (standalonekeys::filterState, data.toBase64Encoding());
}

void StandalonePluginHolder::startPlaying()
{
    player.setProcessor (processor.get());
    // processorPlaying is true only when a processor exists, so without one the audio callback
    // writes silence.
    processorPlaying.store (processor != nullptr);
}

void StandalonePluginHolder::stopPlaying()
{
    // The flag goes false before the player drops the processor, so the audio callback turns to
    // silence first.
    processorPlaying.store (false);
    player.setProcessor (nullptr);
}

int StandalonePluginHolder::getNumInputChannels() const
{
    if (processor == nullptr)
        return 0;

    // The first channel configuration, when one is given, decides the count; otherwise the
    // processor's main bus does.
    return channelConfiguration.size() > 0 ? (int) channelConfiguration[0].numIns
                                           : processor->getMainBusNumInputChannels();
}

int StandalonePluginHolder::getNumOutputChannels() const
{
    if (processor == nullptr)
        return 0;

    return channelConfiguration.size() > 0 ? (int) channelConfiguration[0].numOuts
                                           : processor->getMainBusNumOutputChannels();
}

void StandalonePluginHolder::valueChanged (juce::Value& value)
{
    // muteInput keeps an atomic copy of shouldMuteInput, updated each time the value changes.
    muteInput.store ((bool) value.getValue());
}

//==============================================================================
void StandalonePluginHolder::showAudioSettingsDialog()
{
    int maxNumInputs = 0, maxNumOutputs = 0;

    if (channelConfiguration.size() > 0)
    {
        const auto& defaultConfig = channelConfiguration.getReference (0);
        // The first configuration sets the limits, then the processor's main buses replace them
        // with their default layouts: a stereo output bus gives maxNumOutputs 2 whatever the
        // configuration said.
        maxNumInputs = juce::jmax (0, (int) defaultConfig.numIns);
        maxNumOutputs = juce::jmax (0, (int) defaultConfig.numOuts);
    }

    if (processor != nullptr)
    {
        if (auto* bus = processor->getBus (true, 0))
            maxNumInputs = juce::jmax (0, bus->getDefaultLayout().size());

        if (auto* bus = processor->getBus (false, 0))
            maxNumOutputs = juce::jmax (0, bus->getDefaultLayout().size());
    }

    auto content = std::make_unique<StandaloneSettingsComponent> (*this, deviceManager, maxNumInputs, maxNumOutputs);
    content->setSize (500, 550);
    content->setToRecommendedSize();

    juce::DialogWindow::LaunchOptions o;
    o.dialogBackgroundColour = content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    o.content.setOwned (content.release());
    o.dialogTitle = TRANS ("Audio/MIDI Settings");
    o.escapeKeyTriggersCloseButton = true;
    o.useNativeTitleBar = true;
    o.resizable = false;

    // Kept so that the holder can close it before the device manager it shows goes away.
    if (auto* previous = settingsDialog.getComponent())
        delete previous;

    // launchAsync returns at once; the window is kept in settingsDialog so the holder can close it
    // later.
    settingsDialog = o.launchAsync();
}

//==============================================================================
juce::String StandalonePluginHolder::getFilePatterns (const juce::String& fileSuffix)
{
    // "wav" and ".wav" both give "*.wav"; an empty suffix gives no pattern, so the chooser shows
    // all files.
    if (fileSuffix.isEmpty())
        return {};

    return (fileSuffix.startsWithChar ('.') ? "*" : "*.") + fileSuffix;
}

juce::File StandalonePluginHolder::getLastFile() const
{
    juce::File f;

    if (settings != nullptr)
    {
        const auto path = settings->getValue (standalonekeys::lastStateFile);

        if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
            f = juce::File (path);
    }

    // A missing or relative saved path falls back to the user's documents folder.
    if (f == juce::File())
        f = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    return f;
}

void StandalonePluginHolder::setLastFile (const juce::FileChooser& chooser)
{
    // Stores the chosen path even when the action on the file later fails, so the next chooser
    // opens there.
    if (settings != nullptr)
        settings->setValue (standalonekeys::lastStateFile, chooser.getResult().getFullPathName());
}

bool StandalonePluginHolder::saveStateToFile (const juce::File& file)
{
    if (processor == nullptr)
        return false;

    juce::MemoryBlock data;
    processor->getStateInformation (data);

    // Replaced whole or not at all: a full disk leaves the earlier state file as it was.
    juce::String reason;
    if (AtomicFile::write (file, data.getData(), data.getSize(), &reason))
        return true;

    juce::Logger::writeToLog ("Couldn't save the state file " + file.getFullPathName() + ": " + reason);
    return false;
}

bool StandalonePluginHolder::loadStateFromFile (const juce::File& file)
{
    if (processor == nullptr)
        return false;

    // A state file is a state chunk: its header, its text within the chunk's bound and a zero
    // byte. Anything else (a device, a FIFO, a file too large) is not read at all.
    constexpr size_t chunkHeaderAndEnd = 9;
    const auto contents = StateReader::readFile (file, StateReader::maxStateBytes + chunkHeaderAndEnd);

    // Only a refusal is logged; any other status that isn't read fails quietly, and the chooser's
    // callback shows the error box.
    if (contents.status == StateReader::FileContents::Status::refused)
        juce::Logger::writeToLog ("Refused state file " + file.getFullPathName() + ": " + contents.reason);

    if (contents.status != StateReader::FileContents::Status::read)
        return false;

    processor->setStateInformation (contents.bytes.getData(), (int) contents.bytes.getSize());
    return true;
}

void StandalonePluginHolder::chooseStateFile (const juce::String& title, int flags, const juce::String& fileSuffix,
                                              std::function<bool (const juce::File&)> action,
                                              const juce::String& errorTitle, const juce::String& errorMessage)
{
    // The chooser is kept as a member so it stays alive while the async dialog is open; a new call
    // replaces it.
    stateFileChooser = std::make_unique<juce::FileChooser> (title, getLastFile(), getFilePatterns (fileSuffix));

    stateFileChooser->launchAsync (flags | juce::FileBrowserComponent::canSelectFiles,
                                   [this, action, errorTitle, errorMessage] (const juce::FileChooser& chooser)
    {
        // An empty result means the dialog was dismissed; nothing is remembered or reported.
        if (chooser.getResult() == juce::File())
            return;

        setLastFile (chooser);

        if (! action (chooser.getResult()))
        {
            auto opts = juce::MessageBoxOptions::makeOptionsOk (juce::MessageBoxIconType::WarningIcon, errorTitle, errorMessage);
            // messageBox holds the alert, which stays open only as long as it is held.
            messageBox = juce::AlertWindow::showScopedAsync (opts, nullptr);
        }
    });
}

void StandalonePluginHolder::askUserToSaveState (const juce::String& fileSuffix)
{
    chooseStateFile (TRANS ("Save current state"),
                     juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting, fileSuffix,
                     [this] (const juce::File& file) { return saveStateToFile (file); },
                     TRANS ("Error whilst saving"), TRANS ("Couldn't write to the specified file!"));
}

void StandalonePluginHolder::askUserToLoadState (const juce::String& fileSuffix)
{
    chooseStateFile (TRANS ("Load a saved state"), juce::FileBrowserComponent::openMode, fileSuffix,
                     [this] (const juce::File& file) { return loadStateFromFile (file); },
                     TRANS ("Error whilst loading"), TRANS ("Couldn't read from the specified file!"));
}

//==============================================================================
juce::File StandalonePluginHolder::getAudioFolder()
{
    // Installed with the factory presets; an application run from its build finds the build's own.
    const auto installed = AppFolders::commonProductFolder().getChildFile ("Audio");
    return installed.isDirectory() ? installed : juce::File (VORN_STANDALONE_BUILT_AUDIO_FOLDER);
}

juce::File StandalonePluginHolder::getDefaultLoopFile()
{
    return getAudioFolder().getChildFile (defaultLoopFileName);
}

bool StandalonePluginHolder::loadLoopFile (const juce::File& file)
{
    // Reads on the calling thread; cancelling first stops a background pick still in flight from
    // later replacing this file. The empty buffer and rate 0 make takeLoop build the play buffer
    // itself.
    loopReader->cancel();
    return takeLoop (file, LoopFile::read (file, deviceSampleRate), {}, 0.0);
}

void StandalonePluginHolder::loadLoopFileInBackground (const juce::File& file)
{
    // Returns at once and the current loop plays until the result arrives through
    // handleAsyncUpdate; the rate is taken now, so takeLoop rebuilds the buffer if the device
    // restarted meanwhile.
    loopReader->read (file, deviceSampleRate);
}

bool StandalonePluginHolder::isReadingLoopFile() const
{
    return loopReader->isBusy();
}

void StandalonePluginHolder::handleAsyncUpdate()
{
    // Runs on the message thread after the reader's callback; an empty takeRead, when the read was
    // dropped meanwhile, changes nothing.
    if (auto read = loopReader->takeRead())
        takeLoop (read->file, std::move (read->loop), std::move (read->playBuffer), read->playbackRate);
}

bool StandalonePluginHolder::takeLoop (const juce::File& file, LoopFile::Result loop, juce::AudioBuffer<float> madePlayBuffer,
                                       double madeForRate)
{
    // A refused file changes nothing: loopBuffer and the play buffer stay as they were, so
    // whatever was playing goes on.
    if (loop.outcome == LoopFile::Result::Outcome::refused)
    {
        juce::Logger::writeToLog ("Refused the loop file " + file.getFullPathName() + ": " + loop.reason
                                  + (loopBuffer.getNumSamples() > 0 ? "; the current loop goes on" : "; no loop plays"));
        return false;
    }

    if (loop.outcome == LoopFile::Result::Outcome::truncated)
        juce::Logger::writeToLog ("The loop file " + file.getFullPathName() + " is cut short: " + loop.reason
                                  + "; the loop plays those");

    // The decoded samples and their rate replace the loop; a truncated file plays as far as it was
    // read.
    loopSampleRate = loop.sampleRate;
    loopBuffer = std::move (loop.samples);

    // A play buffer made for another rate (the device restarted while the file was read) is made anew.
    if (madeForRate == deviceSampleRate && madePlayBuffer.getNumSamples() > 0)
        swapInPlayBuffer (std::move (madePlayBuffer));
    else
        prepareLoopPlayback();

    return true;
}

juce::AudioBuffer<float> StandalonePluginHolder::makePlayBuffer (const juce::AudioBuffer<float>& loop,
                                                                 double loopRate, double deviceRate)
{
    const auto length = loop.getNumSamples();

    // Empty input gives an empty buffer, which swapInPlayBuffer treats as no loop to play.
    if (length == 0 || loop.getNumChannels() == 0)
        return {};

    // A non-positive or NaN rate fails the > 0.0 test, and equal rates need no conversion; each of
    // these gives an unchanged copy.
    if (! (loopRate > 0.0) || ! (deviceRate > 0.0) || loopRate == deviceRate)
        return juce::AudioBuffer<float> (loop);

    // A loop that would grow beyond the bound on samples at this rate (a device restarted at a
    // higher rate than the loop was read for) plays unconverted.
    if (! LoopFile::fitsAtRate (length, loop.getNumChannels(), loopRate, deviceRate))
        return juce::AudioBuffer<float> (loop);

    // E.g. 88200 samples at 44100 Hz for a 48000 Hz device: 88200 * 48000 / 44100 = 96000 samples,
    // and the step is 88200 / 96000 = 0.91875 input samples per output sample; the length is at
    // least 1 however short it rounds.
    const auto converted = std::llround ((double) length * deviceRate / loopRate);
    const auto newLength = (int) juce::jmax ((long long) 1, converted);
    juce::AudioBuffer<float> result (loop.getNumChannels(), newLength);

    // Cubic Hermite interpolation around the loop, so its end runs into its start without a seam.
    const auto step = (double) length / (double) newLength;
    // wrap folds any index into 0..length-1, negatives too: with length 88200, -1 becomes 88199
    // and 88201 becomes 1, so the taps near either end read from the loop's other end.
    const auto wrap = [length] (long long i) { return (int) (((i % length) + length) % length); };

    for (int channel = 0; channel < loop.getNumChannels(); ++channel)
    {
        const auto* in = loop.getReadPointer (channel);
        auto* out = result.getWritePointer (channel);

        for (int k = 0; k < newLength; ++k)
        {
            const auto position = k * step;
            const auto index = (long long) std::floor (position);
            const auto t = (float) (position - (double) index);

            const auto y0 = in[wrap (index - 1)], y1 = in[wrap (index)];
            const auto y2 = in[wrap (index + 1)], y3 = in[wrap (index + 2)];

            // With these coefficients the curve gives y1 at t = 0 and y2 at t = 1 (the terms sum
            // to y2), so each output sample lies on a curve through the input samples it falls
            // between.
            const auto c1 = 0.5f * (y2 - y0);
            const auto c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
            const auto c3 = 0.5f * (y3 - y0) + 1.5f * (y1 - y2);
            out[k] = ((c3 * t + c2) * t + c1) * t + y1;
        }
    }

    return result;
}

void StandalonePluginHolder::prepareLoopPlayback()
{
    // Rebuilds the play buffer from the stored loop at the current device rate; called when the
    // processor is built, when a device starts and when a loop arrives without a usable buffer.
    swapInPlayBuffer (makePlayBuffer (loopBuffer, loopSampleRate, deviceSampleRate));
}

void StandalonePluginHolder::swapInPlayBuffer (juce::AudioBuffer<float> fresh)
{
    // Built off the audio thread; only the swap happens under the callback lock, and the buffer it
    // replaces is freed, with fresh, once the lock is released.
    const juce::ScopedLock sl (deviceManager.getAudioCallbackLock());
    // loopReady goes false and the playhead is prepared for the device rate, which also sets its
    // position to 0, before the buffer is checked, so even an empty one leaves the callback silent
    // and the transport at the start.
    loopReady.store (false);
    playhead.prepare (deviceSampleRate);

    // With nothing to play, the old play buffer stays but loopReady remains false, so the callback
    // doesn't read it.
    if (fresh.getNumSamples() == 0)
        return;

    std::swap (playBuffer, fresh);
    // The new loop starts from its first sample, in step with the playhead's position 0.
    readPosition = 0;
    loopReady.store (true);
}

void StandalonePluginHolder::restartPlayhead()
{
    // Under the lock, so no callback advances the position between the reset and the start.
    const juce::ScopedLock sl (deviceManager.getAudioCallbackLock());
    playhead.resetPosition();
    playhead.setPlaying (true);
}

void StandalonePluginHolder::stopPlayhead()
{
    // No lock: the flag is atomic, and advance stops moving the position from the next block that
    // reads it.
    playhead.setPlaying (false);
}

//==============================================================================
void StandalonePluginHolder::writeLoop (float* const* outputChannelData, int numOutputChannels, int numSamples) noexcept
{
    // Runs only while loopReady is true, so playBuffer has samples and readPosition lies inside
    // it. E.g. length 1000, readPosition 900, 256 samples: a chunk of 100 reaches the end, the
    // position wraps to 0, then a chunk of 156 leaves readPosition at 156.
    const auto loopChannels = playBuffer.getNumChannels();
    const auto length = playBuffer.getNumSamples();
    auto position = readPosition;
    int done = 0;

    while (done < numSamples)
    {
        const auto chunk = juce::jmin (numSamples - done, length - position);

        for (int channel = 0; channel < numOutputChannels; ++channel)
        {
            auto* out = outputChannelData[channel];

            if (out == nullptr)
                continue;

            // A mono loop feeds every output; a wider one feeds its own channels, and outputs it
            // has no channel for stay silent.
            const auto source = loopChannels < 2 ? 0 : channel;

            if (source < loopChannels)
                juce::FloatVectorOperations::copy (out + done, playBuffer.getReadPointer (source, position), chunk);
            else
                juce::FloatVectorOperations::clear (out + done, chunk);
        }

        done += chunk;
        position += chunk;

        if (position >= length)
            position = 0;
    }

    readPosition = position;
}

void StandalonePluginHolder::audioDeviceIOCallbackWithContext (const float* const*, int,
                                                               float* const* outputChannelData, int numOutputChannels,
                                                               int numSamples,
                                                               const juce::AudioIODeviceCallbackContext& context)
{
    // Silence until a play buffer is ready and a processor is playing; both flags are atomics, so
    // this check needs no lock.
    if (! loopReady.load() || ! processorPlaying.load())
    {
        // Whatever the device left in its buffers must not reach the speakers.
        for (int channel = 0; channel < numOutputChannels; ++channel)
            if (outputChannelData[channel] != nullptr)
                juce::FloatVectorOperations::clear (outputChannelData[channel], numSamples);

        return;
    }

    // Checked each block through the atomic copy taken in createPlugin.
    if (! processorProducesMidi.load())
        writeLoop (outputChannelData, numOutputChannels, numSamples);

    // The device input is never used: the processor's input is the loop in the output buffers.
    player.audioDeviceIOCallbackWithContext (outputChannelData, numOutputChannels,
                                             outputChannelData, numOutputChannels, numSamples, context);
    // The playhead moves after the block is processed, so during the block the processor sees the
    // position at its start.
    playhead.advance (numSamples);
}

void StandalonePluginHolder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    player.audioDeviceAboutToStart (device);
    player.setMidiOutput (deviceManager.getDefaultMidiOutput());
    // The rate is recorded first, so prepareLoopPlayback resamples the loop and prepares the
    // playhead for this device.
    deviceSampleRate = device->getCurrentSampleRate();
    prepareLoopPlayback();
}

void StandalonePluginHolder::audioDeviceStopped()
{
    player.setMidiOutput (nullptr);
    player.audioDeviceStopped();
}

//==============================================================================
void StandalonePluginHolder::CallbackMaxSizeEnforcer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // Blocks longer than maximumSize are passed on in slices; the pointer arrays are sized here to
    // the active channel counts, so the callback only fills them and never allocates.
    maximumSize = device->getCurrentBufferSizeSamples();
    storedInputChannels.resize ((size_t) device->getActiveInputChannels().countNumberOfSetBits());
    storedOutputChannels.resize ((size_t) device->getActiveOutputChannels().countNumberOfSetBits());

    inner.audioDeviceAboutToStart (device);
}

void StandalonePluginHolder::CallbackMaxSizeEnforcer::audioDeviceIOCallbackWithContext (
    const float* const* inputChannelData, int numInputChannels,
    float* const* outputChannelData, int numOutputChannels,
    int numSamples, const juce::AudioIODeviceCallbackContext& context)
{
    // Only as many channels as the arrays hold are passed on.
    const auto numIns = juce::jlimit (0, (int) storedInputChannels.size(), numInputChannels);
    const auto numOuts = juce::jlimit (0, (int) storedOutputChannels.size(), numOutputChannels);

    // Outputs the slices do not reach, and every output when the device reported no buffer size
    // (slices of 0 samples would never finish), are silence.
    for (int channel = (maximumSize > 0 ? numOuts : 0); channel < numOutputChannels; ++channel)
        if (outputChannelData[channel] != nullptr)
            juce::FloatVectorOperations::clear (outputChannelData[channel], numSamples);

    if (maximumSize <= 0)
        return;

    // E.g. maximumSize 512 and a 1200-sample block: slices of 512, 512 and 176, each given
    // pointers offset by position into the same buffers.
    for (int position = 0; position < numSamples;)
    {
        const auto length = juce::jmin (maximumSize, numSamples - position);

        for (int channel = 0; channel < numIns; ++channel)
            storedInputChannels[(size_t) channel] = inputChannelData[channel] != nullptr ? inputChannelData[channel] + position : nullptr;

        for (int channel = 0; channel < numOuts; ++channel)
            storedOutputChannels[(size_t) channel] = outputChannelData[channel] != nullptr ? outputChannelData[channel] + position : nullptr;

        inner.audioDeviceIOCallbackWithContext (storedInputChannels.data(), numIns,
                                                storedOutputChannels.data(), numOuts, length, context);
        position += length;
    }
}

void StandalonePluginHolder::CallbackMaxSizeEnforcer::audioDeviceStopped()
{
    inner.audioDeviceStopped();
}
} // namespace quorvane
