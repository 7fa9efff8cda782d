#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

class TamrickAudioProcessor;

/** What a preset does to programme material, measured as a mastering engineer reads it: the
    change of integrated loudness, the DC it leaves, and its output's sample and true peak. The
    bank's build checks every preset's description against these figures. */
namespace PresetFigures
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** One signal of the programme material. */
struct Programme
{
    juce::String name;
    juce::AudioBuffer<float> signal;
};

/** The build's own programme material at 48 kHz: a dense mix, a sparse plucked one, a
    bass-heavy and a bright one, each at -6 and at -1 dBFS sample peak. */
std::vector<Programme> makeProgramme();

/** Plays a signal through a processor that holds the preset's settings (prepared here at the
    rate above) and returns the output aligned with the input: the latency is taken off and the
    oversampling filters' tail played out. */
juce::AudioBuffer<float> play (TamrickAudioProcessor& processor, const juce::AudioBuffer<float>& input);

/** BS.1770 integrated loudness in LUFS, from the product's own loudness meter. */
double integratedLoudness (const juce::AudioBuffer<float>& signal);

/** BS.1770-4 true peak in dBTP: the peak of the signal at four points per sample, read with the
    factory content's meter (MasteringMeter), silence before and after the signal. */
double truePeakDecibels (const juce::AudioBuffer<float>& signal);

/** The largest absolute sample, in dBFS. */
double samplePeakDecibels (const juce::AudioBuffer<float>& signal);

/** The DC of the channel with the most: its mean's magnitude, in dBFS (-200 for none), from the
    same meter. */
double dcDecibels (const juce::AudioBuffer<float>& signal);

struct Figures
{
    double loudnessChange = 0.0;   // LU, output minus input
    double dc = -200.0;            // dBFS
    double samplePeak = -200.0;    // dBFS
    double truePeak = -200.0;      // dBTP
};

/** The figures of an output against the integrated loudness of the input it came from. */
Figures measure (double inputLoudness, const juce::AudioBuffer<float>& output);
} // namespace PresetFigures
