// What a paste or a keystroke costs the message thread in the save dialog's fields, and what
// showing a long stored description costs where it is shown (the save dialog's prefill, the
// browser's table and details, a folder's tooltip). Each figure is the message thread's CPU time
// for the action and the repaint it causes. Goal: at most about 200 ms for any of them.
//
// The texts are the ones that reach a field through the clipboard: 4 KB of CJK ideographs (no
// blank in them, so the editor lays them out as one word), 4 KB of emoji, 400 KB of ASCII words,
// and the 400 KB of a 10 MB paste of random bytes that JUCE reads from the X clipboard. What they
// cost depends on the fonts the machine has for what the interface font lacks (fc-list | wc -l).
//
// Needs an X display with a window manager:
//     xvfb-run -a -s "-screen 0 1920x1080x24" sh -c 'openbox & sleep 1; build/bench/bench_text_entry'
//     bench_text_entry [--case cjk|emoji|ascii|mixed] [--field name|description|categories|author]
//                      [--shown] [--lengths]
// --case and --field pick one text and one field (each runs alone in its process then, so a fault
// in one case leaves the others' figures); --shown measures only where a stored description is
// shown; --lengths times one paste of each kind of text at growing lengths into the description.

#include "PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "quorvane/PresetManager.h"
#include "quorvane/QuorvaneEditor.h"
#include "quorvane/SavePresetModal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>

namespace
{
double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

struct TextCase
{
    const char* name;
    juce::String text;
};

juce::String cjkText (int bytes)
{
    juce::Random random (7);
    juce::String s;
    for (int i = 0; i < bytes / 3; ++i)
        s << juce::String::charToString ((juce::juce_wchar) (0x4e00 + random.nextInt (0x9fa5 - 0x4e00 + 1)));
    return s;
}

/** Emoticons (U+1F600 to U+1F64F). Not the symbols before them: JUCE 8.0.6's shaper crashes on a
    skin-tone modifier after an emoji that takes none (U+1F501 U+1F58B U+1F3FC). */
juce::String emojiText (int bytes)
{
    juce::Random random (7);
    juce::String s;
    for (int i = 0; i < bytes / 4; ++i)
        s << juce::String::charToString ((juce::juce_wchar) (0x1f600 + random.nextInt (0x50)));
    return s;
}

juce::String asciiText (int bytes)
{
    const juce::StringArray words { "warm", "bass", "lead", "with", "a", "soft", "knee", "clipper", "drive", "on", "the", "bus" };
    juce::Random random (7);
    juce::String s;
    s.preallocateBytes ((size_t) bytes + 16);
    while (s.length() < bytes)
        s << words[random.nextInt (words.size())] << " ";
    return s.substring (0, bytes);
}

/** Random bytes as JUCE reads them from the X clipboard: the first 400 KB, taken as UTF-8 (no
    zero byte among them, which would end the text there). */
juce::String mixedText (int bytes)
{
    juce::Random random (7);
    juce::MemoryBlock block ((size_t) bytes);
    for (size_t i = 0; i < block.getSize(); ++i)
        block[i] = (char) (1 + random.nextInt (255));
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()), bytes);
}

/** Yi syllables: a script that none of the usual fonts has, so every shaping looks for one. */
juce::String unfoundText (int characters)
{
    juce::Random random (7);
    juce::String s;
    for (int i = 0; i < characters; ++i)
        s << juce::String::charToString ((juce::juce_wchar) (0xa000 + random.nextInt (0x48c)));
    return s;
}

std::vector<TextCase> makeCases()
{
    return { { "cjk", cjkText (4096) }, { "emoji", emojiText (4096) },
             { "ascii", asciiText (400 * 1024) }, { "mixed", mixedText (400 * 1024) } };
}

/** Runs the message loop for a while, so that what an action posted (repaints, callbacks) is done. */
void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** The message thread's CPU seconds for the action, the repaint it caused and what it posted,
    less what the open editor costs in the same time when nothing is done. */
double timed (juce::Component& shown, const std::function<void()>& action)
{
    constexpr int settleMs = 300;
    const auto idleStart = threadSeconds();
    pump (settleMs);
    const auto idle = threadSeconds() - idleStart;

    const auto start = threadSeconds();
    action();
    if (auto* peer = shown.getPeer())
        peer->performAnyPendingRepaintsNow();
    pump (settleMs);
    return juce::jmax (0.0, threadSeconds() - start - idle);
}

void printFigure (const char* what, const char* text, double seconds, const juce::String& note = {})
{
    std::printf ("%-34s %-6s %9.3f s  %s%s\n", what, text, seconds, seconds > 0.2 ? "MISS" : "ok", note.isEmpty() ? "" : ("  " + note).toRawUTF8());
}

