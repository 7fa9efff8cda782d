/*
 * Wraps a StereoTestProcessor that has four parameters (enable, gain, mode, shape) so that tests
 * can inspect what the framework does to it. The hook overrides and parameterChanged append to two
 * logs under one lock. takeHookCalls and takeChanges copy and clear a log in a single step, so
 * each read sees only what happened since the previous one.
 */
#pragma once

// A small processor on the framework's base with a handful of parameters, for tests of the
// preset manager and the host state. It records the state hooks and every parameter change and
// has a clock the test steps by hand.

#include "TestPlugin/StereoTestProcessor.h"

#include <atomic>
#include <map>
#include <vector>

namespace vorn_test
{
class TestProcessor : public StereoTestProcessor
{
public:
    TestProcessor()
        : StereoTestProcessor ([] (ParameterRegistry& parameters)
          {
              parameters.addBoolParameter ("enable", "Enable", "Disabled", "Enabled", true, false);
              parameters.addFloatParameter ("gain", "Gain", -24.0f, 24.0f, -6.0f, "dB");
              parameters.addChoiceParameter ("mode", "Mode", { "Soft", "Hard", "Tube" }, 0);
              parameters.addFloatParameter ("shape", "Shape", 0.0f, 1.0f, 0.5f, "");
          })
    {
        initialiseState();
    }

    void prepareToPlay (double, int) override {}
    void processAudioBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    void parameterChanged (const juce::String& id, float value) override
    {
        // This uses the same lock as the take methods, so a change cannot land between their copy
        // and their clear and be lost.
        const juce::ScopedLock sl (recordLock);
        changes.push_back ({ id, value });
    }

    // Any base code that asks for the time through this override sees clock, which moves only when
    // a test stores a new value.
    juce::uint32 getMillisecondCounter() const override { return clock.load(); }

    // Each hook is logged as name(a,b) with its flags as 1 or 0. For example, aboutToSave with
    // isPreset true and isDefault false gives aboutToSave(1,0); stateCaptured always logs 0 as its
    // second flag.
    void stateCaptured (juce::ValueTree&, bool isDefault) override       { record ("captured", isDefault, false); }
    void aboutToSaveState (bool isPreset, bool isDefault) override       { record ("aboutToSave", isPreset, isDefault); }
    void aboutToLoadState (bool isPreset, bool isInitial) override       { record ("aboutToLoad", isPreset, isInitial); }
    void stateSaved (bool isPreset, bool isDefault) override             { record ("saved", isPreset, isDefault); }
    void stateLoaded (bool isPreset, bool isInitial) override            { record ("loaded", isPreset, isInitial); }

    //==============================================================================
    /** The parameter's value in its own range. */
    float value (const juce::String& id) const
    {
        // This gives the value in the parameter's own range, for example -6 for gain at its
        // default rather than a 0..1 fraction. The id must name one of the four parameters.
        return apvts.getRawParameterValue (id)->load();
    }

    /** Sets a parameter as the editor would, in its own range. */
    void setValue (const juce::String& id, float newValue)
    {
        auto* parameter = apvts.getParameter (id);
        // convertTo0to1 maps the plain value onto 0..1, so gain 0 dB in -24..24 becomes 0.5.
        // setValueNotifyingHost then sends it out as an edit would.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (newValue));
    }

    std::map<juce::String, float> values() const
    {
        std::map<juce::String, float> result;
        // This lists exactly the four parameters the constructor adds, so the map is a full
        // snapshot for comparing states.
        for (auto id : { "enable", "gain", "mode", "shape" })
            result[id] = value (id);
        return result;
    }

    juce::StringArray takeHookCalls()
    {
        const juce::ScopedLock sl (recordLock);
        // Copying and clearing under the lock means nothing recorded meanwhile is dropped or
        // returned twice.
        auto result = hookCalls;
        hookCalls.clear();
        return result;
    }

    std::vector<std::pair<juce::String, float>> takeChanges()
    {
        const juce::ScopedLock sl (recordLock);
        auto result = changes;
        changes.clear();
        return result;
    }

    juce::StringArray toastTexts() const
    {
        juce::StringArray texts;
        for (int i = 0; i < toastManager.getNumToasts(); ++i)
            texts.add (toastManager.getToast (i)->text);
        return texts;
    }

    std::atomic<juce::uint32> clock { 100000 };

private:
    void record (const char* hook, bool a, bool b)
    {
        const juce::ScopedLock sl (recordLock);
        hookCalls.add (juce::String (hook) + "(" + (a ? "1" : "0") + "," + (b ? "1" : "0") + ")");
    }

    juce::CriticalSection recordLock;
    juce::StringArray hookCalls;
    std::vector<std::pair<juce::String, float>> changes;
};
} // namespace vorn_test
