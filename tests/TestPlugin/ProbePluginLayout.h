#pragma once

/** Where the probe plug-in (ProbePluginProcessor.cpp) writes what it saw into the first output
    channel of each processBlock call: at these sample offsets from the call's start, the rest
    silent. A call shorter than fieldCount samples writes nothing. Flags are 1 or 0; a value whose
    flag is 0 is 0. */
namespace probe
{
enum Field
{
    blockSize,      // the call's number of samples
    preparedSize,   // the block size of the last prepareToPlay
    hasPosition,    // the play head gave a position
    timeInSamples,
    hasPpq,
    ppq,
    looping,
    hasLoop,
    loopStart,
    loopEnd,
    hasBarStart,
    fieldCount
};
} // namespace probe