struct Bench
{
    Bench()
    {
        editor.reset (processor.createEditorIfNeeded());
        product = dynamic_cast<quorvane::QuorvaneEditor*> (editor.get());

        while (processor.toastManager.getNumToasts() > 0)
            processor.toastManager.removeToast (0);

        window.setOpaque (true);
        window.setSize (editor->getWidth(), editor->getHeight());
        window.addAndMakeVisible (*editor);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setTopLeftPosition (20, 20);
        window.setVisible (true);
        pump (1000);
    }

    ~Bench()
    {
        window.removeChildComponent (editor.get());
        editor.reset();
        window.removeFromDesktop();
    }

    quorvane::SavePresetModal& openDialog()
    {
        auto& dialog = product->getSavePresetModal();
        dialog.setVisible (false);
        dialog.setVisible (true);
        dialog.toFront (true);
        return dialog;
    }

    juce::TextEditor& field (const juce::String& name)
    {
        auto& dialog = product->getSavePresetModal();
        if (name == "name")        return dialog.getNameEditor();
        if (name == "categories")  return dialog.getCategoriesEditor();
        if (name == "author")      return dialog.getAuthorEditor();
        return dialog.getDescriptionEditor();
    }

    void pasteAndType (const TextCase& c, const juce::String& fieldName)
    {
        openDialog();
        auto& f = field (fieldName);
        f.clear();
        f.grabKeyboardFocus();
        juce::SystemClipboard::copyTextToClipboard (c.text);
        pump (100);

        const auto paste = timed (*editor, [&] { f.paste(); });
        printFigure (("paste into " + fieldName).toRawUTF8(), c.name, paste, juce::String (f.getTotalNumChars()) + " characters kept");

        f.moveCaretToEnd();
        const auto typed = timed (*editor, [&] { f.keyPressed (juce::KeyPress ('x', 0, 'x')); });
        printFigure (("a key typed at its end in " + fieldName).toRawUTF8(), c.name, typed);
        printFrame (("a frame with it in " + fieldName).toRawUTF8(), c.name);
        const auto second = timed (*editor, [&] { pump (1000); });
        std::printf ("%-34s %-6s %9.3f s  %s\n", ("a second with it in " + fieldName).toRawUTF8(), c.name, second,
                     second > 0.1 ? "more than a tenth of a core" : "ok");
        f.clear();
        product->getSavePresetModal().setVisible (false);
    }

    /** A user preset with the text as its description, in a folder with the text as its own, made
        current as a load from the browser makes it. */
    void storeDescription (const TextCase& c)
    {
        auto& presets = processor.presetManager;
        const auto folder = presets.userPresetFolder.getChildFile ("Long");
        folder.createDirectory();
        folder.getChildFile ("_description.txt").replaceWithText (c.text);
        auto xml = presets.createPresetXml ("Long", c.text, "Bench", "Bench");
        folder.getChildFile ("Long.qpre").replaceWithText (quorvane::PresetManager::presetXmlToText (*xml));
        presets.rescanPresets();
        for (int i = 0; i < presets.getNumPresets(); ++i)
            if (presets.getPresetByIndex (i).name == "Long")
                presets.loadPreset (i);
        pump (200);
    }

    void shown (const TextCase& c)
    {
        storeDescription (c);

        const auto prefill = timed (*editor, [&] { openDialog(); });
        printFigure ("save dialog opened with it", c.name, prefill,
                     juce::String (field ("description").getTotalNumChars()) + " characters shown");
        product->getSavePresetModal().setVisible (false);

        auto& browser = product->getPresetBrowser();
        const auto opened = timed (*editor, [&] { browser.setVisible (true); browser.toFront (true); });
        printFigure ("browser opened, its row and details", c.name, opened);
        printFrame ("a frame with the browser open", c.name);

        // The pointer over the folder: the tooltip bar shows the folder's description.
        const auto hover = timed (*editor, [&]
        {
            hoverFolder (browser);
            pump (200);
        });
        printFigure ("folder's tooltip shown", c.name, hover);
        browser.setVisible (false);
        juce::Desktop::setMousePosition ({ 5, 5 });
        pump (200);
    }

    /** What one frame of the displays costs while the text is shown: they repaint beneath the
        dialog and the browser 30 times a second while audio plays, and what lies over them is
        drawn again with them. The figure is for one repaint of the whole editor. */
    void printFrame (const char* what, const char* text)
    {
        constexpr int frames = 10;
        const auto seconds = timed (*editor, [&]
        {
            for (int i = 0; i < frames; ++i)
            {
                editor->repaint();
                if (auto* peer = editor->getPeer())
                    peer->performAnyPendingRepaintsNow();
            }
        });
        std::printf ("%-34s %-6s %9.3f s  %s\n", what, text, seconds / frames, seconds / frames > 0.0033 ? "more than a tenth of a core at 30 frames a second" : "ok");
    }

