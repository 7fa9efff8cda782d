// A small seeded fuzz test of the state chunk and the preset file: bounded numbers of mutations of
// a real chunk and a real preset go through the processor's restore, the preset scan and the
// preset load. Whatever they hold, nothing crashes or hangs, the parameters stay finite and in
// range, the state keeps only what the format holds, the chunk written next is one the plug-in
// reads back, and the good presets stay listed and loadable. A failure names the seed and case.
#include <gtest/gtest.h>

#include "support/HostileInputs.h"
#include "support/PresetFixture.h"
#include "support/ProcessorSupport.h"

#include "PluginProcessor.h"
#include "quorvane/StateReader.h"

#include <cmath>

using namespace vorn_test;

namespace
{
constexpr juce::int64 seed = 0x5eed19;
constexpr int numChunkCases = 2000;
constexpr int numPresetCases = 300;

/** Pieces of the format and of known attacks that byte flips alone would rarely make. */
const char* const tokens[] {
    "<g>", "</g>", "<PARAM id=\"threshold_single\" value=\"", "<PARAM id=\"gain_post\" value=\"nan\"/>", "\"/>", "/>", ">", "<",
    "&amp;", "&#x", "&#1114112;", "&who;", "&", ";", "<!DOCTYPE vorn SYSTEM \"/dev/zero\">", "<!DOCTYPE vorn [<!ENTITY a \"b\">]>",
    "<!--", "-->", "<![CDATA[", "]]>", "<?", "?>", "\"", "'", "=", " ", "\r\n", "graph_modes", "PARAM", "vorn", "VORN",
    "id=\"layout\"", "value=\"\"", "value=\"inf\"", "value=\"1e999\"", "value=\"-0\"", "clipper_post=\"1\"", "description=\"",
    "" /* a zero byte */, "\xff", "\xc3", "\xf0\x9f\x98",
};

class Mutator
{
public:
    explicit Mutator (juce::int64 seedValue) : random (seedValue) {}

    /** One to three mutations of the text, each of a bounded size. */
    std::string mutate (std::string text)
    {
        for (int count = 1 + random.nextInt (3); --count >= 0;)
        {
            const auto at = text.empty() ? size_t (0) : (size_t) random.nextInt ((int) text.size());

            switch (random.nextInt (10))
            {
                case 0:  if (! text.empty()) text[at] = (char) (text[at] ^ (1 << random.nextInt (8))); break;
                case 1:  if (! text.empty()) text[at] = (char) random.nextInt (256); break;
                case 2:
                case 3:
                case 4:  text.insert (at, token()); break;
                case 5:  text.erase (at, (size_t) random.nextInt (64)); break;
                case 6:  text.insert ((size_t) random.nextInt ((int) text.size() + 1), text.substr (at, (size_t) random.nextInt (512))); break;
                case 7:
                {
                    // A run of one piece: long runs of escapes, or of unclosed tags.
                    const auto piece = token();
                    std::string run;
                    for (int n = 1 + random.nextInt (40000); --n >= 0;)
                        run += piece;
                    text.insert (at, run);
                    break;
                }
                case 8:
                {
                    // Well-formed nesting of any depth, after some tag.
                    const auto tagEnd = text.find ('>', at);
                    const auto depth = 1 + random.nextInt (random.nextBool() ? 40 : 40000);
                    std::string nested;
                    for (int n = depth; --n >= 0;)
                        nested += "<g>";
                    for (int n = depth; --n >= 0;)
                        nested += "</g>";
                    text.insert (tagEnd == std::string::npos ? at : tagEnd + 1, nested);
                    break;
                }
                default: if (random.nextInt (4) == 0) text.resize (at); break;
            }
        }

        return text;
    }

    /** The chunk of a mutated text; now and then with a stored length that does not fit. */
    juce::MemoryBlock mutateChunk (const std::string& text)
    {
        auto chunk = hostile::chunkOfBytes (mutate (text));
        if (random.nextInt (10) == 0)
        {
            const juce::uint32 lengths[] { 0, 1, 9, (juce::uint32) chunk.getSize() * 2, (juce::uint32) quorvane::StateReader::maxStateBytes + 1,
                                           0x7fffffffu, 0x80000010u, (juce::uint32) random.nextInt() };
            const auto length = lengths[random.nextInt ((int) std::size (lengths))];
            for (int b = 0; b < 4; ++b)
                static_cast<juce::uint8*> (chunk.getData())[4 + b] = (juce::uint8) (length >> (8 * b));
        }
        if (random.nextInt (20) == 0)
            chunk.setSize ((size_t) random.nextInt ((int) chunk.getSize() + 1));
        return chunk;
    }

private:
    std::string token()
    {
        const std::string_view piece = tokens[random.nextInt ((int) std::size (tokens))];
        return piece.empty() ? std::string (1, '\0') : std::string (piece);
    }

