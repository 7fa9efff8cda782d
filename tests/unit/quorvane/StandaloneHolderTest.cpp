#include <gtest/gtest.h>

#include "quorvane/QuorvaneProcessor.h"
#include "quorvane/standalone/LoopFile.h"
#include "quorvane/standalone/StandaloneContentComponent.h"
#include "quorvane/standalone/StandalonePluginHolder.h"
#include "support/AllocationCounter.h"
#include "support/FakeAudioDevice.h"
#include "support/FilePermissions.h"
#include "support/HostileLoops.h"
#include "support/LogWatch.h"

#include <atomic>
#include <map>
#include <optional>
#include <utility>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vorn_test;
using quorvane::StandalonePluginHolder;
using quorvane::StandalonePlayhead;

namespace
{
constexpr double beatsPerSampleAt44k = 1.0 / (44100.0 / 93 * 60.0);

/** A fresh folder in the test process's own HOME: tests run side by side, and a name picked in
    the shared temporary folder could be picked by another process at the same moment. */
juce::File tempFolder()
{
    auto dir = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("vorn-standalone-tests")
                   .getNonexistentChildFile ("case", "");
    dir.createDirectory();
    return dir;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) buffer.getNumChannels(),
                                                                          32, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
}

/** The largest difference between two buffers' samples, over the frames and channels of the first. */
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int n = 0; n < a.getNumSamples(); ++n)
            largest = juce::jmax (largest, std::abs (a.getSample (c, n) - b.getSample (c, n)));
    return largest;
}

/** What Vorbis at JUCE's lowest quality keeps of a sine, its start included. */
constexpr float vorbisTolerance = 0.05f;

/** A loop whose sample n of channel c is (c + 1) * (n + 1) / 4096: every value tells where it came from. */
juce::AudioBuffer<float> rampLoop (int channels, int length)
{
    juce::AudioBuffer<float> loop (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int n = 0; n < length; ++n)
            loop.setSample (c, n, (float) (c + 1) * (float) (n + 1) / 4096.0f);
    return loop;
}

/** Runs the message loop until the holder has taken the loop file it was reading; false when it
    is still reading after half a minute (a loose hang check). */
bool waitForTheLoopRead (const StandalonePluginHolder& holder)
{
    for (int waited = 0; holder.isReadingLoopFile() && waited < 30000; waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return ! holder.isReadingLoopFile();
}

juce::AudioProcessorParameter& parameter (juce::AudioProcessor& processor, const juce::String& id)
{
    auto* p = dynamic_cast<quorvane::QuorvaneProcessor&> (processor).apvts.getParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return *p;
}

/** The processor's "enable" off: the audio passes untouched, so the output is the loop itself. */
void passThrough (StandalonePluginHolder& holder)
{
    parameter (*holder.processor, "enable").setValueNotifyingHost (0.0f);
}

std::unique_ptr<juce::PropertiesFile> settingsIn (const juce::File& folder)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    return std::make_unique<juce::PropertiesFile> (folder.getChildFile ("Vorn.settings"), options);
}

/** An inner callback that only writes down what it was handed. */
struct RecordingCallback : public juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int numIns, float* const* outs, int numOuts, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        lengths.push_back (numSamples);
        firstOutputs.push_back (numOuts > 0 ? outs[0] : nullptr);
        inputCounts.push_back (numIns);
        outputCounts.push_back (numOuts);
        for (int c = 0; c < numOuts; ++c)
            juce::FloatVectorOperations::fill (outs[c], 0.5f, numSamples);
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    std::vector<int> lengths, inputCounts, outputCounts;
    std::vector<float*> firstOutputs;
};

struct EnforcerFixture
{
    explicit EnforcerFixture (int reportedSize, int outputs = 2)
        : device (outputs, 44100.0, 512)
    {
        juce::BigInteger ins, outs;
        ins.setRange (0, 2, true);
        outs.setRange (0, outputs, true);
        device.open (ins, outs, 44100.0, 512);
        device.reportedBufferSize = reportedSize;
        enforcer.audioDeviceAboutToStart (&device);
    }

    FakeAudioDevice device;
    RecordingCallback inner;
    StandalonePluginHolder::CallbackMaxSizeEnforcer enforcer { inner };
};
} // namespace

//==============================================================================
TEST (StandalonePlayhead, TempoArithmeticIsExact)
{
    StandalonePlayhead playhead;
    EXPECT_EQ (playhead.getSamplesPerBeat(), 28451.612903225807);

    playhead.prepare (44100.0);
    EXPECT_EQ (playhead.getSamplesPerBeat(), 44100.0 / 93 * 60);
    EXPECT_EQ (playhead.getBeatsPerSample(), beatsPerSampleAt44k);

    playhead.advance (512);
    EXPECT_EQ (playhead.getPpqPosition(), 512 * beatsPerSampleAt44k);
    EXPECT_EQ (playhead.getLastPpqPosition(), 0.0);

    playhead.advance (256);
    EXPECT_EQ (playhead.getPpqPosition(), 512 * beatsPerSampleAt44k + 256 * beatsPerSampleAt44k);
    EXPECT_EQ (playhead.getLastPpqPosition(), 512 * beatsPerSampleAt44k);

    // Stopped, the position stays; reset puts both positions at 0; prepare takes a new rate.
    playhead.setPlaying (false);
    const auto held = playhead.getPpqPosition();
    playhead.advance (4096);
    EXPECT_EQ (playhead.getPpqPosition(), held);

    playhead.resetPosition();
    EXPECT_EQ (playhead.getPpqPosition(), 0.0);
    EXPECT_EQ (playhead.getLastPpqPosition(), 0.0);

    playhead.setPlaying (true);
    playhead.prepare (48000.0);
    playhead.advance (48000);
    EXPECT_EQ (playhead.getPpqPosition(), 48000 * (1.0 / (48000.0 / 93 * 60)));
    EXPECT_NEAR (playhead.getPpqPosition(), 93.0 / 60.0, 1e-12);
}

