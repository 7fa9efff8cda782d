// Times what the processor does with hostile state chunks and preset folders: each case runs in a
// child process of its own (limited to 60 s and 4 GB of address space), so a case that crashes,
// hangs or eats memory is reported as such and the next one still runs.
// Per case: the outcome, the median and the worst of seven runs in milliseconds (one run when the
// first takes over 200 ms; a loop case runs once) and what the plug-in made of the input.
// Restores: whether the chunk was taken and the size of the chunk written next.
// Scans: the number of presets listed, the bytes read while scanning (from /proc/self/io) and
// the bytes a scan adds to the log.
// Loads: a listed preset replaced by the hostile file after the scan, then loaded.
// Settings: the processor built with a hostile "settings.settings" (its settings read as it is
// built); the scale it took and whether the file was left as it was.
// Loops: a damaged or hostile loop file read as the standalone reads its loop (the time is the
// read's: for a loop picked from the menu, its reading thread's), then the play buffer made for a
// 48 kHz device; what was taken, and the process's resident peak (VmHWM) once both buffers are
// held. Goal: every loop case, read or refused, within 2 s and 600 MB (the largest FLAC and Ogg
// Vorbis loops and files at the file bound among them, and files that are cut while they are
// read); those refused for their headers within 50 ms.
// "bench_hostile_input <case>" runs one case in this process. Goal: every case but the loops
// within 50 ms.

#include "support/FilePermissions.h"
#include "support/HostileInputs.h"
#include "support/HostileLoops.h"
#include "support/HostileSettings.h"

#include "PluginProcessor.h"
#include "quorvane/ProductInfo.h"
#include "quorvane/QuorvaneLogger.h"
#include "quorvane/SettingsFile.h"
#include "quorvane/StateReader.h"
#include "quorvane/standalone/LoopFile.h"
#include "quorvane/standalone/StandalonePluginHolder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace vorn_test::hostile;

namespace
{
/** Median and worst of seven runs; a slow first run is not repeated. */
struct Timing
{
    double median = 0.0, worst = 0.0;
};

Timing timeRuns (const std::function<void()>& work)
{
    std::vector<double> runs { millisecondsOf (work) };
    if (runs.front() <= 200.0)
        for (int i = 1; i < 7; ++i)
            runs.push_back (millisecondsOf (work));

    std::sort (runs.begin(), runs.end());
    return { runs[runs.size() / 2], runs.back() };
}

long long bytesReadSoFar()
{
    const auto io = juce::File ("/proc/self/io").loadFileAsString();
    return io.fromFirstOccurrenceOf ("rchar:", false, false).trim().getLargeIntValue();
}

juce::File userPresets()
{
    return quorvane::AppFolders::userProductFolder().getChildFile ("Presets");
}

void writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text, false, false, nullptr);
}

/** Two presets written by the processor itself, as a user's folder holds them. */
void writeGoodPresets()
{
    TamrickAudioProcessor writer;
    for (auto name : { "Alpha", "Beta" })
        writeText (userPresets().getChildFile (juce::String (name) + ".qpre"),
                   quorvane::PresetManager::presetXmlToText (*writer.presetManager.createPresetXml (name, "", "", "Bench")));
}

void report (const char* name, Timing time, const juce::String& details)
{
    std::printf ("%-44s ok  median %8.2f ms  worst %8.2f ms  %s\n", name, time.median, time.worst, details.toRawUTF8());
    std::fflush (stdout);
}

juce::MemoryBlock stateOf (TamrickAudioProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    return chunk;
}

//==============================================================================
void restoreCase (const char* name, const juce::MemoryBlock& chunk)
{
    TamrickAudioProcessor processor;
    const auto before = stateOf (processor);
    const auto time = timeRuns ([&] { processor.setStateInformation (chunk.getData(), (int) chunk.getSize()); });
    const auto after = stateOf (processor);
    report (name, time, juce::String (after != before ? "state changed" : "state unchanged") + ", chunk " + juce::String ((double) chunk.getSize() / 1024.0, 1)
                          + " KB, next chunk " + juce::String ((double) after.getSize() / 1024.0, 1) + " KB");
}

