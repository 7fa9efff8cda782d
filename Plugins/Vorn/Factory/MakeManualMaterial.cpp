// Renders the manual's pictures from the real editor and measures the figures the manual quotes.
//
//   vorn_manual_material PRESETS_FOLDER OUTPUT_FOLDER
//
// The editor runs on a real processor with presets from the freshly built factory folder, plays
// a groove through it, and is drawn into images: the whole editor in each of the four layouts,
// close-ups of its parts, the preset browser and the two dialogs. Each picture is written as PNG
// (to look at) and as a one-page PDF (for the typesetter). The oversampling latencies, and the
// sample and true peaks of a ceiling, are measured through the processor and written as tables
// for the manual. Run with HOME at a folder of its own, so the builder's settings (theme, scale)
// do not colour the pictures.
#include "CeilingPeaks.h"
#include "DemoSignals.h"
#include "PdfImageWriter.h"

#include "editor/PluginEditor.h"
#include "PluginProcessor.h"

#include <iostream>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr float pictureScale = 2.0f;

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

class Session
{
public:
    Session (const juce::File& presetsFolder, const juce::File& outputFolder)
        : output (outputFolder)
    {
        // The pictures show the bank being built, not whatever this machine has installed.
        processor.presetManager.factoryPresetFolder = presetsFolder;
        processor.presetManager.rescanPresets();
        while (processor.toastManager.getNumToasts() > 0)
            processor.toastManager.removeToast (0);

        processor.prepareToPlay (sampleRate, blockSize);
        editor.reset (dynamic_cast<TamrickAudioProcessorEditor*> (processor.createEditor()));
        pump (100);
    }

    ~Session()
    {
        editor.reset();
        processor.releaseResources();
    }

    bool loadPreset (const juce::String& relativePath)
    {
        const auto path = processor.presetManager.factoryPresetFolder.getChildFile (relativePath).getFullPathName();
        for (const auto& preset : processor.presetManager.getPresetList())
        {
            if (preset.path == path)
            {
                const bool loaded = processor.presetManager.loadPreset (preset.presetIndex);
                // The layout and the graph views follow a loaded preset through posted messages.
                pump (200);
                return loaded;
            }
        }

        std::cerr << "vorn_manual_material: no preset " << relativePath << "\n";
        return false;
    }

    /** Plays the groove for a few seconds, with the message loop running in between as a host's
        would, so the displays, meters and readouts have something to show. */
    void play (double seconds)
    {
        const auto groove = DemoSignals::makeGroove (sampleRate, seconds, 0.95f);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block (2, blockSize);

        for (int start = 0; start + blockSize <= groove.getNumSamples(); start += blockSize)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, groove, ch, start, blockSize);
            processor.processBlock (block, midi);

            if ((start / blockSize) % 8 == 0)
                pump (1);
        }

        pump (150);
    }

    juce::Image snapshot()
    {
        return editor->createComponentSnapshot (editor->getLocalBounds(), true, pictureScale);
    }

    /** The part of a snapshot that a component of the editor covers. */
    juce::Image partOf (const juce::Image& whole, juce::Component& part) const
    {
        const auto area = editor->getLocalArea (part.getParentComponent(), part.getBoundsInParent());
        return whole.getClippedImage ((area.toFloat() * pictureScale).toNearestInt());
    }

    /** Parts of a snapshot next to each other on the editor's background, as one picture. */
    juce::Image sideBySide (const juce::Image& whole, std::initializer_list<juce::Component*> parts) const
    {
        const auto gap = juce::roundToInt (20 * pictureScale);
        int width = -gap, height = 0;
        for (auto* part : parts)
        {
            const auto image = partOf (whole, *part);
            width += image.getWidth() + gap;
            height = juce::jmax (height, image.getHeight());
        }

        juce::Image combined (juce::Image::RGB, juce::jmax (1, width), juce::jmax (1, height), true);
        juce::Graphics g (combined);
        g.fillAll (editor->findColour (0x5000008));
        int x = 0;
        for (auto* part : parts)
        {
            const auto image = partOf (whole, *part);
            g.drawImageAt (image, x, 0);
            x += image.getWidth() + gap;
        }
        return combined;
    }

    /** Writes the picture as PNG and as PDF. */
    bool save (const juce::Image& image, const juce::String& name)
    {
        const auto png = output.getChildFile (name + ".png");
        png.deleteFile();
        juce::FileOutputStream stream (png);
        juce::PNGImageFormat format;
        const bool ok = stream.openedOk() && format.writeImageToStream (image, stream)
                        && PdfImageWriter::write (image, output.getChildFile (name + ".pdf"), 72.0 * pictureScale);
        if (! ok)
            std::cerr << "vorn_manual_material: cannot write " << name << "\n";
        return ok;
    }

    TamrickAudioProcessor processor;
    std::unique_ptr<TamrickAudioProcessorEditor> editor;

private:
    juce::File output;
};