TEST (StandalonePlayhead, PositionHoldsOnlyTheFixedFields)
{
    StandalonePlayhead playhead;
    playhead.prepare (44100.0);
    playhead.advance (1000);
    playhead.advance (1000);

    const auto position = playhead.getPosition();
    ASSERT_TRUE (position.hasValue());
    ASSERT_TRUE (position->getTimeSignature().hasValue());
    EXPECT_EQ (position->getTimeSignature()->numerator, 4);
    EXPECT_EQ (position->getTimeSignature()->denominator, 4);
    EXPECT_EQ (*position->getBpm(), 93.0);
    EXPECT_EQ (*position->getPpqPosition(), playhead.getPpqPosition());
    EXPECT_EQ (*position->getPpqPositionOfLastBarStart(), playhead.getLastPpqPosition());
    EXPECT_EQ (position->getLoopPoints()->ppqStart, 0.0);
    EXPECT_EQ (position->getLoopPoints()->ppqEnd, 0.0);
    EXPECT_TRUE (position->getIsPlaying());
    EXPECT_FALSE (position->getIsRecording());
    EXPECT_FALSE (position->getIsLooping());
    EXPECT_FALSE (position->getTimeInSamples().hasValue());
    EXPECT_FALSE (position->getTimeInSeconds().hasValue());
    EXPECT_FALSE (position->getBarCount().hasValue());
    EXPECT_FALSE (position->getHostTimeNs().hasValue());
}

//==============================================================================
TEST (StandaloneEnforcer, SlicesLongBlocksAtTheReportedSize)
{
    EnforcerFixture f (512);
    juce::AudioBuffer<float> in (2, 1300), out (2, 1300);
    f.enforcer.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2, 1300, {});

    EXPECT_EQ (f.inner.lengths, (std::vector<int> { 512, 512, 276 }));
    EXPECT_EQ (f.inner.firstOutputs, (std::vector<float*> { out.getWritePointer (0), out.getWritePointer (0, 512),
                                                            out.getWritePointer (0, 1024) }));
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < 1300; ++n)
            ASSERT_EQ (out.getSample (c, n), 0.5f);
}

TEST (StandaloneEnforcer, ZeroBufferSizeGivesSilenceAtOnce)
{
    EnforcerFixture f (0);
    juce::AudioBuffer<float> in (2, 700), out (2, 700);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (out.getWritePointer (c), 0.3f, 700);

    f.enforcer.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2, 700, {});

    EXPECT_TRUE (f.inner.lengths.empty());
    EXPECT_EQ (out.getMagnitude (0, 700), 0.0f);
}

TEST (StandaloneEnforcer, ChannelCountsStayWithinWhatTheDeviceReported)
{
    // The device reported two outputs at start but a callback brings four: the inner callback sees
    // two, and the two it cannot reach are silent.
    EnforcerFixture f (256, 2);
    juce::AudioBuffer<float> in (3, 300), out (4, 300);
    for (int c = 0; c < 4; ++c)
        juce::FloatVectorOperations::fill (out.getWritePointer (c), 0.3f, 300);

    f.enforcer.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 3, out.getArrayOfWritePointers(), 4, 300, {});

    EXPECT_EQ (f.inner.outputCounts, (std::vector<int> { 2, 2 }));
    EXPECT_EQ (f.inner.inputCounts, (std::vector<int> { 2, 2 }));
    EXPECT_EQ (out.getMagnitude (0, 0, 300), 0.5f);
    EXPECT_EQ (out.getMagnitude (2, 0, 300), 0.0f);
    EXPECT_EQ (out.getMagnitude (3, 0, 300), 0.0f);

    // Fewer channels than reported: only those are handed on.
    f.inner.outputCounts.clear();
    f.enforcer.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 1, out.getArrayOfWritePointers(), 1, 100, {});
    EXPECT_EQ (f.inner.outputCounts, (std::vector<int> { 1 }));
}

//==============================================================================
class StandaloneHolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = tempFolder();
        settings = settingsIn (folder);
    }

    void TearDown() override
    {
        holder = nullptr;
        settings = nullptr;
        folder.deleteRecursively();
    }

    /** The holder on a fake device; the default loop is loaded as at every start. */
    FakeAudioDevice& start (int outputs = 2, double rate = 44100.0, int bufferSize = 512)
    {
        holder = std::make_unique<StandalonePluginHolder> (settings.get(), false);
        device = openFakeDevice (holder->deviceManager, outputs, rate, bufferSize);
        EXPECT_NE (device, nullptr);
        return *device;
    }

    juce::File writeLoop (const juce::String& name, const juce::AudioBuffer<float>& buffer, double rate = 44100.0)
    {
        auto file = folder.getChildFile (name);
        writeWav (file, buffer, rate);
        return file;
    }

    juce::File folder;
    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<StandalonePluginHolder> holder;
    FakeAudioDevice* device = nullptr;
};

TEST_F (StandaloneHolder, StartsWithTheDefaultLoopAndPlaysItThroughTheProcessor)
{
    auto& fake = start();
    ASSERT_TRUE (StandalonePluginHolder::getDefaultLoopFile().existsAsFile()) << StandalonePluginHolder::getDefaultLoopFile().getFullPathName();
    EXPECT_TRUE (holder->isLoopReady());
    EXPECT_EQ (holder->getLoopBuffer().getNumChannels(), 1);
    EXPECT_EQ (holder->getLoopBuffer().getNumSamples(), 113806); // one bar at 93 BPM, 44.1 kHz
    EXPECT_GT (holder->getLoopBuffer().getMagnitude (0, 0, holder->getLoopBuffer().getNumSamples()), 0.3f);

    fake.process (512, 0.25f);
    EXPECT_GT (fake.output.getMagnitude (0, 0, 512), 0.0f);
    EXPECT_EQ (holder->playhead.getPpqPosition(), 512 * beatsPerSampleAt44k);
}

TEST_F (StandaloneHolder, MonoLoopFeedsEveryOutputAndWrapsWithoutAGap)
{
    auto& fake = start();
    passThrough (*holder);
    const auto loop = rampLoop (1, 300);
    ASSERT_TRUE (holder->loadLoopFile (writeLoop ("mono.wav", loop)));

    fake.process (512);
    for (int n = 0; n < 512; ++n)
    {
        ASSERT_EQ (fake.output.getSample (0, n), loop.getSample (0, n % 300)) << n;
        ASSERT_EQ (fake.output.getSample (1, n), loop.getSample (0, n % 300)) << n;
    }

    fake.process (512);
    EXPECT_EQ (fake.output.getSample (0, 0), loop.getSample (0, 512 % 300));
}