    juce::Random random;
};

using processor_test::set;

juce::MemoryBlock stateOf (TamrickAudioProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    return chunk;
}

/** A processor with settings away from the defaults and a "graph_modes" child. */
void configure (TamrickAudioProcessor& processor)
{
    set (processor, "threshold_single", -6.0f);
    set (processor, "layout", 1.0f);
    set (processor, "crossover_low", 300.0f);
    set (processor, "mode_post", 3.0f);
    processor.apvts.state.getOrCreateChildWithName ("graph_modes", nullptr).setProperty ("clipper_post", 1, nullptr);
}

/** The invariants that hold after any input; the message names the case. */
void expectSound (TamrickAudioProcessor& processor, const std::string& what)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto value = parameter->getValue();
        ASSERT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f) << what << ": " << parameter->getName (64);
    }

    static const juce::StringArray rootProperties { "version", "preset_path", "author", "description", "categories" };
    const auto& state = processor.apvts.state;
    for (int i = 0; i < state.getNumProperties(); ++i)
        ASSERT_TRUE (rootProperties.contains (state.getPropertyName (i).toString())) << what << ": " << state.getPropertyName (i).toString();
    for (const auto& child : state)
        ASSERT_TRUE (child.hasType ("PARAM") || child.hasType ("graph_modes")) << what << ": " << child.getType().toString();

    // What the plug-in writes, it reads back.
    const auto next = stateOf (processor);
    ASSERT_LE (next.getSize(), quorvane::StateReader::maxStateBytes) << what;
    ASSERT_EQ (quorvane::StateReader::readChunk (next.getData(), (int) next.getSize(), processor.apvts).outcome,
               quorvane::StateReader::Outcome::read) << what;
}

class StateFuzz : public PresetFolderTest {};
} // namespace

TEST_F (StateFuzz, MutatedChunksRestoreSafely)
{
    TamrickAudioProcessor source;
    configure (source);
    const auto real = stateOf (source);
    const auto realText = std::string (static_cast<const char*> (real.getData()) + 8, real.getSize() - 9);

    TamrickAudioProcessor processor;
    Mutator mutator (seed);
    int taken = 0;

    for (int i = 0; i < numChunkCases; ++i)
    {
        const auto chunk = mutator.mutateChunk (realText);
        const auto before = stateOf (processor);
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());

        const auto what = "seed " + std::to_string (seed) + ", chunk case " + std::to_string (i);
        expectSound (processor, what);
        if (HasFatalFailure())
            return;

        if (stateOf (processor) != before)
            ++taken;

        if (i % 100 == 99)
        {
            processor.setStateInformation (real.getData(), (int) real.getSize());
            ASSERT_EQ (stateOf (processor), real) << what << ": a good chunk after it";
        }
    }

    // The mutations must reach past the header checks for the test to prove anything.
    EXPECT_GT (taken, numChunkCases / 10);
}

TEST_F (StateFuzz, MutatedPresetsScanAndLoadSafely)
{
    {
        TamrickAudioProcessor writer;
        configure (writer);
        for (auto name : { "Alpha", "Beta" })
            writeFile (userPresets().getChildFile (juce::String (name) + ".qpre"),
                       quorvane::PresetManager::presetXmlToText (*writer.presetManager.createPresetXml (name, "Words", "Bass, Lead", "Tests")));
    }

    const auto real = userPresets().getChildFile ("Alpha.qpre").loadFileAsString().toStdString();
    ASSERT_FALSE (real.empty());

    TamrickAudioProcessor processor;
    const auto fuzzFile = userPresets().getChildFile ("Fuzz.qpre");
    Mutator mutator (seed + 1);
    int listed = 0;

    for (int i = 0; i < numPresetCases; ++i)
    {
        const auto what = "seed " + std::to_string (seed + 1) + ", preset case " + std::to_string (i);
        const auto bytes = mutator.mutate (real);
        ASSERT_TRUE (fuzzFile.replaceWithData (bytes.data(), bytes.size())) << what;

        processor.presetManager.rescanPresets();
        const auto names = presetNames (processor.presetManager);
        ASSERT_TRUE (names.contains ("Alpha") && names.contains ("Beta")) << what;

        for (const auto& preset : processor.presetManager.getPresetList())
        {
            if (preset.name == "Fuzz")
            {
                ++listed;
                processor.presetManager.loadPreset (preset.presetIndex);
                expectSound (processor, what);
                if (HasFatalFailure())
                    return;
            }
        }

        if (i % 50 == 49)
        {
            ASSERT_TRUE (processor.presetManager.loadPreset (names.indexOf ("Beta"))) << what;
            ASSERT_FLOAT_EQ (processor.apvts.getRawParameterValue ("threshold_single")->load(), -6.0f) << what;
        }
    }

    EXPECT_GT (listed, numPresetCases / 10);
}
