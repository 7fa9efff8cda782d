#include "PresetManager.h"
#include "ProductInfo.h"
#include "QuorvaneProcessor.h"

#include <cmath>

namespace quorvane
{
PresetManager::PresetManager (QuorvaneProcessor& p, std::function<void (juce::ValueTree)>* hook, ToastManager* t)
    : factoryPresetFolder (AppFolders::commonProductFolder().getChildFile ("Presets")),
      userPresetFolder (AppFolders::userProductFolder().getChildFile ("Presets")),
      processor (p),
      apvts (p.apvts),
      toasts (t),
      stateHook (hook)
{
    factoryPresetsFound = factoryPresetFolder.isDirectory();

    Preset initial;
    initial.name = "Initial Patch";
    initial.presetIndex = 0;
    initial.isFactory = true;
    presetList.add (initial);
    currentPreset = initial;
}

PresetManager::~PresetManager() = default;

juce::String PresetManager::getStateType()
{
    return ProductInfo::stateType();
}

void PresetManager::captureDefaultState()
{
    processor.aboutToSaveState (true, true);
    auto copy = apvts.copyState();
    processor.stateCaptured (copy, true);
    defaultState = copy.createXml();
    processor.stateSaved (true, true);
}

int PresetManager::getNumPresets() const
{
    const juce::ScopedLock sl (indexLock);
    return presetList.size();
}

int PresetManager::getCurrentPresetIndex() const
{
    const juce::ScopedLock sl (indexLock);
    return currentPreset.presetIndex;
}

Preset PresetManager::getCurrentPreset() const
{
    const juce::ScopedLock sl (indexLock);
    return currentPreset;
}

Preset PresetManager::getPresetByIndex (int index) const
{
    const juce::ScopedLock sl (indexLock);
    return juce::isPositiveAndBelow (index, presetList.size()) ? presetList.getReference (index) : Preset {};
}

bool PresetManager::loadPreset (int index)
{
    Preset preset;
    {
        const juce::ScopedLock sl (indexLock);
        if (! juce::isPositiveAndBelow (index, presetList.size()) || defaultState == nullptr)
            return false;
        preset = presetList.getReference (index);
    }

    processor.aboutToLoadState (true, index == 0);
    auto state = juce::ValueTree::fromXml (*defaultState);
    if (stateHook != nullptr && *stateHook)
        (*stateHook) (state.createCopy());
    apvts.replaceState (state);
    {
        const juce::ScopedLock sl (indexLock);
        currentPreset = preset;
    }
    processor.stateLoaded (true, index == 0);
    listeners.call ([&] (Listener& l) { l.presetLoaded (preset); });
    return true;
}

void PresetManager::selectPresetByPath (const juce::String& path)
{
    const juce::ScopedLock sl (indexLock);
    for (const auto& preset : presetList)
    {
        if (preset.path == path)
        {
            currentPreset = preset;
            return;
        }
    }
    if (! presetList.isEmpty())
        currentPreset = presetList.getFirst();
}

void PresetManager::removeNonFiniteParameterValues (juce::ValueTree& state)
{
    for (int i = state.getNumChildren(); --i >= 0;)
    {
        auto child = state.getChild (i);
        if (! child.hasType ("PARAM") || ! child.hasProperty ("value"))
            continue;

        const auto value = child.getProperty ("value");
        const auto number = (double) value;
        if (! std::isfinite (number) || (value.isString() && value.toString().trim().isEmpty()))
            state.removeChild (i, nullptr);
    }
}
} // namespace quorvane