TEST_F (StandaloneHolder, StereoLoopFeedsItsOwnChannelsAndWiderDevicesGetSilenceBeyondThem)
{
    auto& fake = start (4);
    passThrough (*holder);
    const auto loop = rampLoop (2, 1000);
    ASSERT_TRUE (holder->loadLoopFile (writeLoop ("stereo.wav", loop)));

    fake.process (512, 0.7f);
    for (int n = 0; n < 512; ++n)
    {
        ASSERT_EQ (fake.output.getSample (0, n), loop.getSample (0, n));
        ASSERT_EQ (fake.output.getSample (1, n), loop.getSample (1, n));
    }
    EXPECT_EQ (fake.output.getMagnitude (2, 0, 512), 0.0f);
    EXPECT_EQ (fake.output.getMagnitude (3, 0, 512), 0.0f);
}

TEST_F (StandaloneHolder, LongDeviceBlocksArePlayedInSlicesAndMoveThePlayheadByTheirLength)
{
    auto& fake = start();
    passThrough (*holder);
    const auto loop = rampLoop (1, 5000);
    ASSERT_TRUE (holder->loadLoopFile (writeLoop ("ramp.wav", loop)));

    fake.process (1300);
    for (int n = 0; n < 1300; ++n)
        ASSERT_EQ (fake.output.getSample (0, n), loop.getSample (0, n)) << n;

    const auto expected = (512 * beatsPerSampleAt44k + 512 * beatsPerSampleAt44k) + 276 * beatsPerSampleAt44k;
    EXPECT_EQ (holder->playhead.getPpqPosition(), expected);
    EXPECT_EQ (holder->playhead.getLastPpqPosition(), 512 * beatsPerSampleAt44k + 512 * beatsPerSampleAt44k);
}