void scanCase (const char* name, const std::function<void()>& prepareFolder, const juce::String& authorOf = {})
{
    writeGoodPresets();
    prepareFolder();

    juce::String details;
    const auto constructMs = millisecondsOf ([] { TamrickAudioProcessor probe; });
    TamrickAudioProcessor processor;
    long long bytesRead = 0;
    const auto time = timeRuns ([&]
    {
        const auto start = bytesReadSoFar();
        processor.presetManager.rescanPresets();
        bytesRead = bytesReadSoFar() - start;
    });

    const auto logFile = quorvane::QuorvaneLogger::getDefaultLogFile();
    const auto logBefore = logFile.getSize();
    processor.presetManager.rescanPresets();
    const auto logged = logFile.getSize() - logBefore;

    details << processor.getNumPrograms() << " presets listed, " << juce::String ((double) bytesRead / 1024.0, 1)
            << " KB read per scan, " << juce::String ((double) logged / 1024.0, 1) << " KB logged per scan, construction "
            << juce::String (constructMs, 1) << " ms";
    for (const auto& preset : processor.presetManager.getPresetList())
        if (authorOf.isNotEmpty() && preset.name == authorOf)
            details << ", author \"" << preset.author.substring (0, 40) << "\"";
    report (name, time, details);
}

/** A listed preset is replaced by the hostile file (or made by the function) after the scan. */
void loadCase (const char* name, const std::function<void (const juce::File&)> replace)
{
    writeGoodPresets();
    TamrickAudioProcessor processor;
    const auto target = userPresets().getChildFile ("Beta.qpre");
    target.deleteFile();
    replace (target);

    bool loaded = false;
    const auto time = timeRuns ([&] { loaded = processor.presetManager.loadPreset (1); });
    juce::StringArray toasts;
    for (int i = 0; i < processor.toastManager.getNumToasts(); ++i)
        if (! processor.toastManager.getToast (i)->text.contains ("factory"))
            toasts.add (processor.toastManager.getToast (i)->text);
    report (name, time, juce::String (loaded ? "load returned true" : "load returned false") + ", toasts: \""
                          + toasts.joinIntoString ("\", \"") + "\"");
}

/** Only the check and the parse of a file, without what replacing the state costs. */
void readerCase (const char* name, const juce::String& text)
{
    const auto file = userPresets().getChildFile ("Read.qpre");
    writeText (file, text);
    TamrickAudioProcessor processor;
    quorvane::StateReader::Result result;
    const auto time = timeRuns ([&]
    {
        const auto contents = quorvane::StateReader::readFile (file, quorvane::StateReader::maxStateBytes);
        result = quorvane::StateReader::readPreset (contents.bytes, processor.apvts);
    });
    const char* outcomes[] { "read", "malformed", "refused", "foreign" };
    report (name, time, juce::String (outcomes[(int) result.outcome]) + (result.reason.isNotEmpty() ? ": " + result.reason : juce::String()));
}

/** A processor built with the settings file in this shape. */
void settingsCase (const char* name, vorn_test::hostile_settings::Shape shape)
{
    using namespace vorn_test::hostile_settings;
    const auto file = quorvane::SettingsFile::getFile();
    write (file, shape, pluginValues());
    const auto before = fingerprint (file);

    double scale = 0.0;
    const auto time = timeRuns ([&]
    {
        TamrickAudioProcessor processor;
        scale = quorvane::SettingsFile::readScale (processor.getSettings());
    });
    report (name, time, "scale " + juce::String (scale) + (fingerprint (file) == before ? ", file unchanged" : ", file changed"));
}

/** The loop file made by the function, read once (its buffers kept, as the standalone keeps them);
    in a locked folder, read as a user who is held to its permissions; changed by whileRead once
    its headers are read. */
