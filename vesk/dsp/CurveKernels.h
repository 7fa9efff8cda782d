#pragma once

#include <cstddef>

/*  The curves of the saturator family evaluated over whole blocks with SIMD.

    Each kernel shapes `numSamples` floats in place. The kernels are compiled twice, for SSE2 (the
    x86-64 baseline) and for AVX2, and curveKernels() hands out the AVX2 set when the processor and
    the operating system support it. Both sets run the same operations in the same order (no fused
    multiply-add), so they give the same results to the bit on every machine.

    The kernels follow the scalar curves of SaturatorCurves.h, which stay the reference: where a
    scalar curve goes through decibels and back, the kernel takes the shorter way that gives the
    same value within a few units in the last place, and every region boundary that the scalar curve
    decides in decibels arrives here as the exact linear amplitude at which the scalar curve
    changes region (see the settings below). This header includes neither JUCE nor the SIMD
    library, so the AVX2 compilation sees nothing but its own kernels.
*/
namespace vesk::curvekernels
{

/** Everything a block needs, snapshotted once per block by the curve's owner. The "linear"
    fields are amplitudes computed in the curve's setter from the scalar formula itself. */
struct SoftBlock
{
    float threshold, knee, kneeLow;
    float firstAboveLow;        // the smallest |x| whose level is above the knee's lower bound
    float firstAtHigh;          // the smallest |x| whose level reaches the knee's upper bound
    float firstSilent;          // the smallest |x| whose gain falls to -100 dB or below
    float ceiling;              // 10^(threshold / 20), the output level above the knee
};

struct DoughBlock
{
    float ceiling, exponent, inverseExponent;
};

struct InflatorBlock
{
    float ceiling, amount, a1, a2, a3, a4;
};

struct BoostBlock
{
    float ceiling, exponent, gainFactor;
};

struct FoldbackBlock
{
    float threshold, low, high;
    float firstAboveFloor;      // the smallest |x| whose level is above -100 dB
    float firstAboveLow;        // the smallest |x| whose level is above the lower bound
};

struct DrivenBlock
{
    float ceiling, drive, inverseCeiling;
};

/** One set of kernels for one instruction set. */
struct Kernels
{
    void (*hard) (float* samples, std::size_t numSamples, float ceiling) noexcept;
    void (*soft) (float* samples, std::size_t numSamples, const SoftBlock&) noexcept;
    void (*dough) (float* samples, std::size_t numSamples, const DoughBlock&) noexcept;
    void (*inflator) (float* samples, std::size_t numSamples, const InflatorBlock&) noexcept;
    void (*boost) (float* samples, std::size_t numSamples, const BoostBlock&) noexcept;
    void (*foldback) (float* samples, std::size_t numSamples, const FoldbackBlock&) noexcept;
    void (*tanh) (float* samples, std::size_t numSamples, const DrivenBlock&) noexcept;
    void (*sine) (float* samples, std::size_t numSamples, const DrivenBlock&) noexcept;
    const char* name;
};

/** The set this machine runs: AVX2 where available, else SSE2. */
const Kernels& curveKernels() noexcept;

/** The SSE2 set, available on every x86-64 processor. */
const Kernels& baselineKernels() noexcept;

/** The AVX2 set, or nullptr when this machine cannot run it. */
const Kernels* avx2Kernels() noexcept;

} // namespace vesk::curvekernels