TEST_F (StandaloneHolder, WithoutAProcessorTheOutputIsSilentAndThePlayheadStays)
{
    auto& fake = start();
    holder->stopPlaying();

    fake.process (512, 0.9f);
    EXPECT_EQ (fake.output.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (holder->playhead.getPpqPosition(), 0.0);

    holder->startPlaying();
    holder->deletePlugin();
    fake.process (512, 0.9f);
    EXPECT_EQ (fake.output.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (holder->processor, nullptr);

    holder->createPlugin();
    holder->startPlaying();
    fake.process (512);
    EXPECT_GT (fake.output.getMagnitude (0, 512), 0.0f);
}

TEST_F (StandaloneHolder, NewLoopsAndDeviceRestartsStartTheLoopAndPlayheadAgain)
{
    auto& fake = start();
    passThrough (*holder);
    const auto loop = rampLoop (1, 3000);
    const auto file = writeLoop ("ramp.wav", loop);
    ASSERT_TRUE (holder->loadLoopFile (file));

    fake.process (512);
    fake.process (512);
    EXPECT_GT (holder->playhead.getPpqPosition(), 0.0);

    ASSERT_TRUE (holder->loadLoopFile (file));
    EXPECT_EQ (holder->playhead.getPpqPosition(), 0.0);
    fake.process (512);
    EXPECT_EQ (fake.output.getSample (0, 0), loop.getSample (0, 0));

    fake.process (512);
    holder->deviceManager.closeAudioDevice();
    holder->deviceManager.restartLastAudioDevice();
    auto* restarted = dynamic_cast<FakeAudioDevice*> (holder->deviceManager.getCurrentAudioDevice());
    ASSERT_NE (restarted, nullptr);
    EXPECT_EQ (holder->playhead.getPpqPosition(), 0.0);
    restarted->process (512);
    EXPECT_EQ (restarted->output.getSample (0, 0), loop.getSample (0, 0));
    EXPECT_EQ (restarted->output.getSample (0, 511), loop.getSample (0, 511));
}

TEST_F (StandaloneHolder, PlayRestartsThePlayheadAndStopHoldsIt)
{
    auto& fake = start();
    fake.process (512);
    fake.process (512);

    holder->stopPlayhead();
    const auto held = holder->playhead.getPpqPosition();
    fake.process (512);
    EXPECT_EQ (holder->playhead.getPpqPosition(), held);
    EXPECT_FALSE (holder->playhead.getPosition()->getIsPlaying());

    holder->restartPlayhead();
    EXPECT_EQ (holder->playhead.getPpqPosition(), 0.0);
    fake.process (512);
    EXPECT_EQ (holder->playhead.getPpqPosition(), 512 * beatsPerSampleAt44k);
}

TEST_F (StandaloneHolder, TheCallbackAllocatesNothing)
{
    auto& fake = start();
    for (int i = 0; i < 8; ++i)
        fake.process (512);

    AllocationCounter::Scope scope;
    for (int i = 0; i < 32; ++i)
        fake.process (512);
    scope.stop();
    EXPECT_EQ (scope.count(), 0u);
}

TEST_F (StandaloneHolder, LoopAtAnotherRateIsConvertedOnceToTheDeviceRate)
{
    auto& fake = start (2, 48000.0, 512);
    passThrough (*holder);

    // 441 Hz at 44.1 kHz: exactly 100 samples a period, 30 periods.
    juce::AudioBuffer<float> loop (1, 3000);
    for (int n = 0; n < 3000; ++n)
        loop.setSample (0, n, 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * (float) n / 100.0f));
    ASSERT_TRUE (holder->loadLoopFile (writeLoop ("sine.wav", loop, 44100.0)));

    const auto converted = StandalonePluginHolder::makePlayBuffer (loop, 44100.0, 48000.0);
    EXPECT_EQ (converted.getNumSamples(), juce::roundToInt (3000.0 * 48000.0 / 44100.0));

    // Played at 48 kHz the tone keeps its pitch: still 441 Hz, so 882 zero crossings a second.
    juce::AudioBuffer<float> played (1, 48000);
    for (int block = 0; block < 48000 / 480; ++block)
    {
        fake.process (480);
        played.copyFrom (0, block * 480, fake.output, 0, 0, 480);
    }
    int crossings = 0;
    for (int n = 1; n < 48000; ++n)
        if ((played.getSample (0, n - 1) < 0.0f) != (played.getSample (0, n) < 0.0f))
            ++crossings;
    EXPECT_NEAR (crossings, 882, 4);

    // The end runs into the start with no seam: no step larger than the sine's own.
    float largestStep = 0.0f;
    for (int n = 1; n < 48000; ++n)
        largestStep = juce::jmax (largestStep, std::abs (played.getSample (0, n) - played.getSample (0, n - 1)));
    EXPECT_LT (largestStep, 0.5f * 2.0f * juce::MathConstants<float>::pi / 100.0f * 44100.0f / 48000.0f * 1.05f);
}

TEST (StandaloneLoop, RatesThatAreNotPositiveLeaveTheLoopUnconverted)
{
    const auto loop = rampLoop (2, 100);
    for (const auto [loopRate, deviceRate] : { std::pair { 0.0, 48000.0 }, std::pair { -1.0, 48000.0 },
                                               std::pair { 44100.0, 0.0 }, std::pair { 44100.0, 44100.0 } })
    {
        const auto result = StandalonePluginHolder::makePlayBuffer (loop, loopRate, deviceRate);
        ASSERT_EQ (result.getNumSamples(), 100) << loopRate << " " << deviceRate;
        EXPECT_EQ (result.getSample (1, 99), loop.getSample (1, 99));
    }
    EXPECT_EQ (StandalonePluginHolder::makePlayBuffer ({}, 44100.0, 48000.0).getNumSamples(), 0);
}

TEST_F (StandaloneHolder, UnusableLoopFilesKeepTheCurrentLoopAndAreLogged)
{
    auto& fake = start();
    passThrough (*holder);
    const auto loop = rampLoop (1, 400);
    ASSERT_TRUE (holder->loadLoopFile (writeLoop ("good.wav", loop)));

    const auto empty = writeLoop ("empty.wav", juce::AudioBuffer<float> (1, 0));
    const auto text = folder.getChildFile ("notes.wav");
    text.replaceWithText ("not audio at all");

    // A valid header for 601 samples at 1 Hz: ten minutes and a second.
    const auto longFile = folder.getChildFile ("long.wav");
    {
        juce::MemoryOutputStream wav;
        const int frames = 601;
        wav.write ("RIFF", 4); wav.writeInt (36 + frames * 2); wav.write ("WAVEfmt ", 8);
        wav.writeInt (16); wav.writeShort (1); wav.writeShort (1); wav.writeInt (1); wav.writeInt (2);
        wav.writeShort (2); wav.writeShort (16); wav.write ("data", 4); wav.writeInt (frames * 2);
        for (int i = 0; i < frames; ++i)
            wav.writeShort ((short) (i * 10));
        longFile.replaceWithData (wav.getData(), wav.getDataSize());
    }

    const auto logFile = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                             .getChildFile ("Quorvane/Vorn/log.log");

    for (const auto& bad : { folder.getChildFile ("missing.wav"), folder, text, empty, longFile })
    {
        EXPECT_FALSE (holder->loadLoopFile (bad)) << bad.getFullPathName();
        EXPECT_TRUE (holder->isLoopReady());
        EXPECT_EQ (holder->getLoopBuffer().getNumSamples(), 400) << bad.getFullPathName();
        EXPECT_TRUE (logFile.loadFileAsString().contains (bad.getFullPathName())) << bad.getFullPathName();
    }

    fake.process (512);
    EXPECT_EQ (fake.output.getSample (0, 10), loop.getSample (0, 10));
}

//==============================================================================
// Each damaged or hostile loop file of the table, chosen while a good loop plays: the holder reads
// it within its bounds (quickly, in little memory, without blocking), takes what it holds or keeps
// the loop it had, and the log names the file and what was wrong with it.
namespace
{
class StandaloneLoopFiles : public StandaloneHolder,
                            public testing::WithParamInterface<int>
{
};
} // namespace

TEST_P (StandaloneLoopFiles, AreReadWithinBoundsOrRefusedWithALogLine)
{
    using namespace vorn_test::hostile_loops;
    const auto& c = cases()[(size_t) GetParam()];

    auto& fake = start();
    passThrough (*holder);
    const auto good = rampLoop (1, 400);
    ASSERT_TRUE (holder->loadLoopFile (writeLoop ("good.wav", good)));

    const auto file = folder.getChildFile (c.fileName);
    // The folder opens again whatever the test does, so that its tear-down can remove it.
    const struct Unlock
    {
        juce::File file;
        ~Unlock() { if (file != juce::File()) vorn_test::hostile_loops::unlockFolderOf (file); }
    } unlock { c.inLockedFolder ? file : juce::File() };
    ASSERT_TRUE (c.make (file)) << file.getFullPathName();
    const LogWatch log;

    bool taken = false;
    {
        std::optional<vorn_test::ScopedFilePermissionChecks> permissionChecks;
        if (c.inLockedFolder)
        {
            permissionChecks.emplace();
            struct stat info {};
            if (::stat (file.getFullPathName().toRawUTF8(), &info) == 0)
                GTEST_SKIP() << "file permissions do not hold here, not even without CAP_DAC_OVERRIDE: the locked folder opens";
        }

        // A reader that blocks on the FIFO is released, and then the test fails.
        const vorn_test::hostile::Watchdog watchdog ({ file }, std::chrono::seconds (10));
        const vorn_test::hostile::ScopedAddressSpaceLimit memoryCap (1ull << 30);
        taken = holder->loadLoopFile (file);
        EXPECT_FALSE (watchdog.fired) << "the read blocked";
    }

    const auto text = log.text();
    const auto& loop = holder->getLoopBuffer();
    EXPECT_TRUE (holder->isLoopReady());

    if (c.outcome == Outcome::refused)
    {
        EXPECT_FALSE (taken);
        EXPECT_TRUE (text.contains ("Refused the loop file " + file.getFullPathName() + ": " + c.logged + "; the current loop goes on")) << text;
        ASSERT_EQ (loop.getNumSamples(), 400);
        fake.process (512);
        EXPECT_EQ (fake.output.getSample (0, 10), good.getSample (0, 10));
        return;
    }

    ASSERT_TRUE (taken) << text;
    EXPECT_EQ (loop.getNumSamples(), c.frames);
    EXPECT_EQ (holder->getLoopSampleRate(), 44100.0);

    if (c.outcome == Outcome::truncated)
        EXPECT_TRUE (text.contains ("The loop file " + file.getFullPathName() + " is cut short: " + c.logged + "; the loop plays those")) << text;
    else
        EXPECT_FALSE (text.contains (file.getFullPathName())) << text;

    // What the file holds is the tone to its last frame: no silent tail.
    const auto tail = juce::jmin (200, loop.getNumSamples());
    for (int channel = 0; channel < loop.getNumChannels(); ++channel)
    {
        EXPECT_GT (loop.getMagnitude (channel, loop.getNumSamples() - tail, tail), 0.3f) << channel;
        EXPECT_NEAR (loop.getSample (channel, 25), 12000.0f / 32768.0f, 1.0e-4f) << channel;
    }
}

INSTANTIATE_TEST_SUITE_P (Table, StandaloneLoopFiles, testing::Range (0, (int) vorn_test::hostile_loops::cases().size()),
                          [] (const auto& info) { return std::string (vorn_test::hostile_loops::cases()[(size_t) info.param].name); });

TEST_F (StandaloneHolder, TheBoundOnSamplesHoldsAtTheDeviceRateToo)
{
    // 2^24 stereo frames at 44.1 kHz are all the samples the bound allows; on a 48 kHz device
    // they would grow beyond it, so the file is refused before anything is allocated.
    start (2, 48000.0, 512);
    const auto file = folder.getChildFile ("full.wav");
    const juce::uint64 frames = 1u << 24;
    ASSERT_TRUE (vorn_test::hostile_loops::writeFile (file, vorn_test::hostile_loops::wavHeader ({ 1, 2, 44100, 8, frames * 2 }), {},
                                                      44 + (juce::int64) frames * 2));
    const LogWatch log;
    EXPECT_FALSE (holder->loadLoopFile (file));
    EXPECT_TRUE (log.text().contains ("Refused the loop file " + file.getFullPathName()
                                      + ": more than 33554432 samples (channels x frames) at 48000 Hz")) << log.text();

    using quorvane::LoopFile;
    EXPECT_TRUE (LoopFile::fitsAtRate (1 << 24, 2, 44100.0, 44100.0));
    EXPECT_TRUE (LoopFile::fitsAtRate (1 << 24, 2, 48000.0, 44100.0));
    EXPECT_FALSE (LoopFile::fitsAtRate (1 << 24, 2, 44100.0, 48000.0));
    EXPECT_FALSE (LoopFile::fitsAtRate ((1 << 24) + 1, 2, 48000.0, 48000.0));
    EXPECT_TRUE (LoopFile::fitsAtRate (1 << 25, 1, 8000.0, 0.0));
    EXPECT_TRUE (LoopFile::fitsAtRate (4800000, 1, 8000.0, 48000.0));
    EXPECT_FALSE (LoopFile::fitsAtRate (4800000, 2, 8000.0, 48000.0));
}

TEST_F (StandaloneHolder, LoopFilesOfEveryFormatAreStillRead)
{
    start();
    juce::AudioBuffer<float> loop (2, 3000);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < 3000; ++n)
            loop.setSample (c, n, (c == 0 ? 0.4f : -0.3f) * std::sin ((float) n / 50.0f));

    // Each format the loop player read before, written by JUCE's own writer.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const struct { const char* name; int bits; } written[] = {
        { "loop.wav", 16 }, { "loop24.wav", 24 }, { "loopfloat.wav", 32 }, { "loop.aiff", 16 }, { "loop.flac", 16 }, { "loop.ogg", 16 }
    };

    for (const auto& w : written)
    {
        const auto file = folder.getChildFile (w.name);
        auto* format = formats.findFormatForFileExtension (file.getFileExtension());
        ASSERT_NE (format, nullptr) << w.name;
        {
            auto stream = std::make_unique<juce::FileOutputStream> (file);
            ASSERT_TRUE (stream->openedOk());
            std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), 48000.0, 2, w.bits, {},
                                                                                      file.hasFileExtension ("ogg") ? 5 : 0));
            ASSERT_NE (writer, nullptr) << w.name;
            stream.release();
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (loop, 0, loop.getNumSamples()));
        }

        ASSERT_TRUE (holder->loadLoopFile (file)) << w.name;
        EXPECT_EQ (holder->getLoopBuffer().getNumChannels(), 2) << w.name;
        EXPECT_EQ (holder->getLoopSampleRate(), 48000.0) << w.name;

        // Every sample as written: within the step of its bits, or what Vorbis keeps of a sine.
        const auto& read = holder->getLoopBuffer();
        ASSERT_EQ (read.getNumSamples(), 3000) << w.name;
        EXPECT_LE (largestDifference (loop, read), file.hasFileExtension ("ogg") ? vorbisTolerance : std::ldexp (1.0f, 1 - w.bits)) << w.name;
    }
}