void loopCase (const char* name, const juce::String& fileName, const std::function<bool (const juce::File&)>& make,
               bool inLockedFolder = false, const std::function<void (const juce::File&)>& whileRead = {})
{
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Audio").getChildFile (fileName);
    if (! make (file))
    {
        std::printf ("%-44s FAILED   the file could not be made\n", name);
        return;
    }

    // The peak so far is the making of the file's: the peak reported is the read's and the play
    // buffer's, over what the process holds (Linux resets VmHWM to the resident size on "5").
    if (auto* clearRefs = std::fopen ("/proc/self/clear_refs", "w"))
    {
        std::fputs ("5", clearRefs);
        std::fclose (clearRefs);
    }
    const auto before = vorn_test::hostile_loops::residentPeakKilobytes();
    quorvane::LoopFile::Result loop;
    juce::AudioBuffer<float> played;
    const auto readMs = millisecondsOf ([&]
    {
        std::optional<vorn_test::ScopedFilePermissionChecks> permissionChecks;
        if (inLockedFolder)
            permissionChecks.emplace();
        bool first = true;
        loop = quorvane::LoopFile::read (file, 48000.0, [&]
        {
            if (std::exchange (first, false) && whileRead != nullptr)
                whileRead (file);
            return false;
        });
    });
    if (inLockedFolder)
        vorn_test::hostile_loops::unlockFolderOf (file);
    const auto playMs = millisecondsOf ([&]
    {
        played = quorvane::StandalonePluginHolder::makePlayBuffer (loop.samples, loop.sampleRate, 48000.0);
    });
    const auto after = vorn_test::hostile_loops::residentPeakKilobytes();
    const char* outcomes[] { "read", "truncated", "refused" };
    report (name, { readMs, readMs }, juce::String (outcomes[(int) loop.outcome]) + ", " + juce::String (loop.samples.getNumChannels()) + " x "
                                + juce::String (loop.samples.getNumSamples()) + " samples, play buffer " + juce::String (played.getNumSamples())
                                + " made in " + juce::String (playMs, 1) + " ms, resident peak " + juce::String (after / 1024) + " MB ("
                                + juce::String (before / 1024) + " MB before)" + (loop.reason.isNotEmpty() ? ": " + loop.reason : juce::String()));
}

/** A 16-bit file of silence, sparse, of these frames. */
bool writeSilence (const juce::File& file, juce::uint32 channels, juce::uint32 rate, juce::uint64 frames)
{
    using namespace vorn_test::hostile_loops;
    return writeFile (file, wavHeader ({ 1, channels, rate, 16, frames * channels * 2 }), {}, 44 + (juce::int64) (frames * channels * 2));
}

/** A file written by JUCE's writer for the format, block by block: noise at half scale (as
    costly to decode as music), or silence. */
bool writeEncoded (const juce::File& file, juce::AudioFormat&& format, int channels, double rate, int bits, juce::int64 frames,
                   bool noise = true)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned int) channels,
                                                                             bits, {}, 0));
    if (writer == nullptr)
        return false;

    juce::Random random (1);
    juce::AudioBuffer<float> block (channels, 65536);
    block.clear();
    for (juce::int64 done = 0; done < frames; done += block.getNumSamples())
    {
        const auto count = (int) juce::jmin ((juce::int64) block.getNumSamples(), frames - done);
        for (int c = 0; c < channels && noise; ++c)
            for (int n = 0; n < count; ++n)
                block.setSample (c, n, random.nextFloat() - 0.5f);
        if (! writer->writeFromAudioSampleBuffer (block, 0, count))
            return false;
    }
    return true;
}

/** The file's bytes changed by the function. */
bool rewrite (const juce::File& file, const std::function<juce::MemoryBlock (juce::MemoryBlock)>& change)
{
    juce::MemoryBlock bytes;
    return file.loadFileAsData (bytes) && vorn_test::hostile_loops::writeFile (file, change (std::move (bytes)));
}

/** Links of an Ogg file of a few frames, chained up to the file bound. */
bool writeChainAtTheBound (const juce::File& file)
{
    using namespace vorn_test::hostile_loops;
    const auto link = oggTone (64);
    const auto links = (size_t) (quorvane::LoopFile::maximumFileBytes / link.getSize());
    return writeFile (file, chainedOgg (std::vector<juce::MemoryBlock> (links, link)));
}

struct Case
{
    const char* name;
    std::function<void (const char*)> run;
};

