#include <gtest/gtest.h>

#include "quorvane/QuorvaneProcessor.h"
#include "quorvane/standalone/StandalonePluginHolder.h"

#include <cstdlib>

using quorvane::StandalonePluginHolder;

namespace
{
juce::File home()
{
    return juce::File (juce::String (std::getenv ("HOME")));
}

/** ALSA's default PCM, for this process: a file plug over the null device, so everything played
    lands in a WAV file and no sound card is needed. */
juce::File captureThroughAsoundrc()
{
    const auto capture = home().getChildFile ("captured.wav");
    home().getChildFile (".asoundrc").replaceWithText (
        "pcm.vorn_capture {\n"
        "    type file\n"
        "    slave.pcm \"null\"\n"
        "    file \"" + capture.getFullPathName() + "\"\n"
        "    format \"wav\"\n"
        "}\n"
        "pcm.!default {\n"
        "    type plug\n"
        "    slave { pcm \"vorn_capture\" format S16_LE }\n"
        "}\n");
    return capture;
}

void setInputGain (juce::AudioProcessor& processor, float decibels)
{
    auto* gain = dynamic_cast<quorvane::QuorvaneProcessor&> (processor).apvts.getParameter ("in_gain");
    ASSERT_NE (gain, nullptr);
    gain->setValueNotifyingHost (gain->convertTo0to1 (decibels));
}

struct Capture
{
    int channels = 0;
    double sampleRate = 0;
    juce::AudioBuffer<float> audio;
};

/** Reads the 16-bit WAV the file plug wrote; its data runs to the end of the file, whatever the
    header says about its length. */
Capture readCapture (const juce::File& file)
{
    Capture result;
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data) || data.getSize() < 44)
        return result;

    const auto* bytes = static_cast<const char*> (data.getData());
    size_t offset = 12;
    size_t dataStart = 0;
    while (offset + 8 <= data.getSize())
    {
        const auto id = juce::String (bytes + offset, 4);
        const auto size = (size_t) juce::ByteOrder::littleEndianInt (bytes + offset + 4);
        if (id == "fmt ")
        {
            result.channels = (int) juce::ByteOrder::littleEndianShort (bytes + offset + 10);
            result.sampleRate = (double) juce::ByteOrder::littleEndianInt (bytes + offset + 12);
        }
        if (id == "data")
        {
            dataStart = offset + 8;
            break;
        }
        offset += 8 + size;
    }

    if (dataStart == 0 || result.channels <= 0)
        return result;

    const auto frames = (int) ((data.getSize() - dataStart) / (size_t) (2 * result.channels));
    result.audio.setSize (result.channels, frames);
    for (int n = 0; n < frames; ++n)
        for (int c = 0; c < result.channels; ++c)
        {
            const auto* p = bytes + dataStart + (size_t) (n * result.channels + c) * 2;
            result.audio.setSample (c, n, (float) (juce::int16) juce::ByteOrder::littleEndianShort (p) / 32768.0f);
        }
    return result;
}
} // namespace

// The holder on JUCE's ALSA device with the default PCM captured to a file: what it plays is the
// default loop processed by Vorn, repeating with the loop's length.
TEST (StandaloneAlsa, PlaysTheProcessedLoopThroughTheDefaultDevice)
{
    const auto captureFile = captureThroughAsoundrc();

    // +12 dB into the clippers, restored from the settings before the processor starts playing.
    juce::PropertiesFile settings (home().getChildFile ("Vorn.settings"), {});
    {
        std::unique_ptr<juce::AudioProcessor> configured (createPluginFilter());
        setInputGain (*configured, 12.0f);
        juce::MemoryBlock state;
        configured->getStateInformation (state);
        settings.setValue ("filterState", state.toBase64Encoding());
    }

    auto holder = std::make_unique<StandalonePluginHolder> (&settings, false);
    auto* device = holder->deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr) << "no ALSA device opened";
    EXPECT_EQ (holder->deviceManager.getCurrentAudioDeviceType(), "ALSA");
    ASSERT_TRUE (holder->isLoopReady());

    const auto rate = device->getCurrentSampleRate();
    const auto blockSize = device->getCurrentBufferSizeSamples();
    const auto played = StandalonePluginHolder::makePlayBuffer (holder->getLoopBuffer(), holder->getLoopSampleRate(), rate);
    const auto loopLength = played.getNumSamples();

    // The null device takes samples as fast as they come, silence too until the loop is loaded:
    // wait for three loops after the first sound, at most 30 s.
    const auto firstSound = [] (const Capture& c)
    {
        int first = 0;
        while (first < c.audio.getNumSamples() && c.audio.getSample (0, first) == 0.0f)
            ++first;
        return first;
    };
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    for (auto wantedBytes = (juce::int64) (4 * loopLength * 2 * 2); juce::Time::getMillisecondCounter() < deadline;)
    {
        juce::Thread::sleep (20);
        if (captureFile.getSize() < wantedBytes)
            continue;
        const auto partial = readCapture (captureFile);
        if (firstSound (partial) + 3 * loopLength < partial.audio.getNumSamples())
            break;
        wantedBytes = captureFile.getSize() + 2 * loopLength * 2 * 2;
    }
    holder = nullptr;

    const auto capture = readCapture (captureFile);
    ASSERT_EQ (capture.channels, 2);
    ASSERT_EQ (capture.sampleRate, rate);

    // The same loop processed here, block by block as the device played it.
    std::unique_ptr<juce::AudioProcessor> reference (createPluginFilter());
    {
        juce::MemoryBlock state;
        ASSERT_TRUE (state.fromBase64Encoding (settings.getValue ("filterState")));
        reference->setStateInformation (state.getData(), (int) state.getSize());
    }
    reference->setRateAndBufferSizeDetails (rate, blockSize);
    reference->prepareToPlay (rate, blockSize);
    const auto referenceLength = 2 * loopLength;
    juce::AudioBuffer<float> expected (2, referenceLength);
    juce::MidiBuffer midi;
    for (int start = 0; start < referenceLength; start += blockSize)
    {
        const auto length = juce::jmin (blockSize, referenceLength - start);
        juce::AudioBuffer<float> block (2, length);
        for (int n = 0; n < length; ++n)
            for (int c = 0; c < 2; ++c)
                block.setSample (c, n, played.getSample (0, (start + n) % loopLength));
        reference->processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            expected.copyFrom (c, start, block, c, 0, length);
    }

    // Before the processor plays, the device gets silence; the loop starts at the first sound.
    const auto first = firstSound (capture);
    ASSERT_LT (first + 2 * loopLength, capture.audio.getNumSamples());

    float worst = 0.0f, periodicWorst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < referenceLength; ++k)
        {
            worst = juce::jmax (worst, std::abs (capture.audio.getSample (c, first + k) - expected.getSample (c, k)));
            if (k < loopLength)
                periodicWorst = juce::jmax (periodicWorst, std::abs (capture.audio.getSample (c, first + k)
                                                                     - capture.audio.getSample (c, first + loopLength + k)));
        }

    EXPECT_LT (worst, 3.0f / 32768.0f) << "captured audio is not the processed loop";
    EXPECT_LT (periodicWorst, 3.0f / 32768.0f) << "captured audio does not repeat with the loop";
    EXPECT_GT (capture.audio.getRMSLevel (0, first, loopLength), 0.05f);

    // Processed, not passed through: 12 dB more than the loop, held under full scale.
    EXPECT_GT (capture.audio.getRMSLevel (0, first, loopLength), 1.5f * played.getRMSLevel (0, 0, loopLength));
    EXPECT_LE (capture.audio.getMagnitude (0, first, loopLength), 1.0f);
}