// An Ogg Vorbis file is read as far as its pages go: its samples are those its pages' granule
// positions count, up to a page that is missing (a gap) or the end of a file cut short before its
// last page, and a file of fewer streams than vorbisfile is kept from is read as any.
TEST (StandaloneLoopFile, OggVorbisFilesAreReadAsFarAsTheirPagesGo)
{
    using namespace vorn_test::hostile_loops;
    using Outcome = quorvane::LoopFile::Result::Outcome;
    const auto folder = tempFolder();
    const int frames = 30 * 44100;   // half a minute of the tone: a dozen pages
    const auto ogg = oggTone (frames);

    // Where each page ends, and the frames decoded once it is.
    struct Page { size_t end; juce::int64 granule; };
    std::vector<Page> pages;
    size_t end = 0;
    forEachOggPage (ogg, [&] (ogg_page& page)
    {
        end += (size_t) (page.header_len + page.body_len);
        pages.push_back ({ end, ogg_page_granulepos (&page) });
    });
    ASSERT_GT (pages.size(), 6u);
    const auto middle = pages.size() / 2;

    auto withoutPage = [&] (size_t index)
    {
        juce::MemoryBlock bytes (ogg);
        static_cast<char*> (bytes.getData())[pages[index - 1].end + 30] ^= 0x5a;   // its checksum no longer holds
        return bytes;
    };

    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        Outcome outcome;
        juce::int64 frames;
        juce::String reason;
    } cases[] = {
        { "whole", ogg, Outcome::read, frames, {} },
        { "stereo", oggTone (frames, 2), Outcome::read, frames, {} },
        { "15 streams besides its own", withStreamsAtTheStart (ogg, 15), Outcome::read, frames, {} },
        { "cut after a page", firstBytes (ogg, pages[middle].end), Outcome::truncated, pages[middle].granule,
          "it holds " + juce::String (pages[middle].granule) + " frames, then the file ends before its last page" },
        { "cut inside a page", firstBytes (ogg, pages[middle].end + 100), Outcome::truncated, pages[middle].granule,
          "it holds " + juce::String (pages[middle].granule) + " frames, then the file ends before its last page" },
        { "a page missing", withoutPage (middle + 1), Outcome::truncated, pages[middle].granule,
          "it holds " + juce::String (pages[middle].granule) + " frames, then a gap in its pages" },
        { "its headers only", firstBytes (ogg, pages[1].end), Outcome::refused, 0, "holds no samples (the file ends before its last page)" },
        { "cut in its first page", firstBytes (ogg, 40), Outcome::refused, 0, "not a readable audio file" },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile ("loop.ogg");
        ASSERT_TRUE (writeFile (file, c.bytes)) << c.what;
        const auto result = quorvane::LoopFile::read (file, 44100.0);

        EXPECT_EQ (result.outcome, c.outcome) << c.what << ": " << result.reason;
        EXPECT_EQ (result.reason, c.reason) << c.what;
        ASSERT_EQ (result.samples.getNumSamples(), c.frames) << c.what;
        if (c.frames == 0)
            continue;

        EXPECT_EQ (result.sampleRate, 44100.0) << c.what;
        EXPECT_LE (largestDifference (toneBuffer ((int) c.frames, result.samples.getNumChannels()), result.samples), vorbisTolerance) << c.what;
    }

    folder.deleteRecursively();
}