bool renderPictures (const juce::File& presetsFolder, const juce::File& output)
{
    Session session (presetsFolder, output);
    auto& editor = *session.editor;
    bool ok = true;

    struct LayoutPicture { const char* name; const char* preset; };
    const LayoutPicture layouts[] = {
        { "editor-single-band", "Mastering/Clip and Inflate.qpre" },
        { "editor-multi-band", "Drums/Drum Bus Glue.qpre" },
        { "editor-mid-side", "Mastering/Mid Side Master.qpre" },
        { "editor-left-right", "Drums/Overhead Pair.qpre" },
    };

    for (const auto& layout : layouts)
    {
        ok = session.loadPreset (layout.preset) && ok;
        session.play (6.0);
        const auto image = session.snapshot();
        ok = session.save (image, layout.name) && ok;

        if (juce::String (layout.name) == "editor-single-band")
        {
            ok = session.save (session.partOf (image, editor.getTopBar()), "top-bar") && ok;
            ok = session.save (session.sideBySide (image, { &editor.inputPanel, &editor.outputPanel }), "panels") && ok;
            ok = session.save (session.partOf (image, editor.singleEditor), "section") && ok;
        }
        else if (juce::String (layout.name) == "editor-multi-band")
        {
            ok = session.save (session.partOf (image, editor.splitterEditor), "band-splitter") && ok;
        }
    }

    // The preset browser over the editor, showing the factory folders with the current preset.
    editor.togglePresetBrowser();
    pump (200);
    ok = session.save (session.snapshot(), "preset-browser") && ok;
    editor.togglePresetBrowser();
    pump (50);

    // A dialog with a margin of the dimmed editor around its box.
    auto showDialog = [&] (quorvane::ModalWindow& dialog, const juce::String& name)
    {
        dialog.setVisible (true);
        dialog.toFront (false);
        pump (100);
        const auto box = editor.getLocalArea (&dialog, dialog.getContentBounds()).expanded (30)
                             .getIntersection (editor.getLocalBounds());
        const auto shown = session.save (session.snapshot().getClippedImage ((box.toFloat() * pictureScale).toNearestInt()), name);
        dialog.setVisible (false);
        pump (50);
        return shown;
    };

    ok = showDialog (editor.getSettingsModal(), "settings-dialog") && ok;
    ok = showDialog (editor.getSavePresetModal(), "save-dialog") && ok;
    return ok;
}

/** The latency each oversampling choice adds, measured as a host would see it. */
int measureLatency (double rate, int oversamplingIndex)
{
    TamrickAudioProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    auto* parameter = processor.apvts.getParameter (ParameterIDs::oversampling);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) oversamplingIndex));

    // The new factor, and its latency, take effect with the next block.
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    return processor.getLatencySamples();
}

juce::String latencyTable()
{
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    juce::String text;
    text << ".\\\" Written by vorn_manual_material from the processor's own figures; do not edit.\n"
         << ".TS\ncenter box;\nc | c | c | c\nl | r | r | r.\n"
         << "Oversampling\tat 44.1 kHz\tat 48 kHz\tat 96 kHz\n_\n";

    const auto choices = getOversamplingChoices();
    for (int index = 0; index < choices.size(); ++index)
    {
        text << choices[index];
        for (auto rate : rates)
        {
            const auto samples = measureLatency (rate, index);
            text << "\t" << samples << " (" << juce::String (samples * 1000.0 / rate, 2) << " ms)";
        }
        text << "\n";
    }

    return text << ".TE\n";
}

/** A level for the running text: a minus sign, no decimals where none are needed. */
juce::String textLevel (float decibels)
{
    auto text = juce::String (decibels, 1);
    if (text.endsWith (".0"))
        text = text.dropLastCharacters (2);
    return text.replace ("-", "\\-");
}

/** The sample and true peaks at the output of a hard ceiling, for every oversampling choice, with
    the sentence that says what was measured. */
juce::String ceilingPeakTable()
{
    using namespace CeilingPeaks;
    juce::String text;
    text << ".\\\" Written by vorn_manual_material from the processor's own output; do not edit.\n"
         << ".PP\nMeasured by the build, with its own dense mix (peaking at "
         << textLevel (mixDecibels) << "\\~dBFS) driven " << textLevel (inGainDecibels)
         << "\\~dB into a hard ceiling at " << textLevel (ceilingDecibels) << "\\~dBFS (a Hard Post section at "
         << textLevel (ceilingDecibels) << "\\~dB and " << textLevel (inGainDecibels) << "\\~dB of In Gain):\n"
         << ".sp 0.5v\n.TS\ncenter box;\nc | c | c\nl | r | r.\n"
         << "Oversampling\tSample peak\tTrue peak\n_\n";

    const auto choices = getOversamplingChoices();
    for (int index = 0; index < choices.size(); ++index)
    {
        const auto peaks = measure (index);
        // A minus sign, not a hyphen, in front of the figures.
        text << choices[index] << "\t" << format (peaks.samplePeak).replace ("-", "\\-") << " dBFS\t"
             << format (peaks.truePeak).replace ("-", "\\-") << " dBTP\n";
    }

    return text << ".TE\n.sp 0.5v\n";
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: vorn_manual_material PRESETS_FOLDER OUTPUT_FOLDER\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto presetsFolder = cwd.getChildFile (argv[1]);
    const auto output = cwd.getChildFile (argv[2]);

    if (! output.createDirectory())
    {
        std::cerr << "vorn_manual_material: cannot create " << output.getFullPathName() << "\n";
        return 1;
    }

    bool ok = renderPictures (presetsFolder, output);
    ok = output.getChildFile ("latency.ms").replaceWithText (latencyTable(), false, false, "\n") && ok;
    ok = output.getChildFile ("ceiling-peaks.ms").replaceWithText (ceilingPeakTable(), false, false, "\n") && ok;
    return ok ? 0 : 1;
}
