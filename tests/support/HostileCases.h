#pragma once

// The table of hostile inputs that the processor tests and the hosting tests both go through:
// state chunks, preset folders and presets changed on disk after the scan, each with the outcome
// the plug-in must show, and the good presets and chunk that must still work afterwards.

#include "support/HostileInputs.h"
#include "support/PresetFixture.h"

#include "PluginProcessor.h"
#include "quorvane/StateReader.h"

#include <limits>

namespace vorn_test::hostile
{
inline void setParameter (juce::AudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = dynamic_cast<TamrickAudioProcessor&> (processor).apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}


struct GoodPreset
{
    const char* name;
    float threshold;    // of "threshold_single"
};

inline const std::vector<GoodPreset> goodPresets { { "Alpha", -9.0f }, { "Beta", -3.0f } };

/** The good presets every case starts with, written by the processor itself. */
inline void writeGoodPresets()
{
    TamrickAudioProcessor writer;
    for (const auto& preset : goodPresets)
    {
        setParameter (writer, "threshold_single", preset.threshold);
        writeFile (userPresets().getChildFile (juce::String (preset.name) + ".qpre"),
                   quorvane::PresetManager::presetXmlToText (*writer.presetManager.createPresetXml (preset.name, "", "", "Tests")));
    }
}

/** A good chunk, with these settings away from the defaults. */
inline const std::vector<std::pair<const char*, float>> goodChunkSettings {
    { "threshold_single", -7.5f }, { "layout", 2.0f }, { "oversampling", 1.0f }
};

inline juce::MemoryBlock goodChunk()
{
    TamrickAudioProcessor source;
    for (const auto& [id, value] : goodChunkSettings)
        setParameter (source, id, value);
    juce::MemoryBlock chunk;
    source.getStateInformation (chunk);
    return chunk;
}

//==============================================================================
/** Each case starts from "threshold_single" at -1 dB and "gain_single" at +2 dB. */
constexpr float thresholdBefore = -1.0f, gainBefore = 2.0f;

struct ChunkCase
{
    const char* name;
    std::function<juce::MemoryBlock()> make;
    bool taken;                      // the state follows the chunk, else it is ignored
    float thresholdAfter, gainAfter;
    const char* logged;              // the log line of a refused chunk, or nothing
};

inline const std::vector<ChunkCase>& chunkCases()
{
    static const std::vector<ChunkCase> list {
        { "Nested29000", [] { return chunkOf (nested (29000)); }, false, thresholdBefore, gainBefore, "elements nested deeper than 32 levels" },
        { "Nested10000", [] { return chunkOf (nested (10000)); }, false, thresholdBefore, gainBefore, "elements nested deeper than 32 levels" },
        { "Nested20000", [] { return chunkOf (nested (20000)); }, false, thresholdBefore, gainBefore, "elements nested deeper than 32 levels" },
        { "EscapedDescription1MB", [] { return chunkOf (entityAttribute (1000000)); }, true, -3.0f, 0.0f, nullptr },
        { "EscapedUnknownAttribute1MB", [] { return chunkOf (entityAttribute (1000000, "junk")); }, true, -3.0f, 0.0f, nullptr },
        { "Chunk36MB", [] { return chunkOf (manyParameters (36u << 20)); }, false, thresholdBefore, gainBefore, "larger than 1 MB" },
        // Values that are not numbers leave their parameters where they were.
        { "NonNumericValues", [] { return chunkOf (nonNumericValues()); }, true, thresholdBefore, gainBefore, nullptr },
        { "JunkWithinTheBounds", []
          {
              return chunkOf (rootOpen ("vorn", " junk=\"x\"") + nested (20).fromFirstOccurrenceOf (">", false, false)
                                  .replace ("</vorn>", "<PARAM id=\"threshold_single\" value=\"-3\" x=\"y\"><g/></PARAM>"
                                                       "<PARAM id=\"no_such\" value=\"1\"/><other/></vorn>"));
          }, true, -3.0f, 0.0f, nullptr },
    };
    return list;
}

//==============================================================================
inline juce::File presetFile (const juce::String& relativePath)
{
    return userPresets().getChildFile (relativePath);
}

/** The text of the file a preset's document type points at; no preset may show it. */
inline const juce::String secret ("text of another file");

struct FolderCase
{
    const char* name;
    std::function<void()> prepare;
    juce::StringArray listed;    // besides the good presets
    const char* logged;          // a text of the scan's log line, or nothing
};

inline const std::vector<FolderCase>& folderCases()
{
    static const std::vector<FolderCase> list {
        { "Nested29000", [] { writeFile (presetFile ("Deep.qpre"), nested (29000)); }, {}, "Deep.qpre: elements nested deeper than 32 levels" },
        { "PresetLinkToDevZero", [] { makeLink (presetFile ("Zero.qpre"), "/dev/zero"); }, {}, "Zero.qpre: not a regular file" },
        { "DescriptionLinkToDevZero", []
          {
              writeFile (presetFile ("Sub/Gamma.qpre"), rootOpen() + "</vorn>");
              makeLink (presetFile ("Sub/_description.txt"), "/dev/zero");
          }, { "Gamma" }, "_description.txt: not a regular file" },
        { "DescriptionTooLarge", []
          {
              writeFile (presetFile ("Sub/Gamma.qpre"), rootOpen() + "</vorn>");
              writeFile (presetFile ("Sub/_description.txt"), juce::String::repeatedString ("x", 70000));
          }, { "Gamma" }, "_description.txt: larger than 64 KB" },
        { "DoctypeDevZero", [] { writeFile (presetFile ("Dtd.qpre"), withExternalDoctype ("/dev/zero")); }, {}, "Dtd.qpre: a document type declaration" },
        { "DoctypeSibling", []
          {
              writeFile (presetFile ("sibling.dtd"), siblingDoctype (secret));
              writeFile (presetFile ("Dtd.qpre"), withExternalDoctype ("sibling.dtd"));
          }, {}, "Dtd.qpre: a document type declaration" },
        { "LinkLoop", []
          {
              makeLink (presetFile ("loop"), ".");
              makeLink (presetFile ("Sub/up"), "..");
              writeFile (presetFile ("Sub/Gamma.qpre"), rootOpen() + "</vorn>");
          }, { "Gamma" }, "a link to a folder already scanned" },
        { "Fifo", [] { makeFifo (presetFile ("Pipe.qpre")); }, {}, "Pipe.qpre: not a regular file" },
        { "Socket", []
          {
              const int socket = makeSocket (presetFile ("Socket.qpre"));
              EXPECT_GE (socket, 0);
              ::close (socket);
          }, {}, "Socket.qpre: not a regular file" },
        { "PresetTooLarge", [] { writeFile (presetFile ("Huge.qpre"), manyParameters (quorvane::StateReader::maxStateBytes + 1)); }, {}, "Huge.qpre: larger than 1 MB" },
        { "EscapedDescription1MB", [] { writeFile (presetFile ("Wide.qpre"), entityAttribute (1000000)); }, { "Wide" }, nullptr },
    };
    return list;
}

/** The presets a folder case lists, sorted. */
inline juce::StringArray expectedPresetNames (const FolderCase& c)
{
    auto names = c.listed;
    for (const auto& good : goodPresets)
        names.add (good.name);
    names.sort (false);
    return names;
}

/** The files of one type (S_IFIFO, S_IFSOCK) below a folder, links not followed. */
inline std::vector<juce::File> filesOfType (const juce::File& folder, mode_t type)
{
    std::vector<juce::File> found;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
        if (struct stat info {}; ::lstat (entry.getFile().getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & S_IFMT) == type)
            found.push_back (entry.getFile());
    return found;
}

/** The FIFOs below a folder, for a Watchdog to release. */
inline std::vector<juce::File> fifosIn (const juce::File& folder)
{
    return filesOfType (folder, S_IFIFO);
}

/** Clean folders for each case. JUCE takes a socket for a folder and cannot delete it, so the
    sockets go first. */
class HostileFolderTest : public PresetFolderTest
{
protected:
    void TearDown() override
    {
        for (const auto& socket : filesOfType (userPresets(), S_IFSOCK))
            ::unlink (socket.getFullPathName().toRawUTF8());
        PresetFolderTest::TearDown();
    }
};

//==============================================================================
/** A listed preset, "Gamma", changed on disk after the scan. */
struct SwapCase
{
    const char* name;
    std::function<void (const juce::File&)> replace;
    bool invalid;    // loads as "Invalid preset" (the default state), else as the file says
};

inline const std::vector<SwapCase>& swapCases()
{
    static const std::vector<SwapCase> list {
        { "Nested29000", [] (const juce::File& f) { writeFile (f, nested (29000)); }, true },
        { "PresetTooLarge", [] (const juce::File& f) { writeFile (f, manyParameters (quorvane::StateReader::maxStateBytes + 1)); }, true },
        { "Fifo", [] (const juce::File& f) { makeFifo (f); }, true },
        { "LinkToDevZero", [] (const juce::File& f) { makeLink (f, "/dev/zero"); }, true },
        { "DoctypeDevZero", [] (const juce::File& f) { writeFile (f, withExternalDoctype ("/dev/zero")); }, true },
        { "EscapedDescription1MB", [] (const juce::File& f) { writeFile (f, entityAttribute (1000000)); }, false },
    };
    return list;
}

/** "threshold_single" after loading the swapped preset: the default state's, or the file's. */
inline float thresholdAfterSwap (const SwapCase& c)
{
    return c.invalid ? 0.0f : -3.0f;
}

template <typename Table>
std::string caseName (const Table& table, int index)
{
    return table[(size_t) index].name;
}
} // namespace vorn_test::hostile