// A loop file that shrinks while it is read, as one still being copied into the folder does when
// it is picked, is read as far as it goes and reported as cut short, in every format. The read's
// word with its caller between blocks, the first of which comes once the headers are read, cuts
// the file to half its length.
TEST (StandaloneLoopFile, FilesThatShrinkWhileTheyAreReadAreCutShort)
{
    using namespace vorn_test::hostile_loops;
    using Outcome = quorvane::LoopFile::Result::Outcome;
    const auto folder = tempFolder();
    const int frames = 30 * 44100;
    const auto claimed = "of the " + juce::String (frames) + " frames its header claims";

    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        juce::int64 headerBytes;    // of a WAV or AIFF file, whose frames held are known to the byte
        juce::String reason;        // what its reason holds
    } cases[] = {
        { "loop.wav", [&] { auto b = wavHeader ({ 1, 1, 44100, 16, (juce::uint64) frames * 2 }); b.append (toneFrames (frames, 1).getData(), (size_t) frames * 2); return b; }(),
          44, claimed },
        { "loop.aiff", [&] { auto b = aiffHeader ((juce::uint32) frames); const auto f = bigEndian (toneFrames (frames, 1)); b.append (f.getData(), f.getSize()); return b; }(),
          54, claimed },
        { "loop.flac", flacTone (frames), 0, claimed },
        { "loop.ogg", oggTone (frames), 0, "then the file ends before its last page" },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (writeFile (file, c.bytes)) << c.name;
        const auto half = file.getSize() / 2;
        bool cut = false;
        const auto result = quorvane::LoopFile::read (file, 44100.0, [&]
        {
            if (! std::exchange (cut, true))
                EXPECT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) half), 0);
            return false;
        });

        ASSERT_TRUE (cut) << c.name;
        EXPECT_EQ (result.outcome, Outcome::truncated) << c.name << ": " << result.reason;
        EXPECT_TRUE (result.reason.startsWith ("it holds ") && result.reason.contains (c.reason)) << c.name << ": " << result.reason;
        const auto held = result.samples.getNumSamples();
        EXPECT_GT (held, frames / 4) << c.name;
        EXPECT_LT (held, frames * 3 / 4) << c.name;
        if (c.headerBytes > 0)
        {
            EXPECT_EQ (held, (half - c.headerBytes) / 2) << c.name;
            EXPECT_EQ (result.reason, "it holds " + juce::String (held) + " " + claimed) << c.name;
        }

        // What it holds is the tone, to its last frame: no silence for the part that went.
        EXPECT_LE (largestDifference (toneBuffer (held, 1), result.samples), file.hasFileExtension ("ogg") ? vorbisTolerance : 1.0e-4f) << c.name;
    }

    folder.deleteRecursively();
}

// A read told to stop stops, in every format, and nothing is taken.
TEST (StandaloneLoopFile, AReadToldToStopTakesNothing)
{
    using namespace vorn_test::hostile_loops;
    const auto folder = tempFolder();
    const struct { const char* name; juce::MemoryBlock bytes; } cases[] = {
        { "loop.wav", [] { auto b = wavHeader ({ 1, 1, 44100, 16, 2000 }); b.append (toneFrames (1000, 1).getData(), 2000); return b; }() },
        { "loop.aiff", [] { auto b = aiffHeader (1000); const auto f = bigEndian (toneFrames (1000, 1)); b.append (f.getData(), f.getSize()); return b; }() },
        { "loop.flac", flacTone (8192) },
        { "loop.ogg", oggTone (8192) },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (writeFile (file, c.bytes)) << c.name;
        ASSERT_EQ (quorvane::LoopFile::read (file, 44100.0).outcome, quorvane::LoopFile::Result::Outcome::read) << c.name;

        const auto result = quorvane::LoopFile::read (file, 44100.0, [] { return true; });
        EXPECT_EQ (result.outcome, quorvane::LoopFile::Result::Outcome::refused) << c.name;
        EXPECT_EQ (result.reason, quorvane::LoopFile::stoppedReason()) << c.name;
        EXPECT_EQ (result.samples.getNumSamples(), 0) << c.name;
    }

    folder.deleteRecursively();
}