const std::vector<Case>& cases()
{
    static const std::vector<Case> list {
        { "restore: good chunk", [] (const char* n)
          {
              TamrickAudioProcessor source;
              auto* threshold = source.apvts.getParameter ("threshold_single");
              threshold->setValueNotifyingHost (threshold->convertTo0to1 (-5.0f));
              restoreCase (n, stateOf (source));
          } },
        { "restore: nested 10000", [] (const char* n) { restoreCase (n, chunkOf (nested (10000))); } },
        { "restore: nested 20000", [] (const char* n) { restoreCase (n, chunkOf (nested (20000))); } },
        { "restore: nested 29000", [] (const char* n) { restoreCase (n, chunkOf (nested (29000))); } },
        { "restore: 1 MB attribute of escapes", [] (const char* n) { restoreCase (n, chunkOf (entityAttribute (1000000))); } },
        { "restore: 1 MB unknown attribute of escapes", [] (const char* n) { restoreCase (n, chunkOf (entityAttribute (1000000, "junk"))); } },
        { "restore: 1 MB of parameters", [] (const char* n) { restoreCase (n, chunkOf (manyParameters (1000000))); } },
        { "restore: 36 MB chunk", [] (const char* n) { restoreCase (n, chunkOf (manyParameters (36u << 20))); } },
        { "restore: non-numeric values", [] (const char* n) { restoreCase (n, chunkOf (nonNumericValues())); } },

        { "scan: good presets only", [] (const char* n) { scanCase (n, [] {}); } },
        { "scan: preset nested 29000", [] (const char* n) { scanCase (n, [] { writeText (userPresets().getChildFile ("Deep.qpre"), nested (29000)); }); } },
        { "scan: preset nested 10000", [] (const char* n) { scanCase (n, [] { writeText (userPresets().getChildFile ("Deep.qpre"), nested (10000)); }); } },
        { "scan: .qpre link to /dev/zero", [] (const char* n) { scanCase (n, [] { makeLink (userPresets().getChildFile ("Zero.qpre"), "/dev/zero"); }); } },
        { "scan: _description.txt link to /dev/zero", [] (const char* n) { scanCase (n, [] {
              writeText (userPresets().getChildFile ("Sub").getChildFile ("Gamma.qpre"), rootOpen() + "</vorn>");
              makeLink (userPresets().getChildFile ("Sub").getChildFile ("_description.txt"), "/dev/zero"); }); } },
        { "scan: DOCTYPE SYSTEM /dev/zero", [] (const char* n) { scanCase (n, [] { writeText (userPresets().getChildFile ("Dtd.qpre"), withExternalDoctype ("/dev/zero")); }); } },
        { "scan: DOCTYPE SYSTEM sibling.dtd", [] (const char* n) { scanCase (n, [] {
              writeText (userPresets().getChildFile ("sibling.dtd"), siblingDoctype ("text of another file"));
              writeText (userPresets().getChildFile ("Dtd.qpre"), withExternalDoctype ("sibling.dtd")); }, "Dtd"); } },
        { "scan: link loop (loop -> .)", [] (const char* n) { scanCase (n, [] { makeLink (userPresets().getChildFile ("loop"), "."); }); } },
        { "scan: link to /", [] (const char* n) { scanCase (n, [] { makeLink (userPresets().getChildFile ("Everything"), "/"); }); } },
        { "scan: 40 folders deep, a preset in each", [] (const char* n) { scanCase (n, []
          {
              auto folder = userPresets();
              for (int level = 1; level <= 40; ++level)
              {
                  folder = folder.getChildFile ("D" + juce::String (level));
                  writeText (folder.getChildFile ("Level" + juce::String (level) + ".qpre"), rootOpen() + "</vorn>");
              }
          }); } },
        { "scan: 20000 files in one folder", [] (const char* n) { scanCase (n, []
          {
              const auto many = userPresets().getChildFile ("Many");
              many.createDirectory();
              for (int i = 0; i < 20000; ++i)
                  many.getChildFile ("file" + juce::String (i) + ".txt").create();
          }); } },
        { "scan: FIFO named .qpre", [] (const char* n) { scanCase (n, [] { makeFifo (userPresets().getChildFile ("Pipe.qpre")); }); } },
        { "scan: socket named .qpre", [] (const char* n) { scanCase (n, [] { makeSocket (userPresets().getChildFile ("Socket.qpre")); }); } },
        { "scan: 1 MB attribute of escapes", [] (const char* n) { scanCase (n, [] { writeText (userPresets().getChildFile ("Wide.qpre"), entityAttribute (1000000)); }); } },

        { "load: good preset", [] (const char* n) { loadCase (n, [] (const juce::File& f) { TamrickAudioProcessor w; writeText (f, quorvane::PresetManager::presetXmlToText (*w.presetManager.createPresetXml ("Beta", "", "", "Bench"))); }); } },
        { "load: nested 29000 after the scan", [] (const char* n) { loadCase (n, [] (const juce::File& f) { writeText (f, nested (29000)); }); } },
        { "load: 1 MB attribute of escapes", [] (const char* n) { loadCase (n, [] (const juce::File& f) { writeText (f, entityAttribute (1000000)); }); } },
        { "load: 36 MB preset", [] (const char* n) { loadCase (n, [] (const juce::File& f) { writeText (f, manyParameters (36u << 20)); }); } },
        { "load: FIFO after the scan", [] (const char* n) { loadCase (n, [] (const juce::File& f) { makeFifo (f); }); } },

        { "reader: good preset", [] (const char* n) { TamrickAudioProcessor w; readerCase (n, quorvane::PresetManager::presetXmlToText (*w.presetManager.createPresetXml ("Good", "", "", "Bench"))); } },
        { "reader: 1 MB attribute of escapes", [] (const char* n) { readerCase (n, entityAttribute (1000000)); } },
        { "reader: 1 MB of parameters", [] (const char* n) { readerCase (n, manyParameters (1000000)); } },
        { "reader: nested 29000", [] (const char* n) { readerCase (n, nested (29000)); } },

        { "settings: valid file", [] (const char* n) { settingsCase (n, vorn_test::hostile_settings::Shape::valid); } },
        { "settings: nested 30000", [] (const char* n) { settingsCase (n, vorn_test::hostile_settings::Shape::deepNesting); } },
        { "settings: FIFO", [] (const char* n) { settingsCase (n, vorn_test::hostile_settings::Shape::fifo); } },
        { "settings: 50 MB", [] (const char* n) { settingsCase (n, vorn_test::hostile_settings::Shape::huge); } },
        { "settings: DOCTYPE", [] (const char* n) { settingsCase (n, vorn_test::hostile_settings::Shape::documentType); } },
        { "settings: value of XML nested 30000", [] (const char* n) { settingsCase (n, vorn_test::hostile_settings::Shape::deepXmlValue); } },

        // The largest loop taken, all the samples the bound allows at the device's rate; the same
        // frames at 44.1 kHz, which would grow beyond the bound at 48 kHz; ten minutes at 8 kHz.
        { "loop: 2^24 stereo frames at 48 kHz", [] (const char* n)
          { loopCase (n, "Largest.wav", [] (const juce::File& f) { return writeSilence (f, 2, 48000, 1u << 24); }); } },
        { "loop: 2^24 stereo frames at 44.1 kHz", [] (const char* n)
          { loopCase (n, "Full.wav", [] (const juce::File& f) { return writeSilence (f, 2, 44100, 1u << 24); }); } },
        { "loop: 600 s of stereo at 8 kHz", [] (const char* n)
          { loopCase (n, "Slow.wav", [] (const juce::File& f) { return writeSilence (f, 2, 8000, 600 * 8000); }); } },

        // The largest FLAC and Ogg Vorbis loops taken, of noise; FLAC files at the file bound that
        // state no total, and hold more than the bound allows (of noise, or hours of silence);
        // totals that JUCE's reader cut to 32 bits; a total far beyond what the file holds; a file
        // cut in half.
        { "loop: FLAC, 2^24 stereo frames at 48 kHz", [] (const char* n)
          { loopCase (n, "Largest.flac", [] (const juce::File& f) { return writeEncoded (f, juce::FlacAudioFormat(), 2, 48000.0, 16, 1 << 24); }); } },
        { "loop: FLAC without a total, 2^24 stereo frames", [] (const char* n)
          { loopCase (n, "NoTotal.flac", [] (const juce::File& f)
            {
                return writeEncoded (f, juce::FlacAudioFormat(), 2, 48000.0, 16, 1 << 24)
                       && rewrite (f, [] (auto bytes) { return vorn_test::hostile_loops::withFlacTotal (bytes, 0); });
            }); } },
        { "loop: FLAC without a total at the file bound", [] (const char* n)
          { loopCase (n, "Endless.flac", [] (const juce::File& f)
            {
                // 24-bit noise: about three bytes a sample.
                const auto frames = (juce::int64) (quorvane::LoopFile::maximumFileBytes / 6 * 98 / 100);
                return writeEncoded (f, juce::FlacAudioFormat(), 2, 48000.0, 24, frames)
                       && rewrite (f, [] (auto bytes) { return vorn_test::hostile_loops::withFlacTotal (bytes, 0); });
            }); } },
        { "loop: FLAC of silence stating no total at the file bound", [] (const char* n)
          { loopCase (n, "Silence.flac", [] (const juce::File& f)
            {
                using namespace vorn_test::hostile_loops;
                return writeFile (f, silentFlac ((int) (quorvane::LoopFile::maximumFileBytes / 18)));
            }); } },
        { "loop: FLAC stating 2^32 + 48000 frames", [] (const char* n)
          { loopCase (n, "Wrapped.flac", [] (const juce::File& f)
            {
                return writeEncoded (f, juce::FlacAudioFormat(), 1, 48000.0, 16, 491520)
                       && rewrite (f, [] (auto bytes) { return vorn_test::hostile_loops::withFlacTotal (bytes, (1ull << 32) + 48000); });
            }); } },
        { "loop: FLAC stating 2^32 frames", [] (const char* n)
          { loopCase (n, "Wrapped.flac", [] (const juce::File& f)
            {
                return writeEncoded (f, juce::FlacAudioFormat(), 1, 48000.0, 16, 491520)
                       && rewrite (f, [] (auto bytes) { return vorn_test::hostile_loops::withFlacTotal (bytes, 1ull << 32); });
            }); } },
        { "loop: FLAC of 49152 frames stating 33554431", [] (const char* n)
          { loopCase (n, "Claims.flac", [] (const juce::File& f)
            {
                return writeEncoded (f, juce::FlacAudioFormat(), 1, 96000.0, 16, 49152)
                       && rewrite (f, [] (auto bytes) { return vorn_test::hostile_loops::withFlacTotal (bytes, 33554431); });
            }); } },
        { "loop: FLAC of 2^24 stereo frames cut in half", [] (const char* n)
          { loopCase (n, "Half.flac", [] (const juce::File& f)
            {
                return writeEncoded (f, juce::FlacAudioFormat(), 2, 48000.0, 16, 1 << 24)
                       && rewrite (f, [] (auto bytes) { return vorn_test::hostile_loops::firstBytes (bytes, bytes.getSize() / 2); });
            }); } },
        { "loop: Ogg Vorbis, 2^24 stereo frames at 48 kHz", [] (const char* n)
          { loopCase (n, "Largest.ogg", [] (const juce::File& f) { return writeEncoded (f, juce::OggVorbisAudioFormat(), 2, 48000.0, 16, 1 << 24); }); } },
        { "loop: Ogg Vorbis, 2^24 + 48000 stereo frames", [] (const char* n)
          { loopCase (n, "Beyond.ogg", [] (const juce::File& f)
            { return writeEncoded (f, juce::OggVorbisAudioFormat(), 2, 48000.0, 16, (1 << 24) + 48000); }); } },
        { "loop: chained Ogg of tiny links at the file bound", [] (const char* n) { loopCase (n, "Chain.ogg", writeChainAtTheBound); } },
        // Files at the file bound of FLAC frames of one sample, and of Ogg packets that are not
        // audio; noise of random Vorbis packets; the largest float file, a NaN at its end; the
        // largest WAV file, cut to half its length once its header is read.
        { "loop: FLAC of one-sample frames at the file bound", [] (const char* n)
          { loopCase (n, "Ones.flac", [] (const juce::File& f)
            {
                using namespace vorn_test::hostile_loops;
                return writeFile (f, oneSampleFrameFlac ((juce::int64) quorvane::LoopFile::maximumFileBytes));
            }); } },
        { "loop: Ogg of packets that are not audio at the file bound", [] (const char* n)
          { loopCase (n, "NotAudio.ogg", [] (const juce::File& f)
            {
                using namespace vorn_test::hostile_loops;
                return writeFile (f, oggOfPacketsThatAreNotAudio ((juce::int64) quorvane::LoopFile::maximumFileBytes));
            }); } },
        { "loop: Ogg Vorbis of random audio packets, 30 s", [] (const char* n)
          { loopCase (n, "Random.ogg", [] (const juce::File& f)
            {
                using namespace vorn_test::hostile_loops;
                return writeFile (f, withRandomAudioPackets (oggTone (30 * 44100)));
            }); } },
        { "loop: float WAV of 2^24 stereo frames ending in a NaN", [] (const char* n)
          { loopCase (n, "NaN.wav", [] (const juce::File& f)
            {
                using namespace vorn_test::hostile_loops;
                const juce::uint64 frames = 1u << 24;
                const auto nan = std::numeric_limits<float>::quiet_NaN();
                juce::MemoryBlock last;
                last.append (&nan, 4);
                last.append (&nan, 4);
                return writeFile (f, wavHeader ({ 3, 2, 48000, 32, frames * 8 }), {}, 44 + (juce::int64) (frames - 1) * 8)
                       && f.appendData (last.getData(), last.getSize());
            }); } },
        { "loop: 2^24 stereo frames cut in half while read", [] (const char* n)
          {
              loopCase (n, "Shrinks.wav", [] (const juce::File& f) { return writeSilence (f, 2, 48000, 1u << 24); }, false,
                        [] (const juce::File& f) { ::truncate (f.getFullPathName().toRawUTF8(), (off_t) (f.getSize() / 2)); });
          } },
        { "loop: Ogg of 2^20 streams at its start", [] (const char* n)
          { loopCase (n, "Streams.ogg", [] (const juce::File& f)
            {
                using namespace vorn_test::hostile_loops;
                return writeFile (f, withStreamsAtTheStart (oggTone (44100), 1 << 20));
            }); } },
    };

    // Each loop file of the tests' table.
    static const auto withLoops = []
    {
        auto all = list;
        static std::vector<std::string> names;
        names.reserve (vorn_test::hostile_loops::cases().size());
        for (const auto& c : vorn_test::hostile_loops::cases())
        {
            names.push_back (std::string ("loop: ") + c.name);
            all.push_back ({ names.back().c_str(), [&c] (const char* n) { loopCase (n, c.fileName, c.make, c.inLockedFolder); } });
        }
        return all;
    }();
    return withLoops;
}

