// A plug-in on the framework's processor base that writes into its output what the wrapper hands
// it with each processBlock call: the tests of the VST3 wrapper's long-block handling read from it
// the size of each call against the size prepareToPlay announced, and the play head each call
// sees. A processor cannot show these in its sound: Vorn itself processes any block in pieces of
// its own.
#include "ProbePluginLayout.h"
#include "StereoTestProcessor.h"

namespace
{
class ProbePluginProcessor : public StereoTestProcessor
{
public:
    ProbePluginProcessor()
    {
        initialiseState();
    }

    void prepareToPlay (double, int maximumBlockSize) override { preparedBlockSize = maximumBlockSize; }

    void processAudioBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        buffer.clear();
        const auto numSamples = buffer.getNumSamples();
        if (numSamples < probe::fieldCount)
            return;

        auto* out = buffer.getWritePointer (0);
        out[probe::blockSize] = (float) numSamples;
        out[probe::preparedSize] = (float) preparedBlockSize;

        juce::Optional<juce::AudioPlayHead::PositionInfo> position;
        if (auto* playHead = getPlayHead())
            position = playHead->getPosition();
        if (! position.hasValue())
            return;

        out[probe::hasPosition] = 1.0f;
        out[probe::timeInSamples] = (float) position->getTimeInSamples().orFallback (-1);
        out[probe::hasPpq] = position->getPpqPosition().hasValue() ? 1.0f : 0.0f;
        out[probe::ppq] = (float) position->getPpqPosition().orFallback (0.0);
        out[probe::looping] = position->getIsLooping() ? 1.0f : 0.0f;

        if (const auto loop = position->getLoopPoints())
        {
            out[probe::hasLoop] = 1.0f;
            out[probe::loopStart] = (float) loop->ppqStart;
            out[probe::loopEnd] = (float) loop->ppqEnd;
        }

        out[probe::hasBarStart] = position->getPpqPositionOfLastBarStart().hasValue() ? 1.0f : 0.0f;
    }

    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

private:
    int preparedBlockSize = 0;
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ProbePluginProcessor();
}