    /** Moves the pointer onto the tree's first row with a tooltip (the folder with a description),
        opening the roots first. */
    void hoverFolder (juce::Component& browser)
    {
        juce::TreeView* view = nullptr;
        std::function<void (juce::Component&)> find = [&] (juce::Component& c)
        {
            if (auto* v = dynamic_cast<juce::TreeView*> (&c))
                view = v;
            for (auto* child : c.getChildren())
                if (view == nullptr)
                    find (*child);
        };
        find (browser);
        if (view == nullptr || view->getRootItem() == nullptr)
            return;

        for (int i = 0; i < view->getRootItem()->getNumSubItems(); ++i)
            view->getRootItem()->getSubItem (i)->setOpen (true);

        for (int row = 0; row < view->getNumRowsInTree(); ++row)
        {
            auto* item = view->getItemOnRow (row);
            if (item != nullptr && item->getTooltip().isNotEmpty())
            {
                const auto where = view->getViewport()->getViewedComponent()->localPointToGlobal (item->getItemPosition (false).getCentre());
                juce::Desktop::setMousePosition (where);
                return;
            }
        }
    }

    void lengths()
    {
        for (const auto* kind : { "cjk", "emoji", "ascii", "mixed", "yi" })
        {
            for (const int characters : { 100, 250, 500, 1000 })
            {
                const juce::String k (kind);
                const auto text = k == "cjk"   ? cjkText (characters * 3)
                                : k == "emoji" ? emojiText (characters * 4)
                                : k == "ascii" ? asciiText (characters)
                                : k == "yi"    ? unfoundText (characters)
                                               : mixedText (characters * 3).substring (0, characters);
                openDialog();
                auto& f = field ("description");
                f.clear();
                f.setInputRestrictions (0);
                if (std::getenv ("BENCH_NOWRAP") != nullptr)
                    f.setMultiLine (true, false);
                f.grabKeyboardFocus();
                pump (100);
                const auto seconds = timed (*editor, [&] { f.insertTextAtCaret (text); });
                printFigure (("insert of " + juce::String (text.length()) + " characters").toRawUTF8(), kind, seconds);
                const auto typed = timed (*editor, [&] { f.keyPressed (juce::KeyPress ('x', 0, 'x')); });
                printFigure ("  then a key typed at its end", kind, typed);
                f.clear();
            }
        }
    }

    TamrickAudioProcessor processor;
    juce::Component window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    quorvane::QuorvaneEditor* product = nullptr;
};
} // namespace

int main (int argc, char** argv)
{
    juce::String onlyCase, onlyField;
    bool onlyShown = false, byLength = false;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--case") == 0 && i + 1 < argc)
            onlyCase = argv[++i];
        else if (std::strcmp (argv[i], "--field") == 0 && i + 1 < argc)
            onlyField = argv[++i];
        else if (std::strcmp (argv[i], "--shown") == 0)
            onlyShown = true;
        else if (std::strcmp (argv[i], "--lengths") == 0)
            byLength = true;
        else
        {
            std::fprintf (stderr, "usage: %s [--case cjk|emoji|ascii|mixed] [--field name|description|categories|author] [--shown] [--lengths]\n", argv[0]);
            return 2;
        }
    }

    std::setvbuf (stdout, nullptr, _IOLBF, 0);

    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::fprintf (stderr, "bench_text_entry needs an X display with a window manager\n");
        return 2;
    }

    // The processor writes its settings, log and presets under HOME; keep the bench's apart.
    char home[] = "/tmp/vorn-bench-home-XXXXXX";
    if (mkdtemp (home) != nullptr)
        setenv ("HOME", home, 1);

    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        Bench bench;
        std::printf ("message thread CPU time per action; goal: at most 0.2 s\n");

        if (byLength)
            bench.lengths();

        for (const auto& c : makeCases())
        {
            if (byLength || (onlyCase.isNotEmpty() && onlyCase != c.name))
                continue;

            if (! onlyShown)
                for (const auto* f : { "name", "description", "categories", "author" })
                    if (onlyField.isEmpty() || onlyField == f)
                        bench.pasteAndType (c, f);

            if (onlyField.isEmpty())
                bench.shown (c);
        }
    }

    juce::File (home).deleteRecursively();
    return 0;
}