TEST_F (StandaloneHolder, SettingsKeysAreWrittenAndReadBack)
{
    start();
    parameter (*holder->processor, "in_gain").setValueNotifyingHost (0.75f);
    holder->savePluginState();

    juce::MemoryBlock stored, chunk;
    ASSERT_TRUE (stored.fromBase64Encoding (settings->getValue ("filterState")));
    holder->processor->getStateInformation (chunk);
    EXPECT_EQ (stored, chunk);

    holder = nullptr; // the holder stores the device setup as it goes
    const auto audioSetup = settings->getXmlValue ("audioSetup");
    ASSERT_NE (audioSetup, nullptr);
    EXPECT_EQ (audioSetup->getTagName(), "DEVICESETUP");
    EXPECT_EQ (audioSetup->getStringAttribute ("deviceType"), "Fake");
    EXPECT_TRUE (settings->containsKey ("shouldMuteInput"));
    EXPECT_TRUE (settings->getBoolValue ("shouldMuteInput", false));

    holder = std::make_unique<StandalonePluginHolder> (settings.get(), false);
    EXPECT_FLOAT_EQ (parameter (*holder->processor, "in_gain").getValue(), 0.75f);
    EXPECT_TRUE (holder->isInputMuted());
}

TEST_F (StandaloneHolder, AFilterStateThatIsNotAStateKeepsTheDefault)
{
    const auto defaultGain = [this]
    {
        StandalonePluginHolder fresh (nullptr, false);
        return parameter (*fresh.processor, "in_gain").getValue();
    }();

    for (const auto garbage : { "@@@ not base64 @@@", "", "AAAA", "12.SGVsbG8gd29ybGQ=" })
    {
        settings->setValue ("filterState", garbage);
        holder = std::make_unique<StandalonePluginHolder> (settings.get(), false);
        EXPECT_EQ (parameter (*holder->processor, "in_gain").getValue(), defaultGain) << garbage;
        holder = nullptr;
    }
}

TEST_F (StandaloneHolder, StateFilesRoundTripAndUnreadableOnesChangeNothing)
{
    start();
    const auto stateFile = folder.getChildFile ("state.bin");
    parameter (*holder->processor, "in_gain").setValueNotifyingHost (0.25f);
    ASSERT_TRUE (holder->saveStateToFile (stateFile));

    // Files that are not state files are not read at all: a device, a FIFO (which would block),
    // a file larger than any state chunk.
    const auto zero = folder.getChildFile ("zero.bin"), fifo = folder.getChildFile ("fifo.bin"), huge = folder.getChildFile ("huge.bin");
    ASSERT_EQ (::symlink ("/dev/zero", zero.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (huge.create() && ::truncate (huge.getFullPathName().toRawUTF8(), 36 << 20) == 0);

    parameter (*holder->processor, "in_gain").setValueNotifyingHost (0.9f);
    for (const auto& bad : { folder, folder.getChildFile ("missing.bin"), zero, fifo, huge })
    {
        EXPECT_FALSE (holder->loadStateFromFile (bad));
        EXPECT_FLOAT_EQ (parameter (*holder->processor, "in_gain").getValue(), 0.9f);
    }

    ASSERT_TRUE (holder->loadStateFromFile (stateFile));
    EXPECT_FLOAT_EQ (parameter (*holder->processor, "in_gain").getValue(), 0.25f);
}

TEST_F (StandaloneHolder, LastStateFileAndFilePatterns)
{
    start();
    EXPECT_EQ (holder->getLastFile(), juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    settings->setValue ("lastStateFile", folder.getChildFile ("a.state").getFullPathName());
    EXPECT_EQ (holder->getLastFile(), folder.getChildFile ("a.state"));

    StandalonePluginHolder noSettings (nullptr, false);
    EXPECT_EQ (noSettings.getLastFile(), juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));

    EXPECT_EQ (StandalonePluginHolder::getFilePatterns (""), "");
    EXPECT_EQ (StandalonePluginHolder::getFilePatterns (".vstate"), "*.vstate");
    EXPECT_EQ (StandalonePluginHolder::getFilePatterns ("xml"), "*.xml");
}

TEST (StandaloneLoopMenu, ItemNamesAreFileNamesWithoutTheirExtension)
{
    using quorvane::StandaloneContentComponent;
    const struct { const char* path; const char* name; } cases[] = {
        { "/loops/Drum Loop.wav", "Drum Loop" },
        { "/loops/Readme", "Readme" },
        { "/loops/take.2.aiff", "take.2" },
        { "/loops.d/Readme", "Readme" },          // a dot in a folder name is not an extension
        { "/loops/back\\slash.wav", "back\\slash" } // a backslash is part of a name here
    };
    for (const auto& c : cases)
        EXPECT_EQ (StandaloneContentComponent::getLoopMenuItemName (c.path), juce::String (c.name)) << c.path;
}

// The menu lists loops, not the hidden files a folder gathers (.DS_Store, a file named ".wav"),
// and a loop of the same name as another shows its whole file name, as the other does.
TEST (StandaloneLoopMenu, LeavesOutHiddenFilesAndTellsApartLoopsOfTheSameName)
{
    using quorvane::StandaloneContentComponent;
    const auto folder = tempFolder();
    for (auto name : { ".DS_Store", ".wav", "Drum Loop.wav", "Drum Loop.flac", "Bass.aiff", "Readme", "Readme.txt",
                       "x.wav", "x.flac", "x.wav.aiff" })
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("x")) << name;
    ASSERT_TRUE (folder.getChildFile ("Folder.wav").createDirectory());

    std::map<juce::String, juce::String> texts;
    for (const auto& item : StandaloneContentComponent::getLoopMenuItems (folder))
        texts[item.file.getFileName()] = item.text;

    // "x.wav" shows its whole name because "x.flac" reads as "x" too; "x.wav.aiff" then does,
    // since it would read as "x.wav".
    const std::map<juce::String, juce::String> expected {
        { "Drum Loop.wav", "Drum Loop.wav" }, { "Drum Loop.flac", "Drum Loop.flac" }, { "Bass.aiff", "Bass" },
        { "Readme", "Readme" }, { "Readme.txt", "Readme.txt" },
        { "x.wav", "x.wav" }, { "x.flac", "x.flac" }, { "x.wav.aiff", "x.wav.aiff" } };
    EXPECT_EQ (texts, expected);

    folder.deleteRecursively();
}

//==============================================================================
// A loop picked from the menu is read on a thread of its own: until it is read the current loop
// plays on, then the message thread takes it, or logs why it does not; a later pick, or a load,
// takes the place of a read not yet taken.
TEST_F (StandaloneHolder, APickedLoopIsReadWhileTheCurrentOnePlaysOn)
{
    auto& fake = start();
    passThrough (*holder);
    const auto good = rampLoop (1, 400), picked = rampLoop (2, 3000);
    ASSERT_TRUE (holder->loadLoopFile (writeLoop ("good.wav", good)));
    const auto file = writeLoop ("picked.wav", picked);
    const LogWatch log;

    // However soon the read ends, the message thread takes it only once this test lets it.
    holder->loadLoopFileInBackground (file);
    EXPECT_TRUE (holder->isReadingLoopFile());
    EXPECT_EQ (holder->getLoopBuffer().getNumSamples(), 400);
    fake.process (512);
    EXPECT_EQ (fake.output.getSample (0, 10), good.getSample (0, 10));

    ASSERT_TRUE (waitForTheLoopRead (*holder));
    EXPECT_EQ (holder->getLoopBuffer().getNumChannels(), 2);
    EXPECT_EQ (holder->getLoopBuffer().getNumSamples(), 3000);
    EXPECT_EQ (holder->playhead.getPpqPosition(), 0.0);
    fake.process (512);
    EXPECT_EQ (fake.output.getSample (0, 10), picked.getSample (0, 10));
    EXPECT_EQ (fake.output.getSample (1, 10), picked.getSample (1, 10));
    EXPECT_FALSE (log.text().contains (file.getFullPathName())) << log.text();
}

TEST_F (StandaloneHolder, APickedLoopThatIsRefusedIsLoggedAndTheCurrentOneGoesOn)
{
    auto& fake = start();
    passThrough (*holder);
    const auto good = rampLoop (1, 400);
    ASSERT_TRUE (holder->loadLoopFile (writeLoop ("good.wav", good)));
    const auto text = folder.getChildFile ("notes.wav"), shortened = folder.getChildFile ("short.wav");
    ASSERT_TRUE (text.replaceWithText ("not audio at all"));
    ASSERT_TRUE (vorn_test::hostile_loops::writeFile (shortened, vorn_test::hostile_loops::wavHeader ({ 1, 1, 44100, 16, 2000 }),
                                                      vorn_test::hostile_loops::toneFrames (500, 1)));
    const LogWatch log;

    holder->loadLoopFileInBackground (text);
    ASSERT_TRUE (waitForTheLoopRead (*holder));
    EXPECT_TRUE (log.text().contains ("Refused the loop file " + text.getFullPathName() + ": not a readable audio file; the current loop goes on"))
        << log.text();
    EXPECT_EQ (holder->getLoopBuffer().getNumSamples(), 400);
    fake.process (512);
    EXPECT_EQ (fake.output.getSample (0, 10), good.getSample (0, 10));

    holder->loadLoopFileInBackground (shortened);
    ASSERT_TRUE (waitForTheLoopRead (*holder));
    EXPECT_TRUE (log.text().contains ("The loop file " + shortened.getFullPathName()
                                      + " is cut short: it holds 500 of the 1000 frames its header claims; the loop plays those")) << log.text();
    EXPECT_EQ (holder->getLoopBuffer().getNumSamples(), 500);
}

TEST_F (StandaloneHolder, ALaterPickOrLoadTakesThePlaceOfAReadNotYetTaken)
{
    start();
    const auto text = folder.getChildFile ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("not audio at all"));
    const auto first = writeLoop ("first.wav", rampLoop (1, 700)), second = writeLoop ("second.wav", rampLoop (1, 900)),
               loaded = writeLoop ("loaded.wav", rampLoop (1, 1100));
    const LogWatch log;

    // Of two picks only the later is taken; the earlier, refused or not, is not even logged.
    holder->loadLoopFileInBackground (text);
    holder->loadLoopFileInBackground (second);
    ASSERT_TRUE (waitForTheLoopRead (*holder));
    EXPECT_EQ (holder->getLoopBuffer().getNumSamples(), 900);
    EXPECT_FALSE (log.text().contains (text.getFullPathName())) << log.text();

    // A load after a pick is the loop, and stays it.
    holder->loadLoopFileInBackground (first);
    ASSERT_TRUE (holder->loadLoopFile (loaded));
    EXPECT_FALSE (holder->isReadingLoopFile());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (holder->getLoopBuffer().getNumSamples(), 1100);
}