int runOne (const char* name)
{
    char home[] = "/tmp/vorn-bench-home-XXXXXX";
    if (mkdtemp (home) == nullptr)
        return 1;
    setenv ("HOME", home, 1);

    int result = 1;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        for (const auto& c : cases())
        {
            if (std::strcmp (c.name, name) == 0)
            {
                c.run (c.name);
                result = 0;
            }
        }
    }

    juce::File (home).deleteRecursively();
    return result;
}

/** Runs one case in a child process and reports how the child ended when it did not end well. */
void runInChild (const char* self, const char* name)
{
    constexpr int timeLimitSeconds = 60;
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();

    if (child == 0)
    {
        rlimit memory { 4ull << 30, 4ull << 30 };
        setrlimit (RLIMIT_AS, &memory);
        execl (self, self, name, (char*) nullptr);
        _exit (127);
    }

    int status = 0;
    bool timedOut = false;
    while (waitpid (child, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() - started > std::chrono::seconds (timeLimitSeconds))
        {
            kill (child, SIGKILL);
            waitpid (child, &status, 0);
            timedOut = true;
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    if (timedOut)
        std::printf ("%-44s HUNG     killed after %d s\n", name, timeLimitSeconds);
    else if (WIFSIGNALED (status))
        std::printf ("%-44s CRASHED  signal %d (%s) after %.1f s\n", name, WTERMSIG (status), strsignal (WTERMSIG (status)), seconds);
    else if (WEXITSTATUS (status) != 0)
        std::printf ("%-44s FAILED   exit status %d after %.1f s\n", name, WEXITSTATUS (status), seconds);
    std::fflush (stdout);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc >= 2)
        return runOne (argv[1]);

    for (const auto& c : cases())
        runInChild ("/proc/self/exe", c.name);
    return 0;
}