TEST_F (StandaloneHolder, GoesWhileAPickedLoopIsRead)
{
    start();
    // 2^24 frames of silence: a read that takes a while.
    const auto file = folder.getChildFile ("long.wav");
    const juce::uint64 frames = 1u << 24;
    ASSERT_TRUE (vorn_test::hostile_loops::writeFile (file, vorn_test::hostile_loops::wavHeader ({ 1, 1, 44100, 16, frames * 2 }), {},
                                                      44 + (juce::int64) frames * 2));
    holder->loadLoopFileInBackground (file);
    holder = nullptr;

    // Nothing is left for the message thread of the holder that went.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
}

//==============================================================================
// Loops, processors and play-head restarts replaced from the message thread while another thread
// runs device callbacks the whole time. Run under the sanitizer build to catch races on the play
// buffer and the processor.
TEST_F (StandaloneHolder, ReplacingLoopsAndProcessorsDuringCallbacksIsSafe)
{
    auto& fake = start();
    const juce::File files[] = { writeLoop ("a.wav", rampLoop (1, 700)), writeLoop ("b.wav", rampLoop (2, 5000)),
                                 writeLoop ("c.wav", rampLoop (1, 90), 22050.0), writeLoop ("d.wav", rampLoop (2, 2000), 96000.0) };

    std::atomic<bool> running { true }, finite { true };
    std::atomic<int> callbacks { 0 };
    std::thread audio ([&]
    {
        while (running.load())
        {
            fake.process (512);
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < 512; ++n)
                    if (! std::isfinite (fake.output.getSample (c, n)))
                        finite = false;
            ++callbacks;
        }
    });

    for (int i = 0; i < 120; ++i)
    {
        holder->loadLoopFile (files[i % 4]);
        holder->restartPlayhead();
        if (i % 15 == 7)
        {
            holder->deletePlugin();
            holder->createPlugin();
            holder->startPlaying();
        }
        while (callbacks.load() < i * 2)
            std::this_thread::yield();
    }

    running = false;
    audio.join();
    EXPECT_TRUE (finite.load());
    EXPECT_GT (callbacks.load(), 200);
}
