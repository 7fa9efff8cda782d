/*
 * Defines, once for any xsimd instruction set, the block versions of the saturator curves as
 * static members of a template on the architecture, and kernels() packs their addresses into a
 * Kernels table. Each curve broadcasts its settings into batches once, then hands a per-batch
 * lambda to forEachBatch, which walks the buffer in full batches and shapes the tail in a
 * zero-padded scratch batch. levelOf and gainOf follow the scalar decibel conversions with their
 * -100 dB floor. Five curves (dough, inflator, boost, tanh, sine) write silence straight away when
 * the ceiling is zero, which also keeps them from dividing by it.
 */
#pragma once

// The bodies of the block curves, written once for any instruction set. Included only by the
// translation units that compile one set each (CurveKernelsSse2.cpp, CurveKernelsAvx2.cpp): every
// function here is a member of a template on the instruction set, so the two compilations never
// define the same symbol.

#include "vesk/dsp/CurveKernels.h"

#include <xsimd/xsimd.hpp>

namespace vesk::curvekernels
{

template <class Arch>
struct KernelSet
{
    using Batch = xsimd::batch<float, Arch>;
    static constexpr std::size_t width = Batch::size;

    /** Runs `shape` over every full batch, then over the rest padded with zeros. */
    template <typename Shape>
    static void forEachBatch (float* samples, std::size_t numSamples, Shape&& shape) noexcept
    {
        std::size_t i = 0;

        // With width 8 and 20 samples this covers samples 0 to 15 in two batches and leaves 4 for
        // the tail.
        for (; i + width <= numSamples; i += width)
            shape (Batch::load_unaligned (samples + i)).store_unaligned (samples + i);

        if (i < numSamples)
        {
            // 64-byte alignment satisfies the aligned load of both SSE2 and AVX2 batches; the
            // zeroed padding lanes are shaped too, but only the first `remaining` values are
            // copied back.
            alignas (64) float rest[width] {};
            const auto remaining = numSamples - i;

            for (std::size_t k = 0; k < remaining; ++k)
                rest[k] = samples[i + k];

            shape (Batch::load_aligned (rest)).store_aligned (rest);

            for (std::size_t k = 0; k < remaining; ++k)
                samples[i + k] = rest[k];
        }
    }

    static void fill (float* samples, std::size_t numSamples, float value) noexcept
    {
        for (std::size_t i = 0; i < numSamples; ++i)
            samples[i] = value;
    }

    /** signOf (x) * y, with signOf (x) = -1 for negative x and +1 otherwise. */
    static Batch withSignOf (const Batch& x, const Batch& y) noexcept
    {
        // Negative zero is not below zero, so it takes the positive sign: x = -0.3, y = 0.5 gives
        // -0.5, while x = -0.0 gives +0.5.
        return xsimd::select (x < Batch (0.0f), -y, y);
    }

    /** m^p for m >= 0, as exp (p ln m): 0 for m = 0 and positive p. */
    static Batch power (const Batch& m, const Batch& p) noexcept
    {
        // For m = 0, log gives -inf, p times that is -inf for positive p, and exp of -inf is 0.
        return xsimd::exp (p * xsimd::log (m));
    }

    /** 20 log10 |x| for the magnitude a, never below -100 dB. */
    static Batch levelOf (const Batch& a) noexcept
    {
        // log10 (0) is -inf, which the max lifts to -100 dB.
        return xsimd::max (Batch (-100.0f), xsimd::log10 (a) * Batch (20.0f));
    }

    /** 10^(dB / 20), 0 at or below -100 dB. */
    static Batch gainOf (const Batch& decibels) noexcept
    {
        // -6 dB gives 10^-0.3, about 0.501; -100 dB itself gives 0.
        return xsimd::select (decibels > Batch (-100.0f), xsimd::exp10 (decibels * Batch (0.05f)), Batch (0.0f));
    }

    //==============================================================================
    static void hard (float* samples, std::size_t numSamples, float ceiling) noexcept
    {
        const Batch c (ceiling), minusC (-ceiling);

        forEachBatch (samples, numSamples, [&] (const Batch& x)
        {
            // With ceiling 0.5, 0.8 becomes 0.5, -0.9 becomes -0.5 and 0.2 passes unchanged.
            return xsimd::select (x < minusC, minusC, xsimd::select (c < x, c, x));
        });
    }

    static void soft (float* samples, std::size_t numSamples, const SoftBlock& s) noexcept
    {
        const Batch firstAboveLow (s.firstAboveLow), firstAtHigh (s.firstAtHigh), firstSilent (s.firstSilent);
        const Batch ceiling (s.ceiling), kneeLow (s.kneeLow), kneeDivisor (4.0f * s.knee);

        forEachBatch (samples, numSamples, [&] (const Batch& x)
        {
            const auto a = xsimd::abs (x);
            const auto above = a >= firstAboveLow;

            // Skips the log and exp when no lane reaches the knee, so quiet blocks cost one
            // compare.
            if (xsimd::none (above))
                return x;

            // Above the knee the gain T - L dB brings every level to the threshold: +-ceiling.
            const auto limited = xsimd::select (a >= firstSilent, Batch (0.0f), withSignOf (x, ceiling));
            const auto inKnee = above && (a < firstAtHigh);
            auto y = xsimd::select (above, limited, x);

            if (xsimd::any (inKnee))
            {
                const auto d = levelOf (a) - kneeLow;
                // A quadratic gain in dB over the knee: with knee 6 and a level 3 dB above
                // kneeLow, the gain is -9 / 24 = -0.375 dB.
                const auto gainDb = -(d * d) / kneeDivisor;
                y = xsimd::select (inKnee, x * gainOf (gainDb), y);
            }

            return y;
        });
    }

    static void dough (float* samples, std::size_t numSamples, const DoughBlock& s) noexcept
    {
        if (s.ceiling == 0.0f)
            return fill (samples, numSamples, 0.0f);

        const Batch c (s.ceiling), minusC (-s.ceiling), one (1.0f), minusOne (-1.0f);
        const Batch p (s.exponent), inverseP (s.inverseExponent);
        // At ceiling 1 the shaping between -1 and 1 is skipped and only the clamp below applies.
        const bool unity = s.ceiling == 1.0f;

        forEachBatch (samples, numSamples, [&] (const Batch& x)
        {
            Batch y = x;

            if (! unity)
            {
                const auto m = xsimd::abs (x);
                // m - m^p / p: for p = 3 and m = 0.5 this gives 0.5 - 0.125 / 3, about 0.458.
                y = withSignOf (x, m - power (m, p) * inverseP);
            }

            // The clamp compares the input against plus and minus 1, not against the ceiling, and
            // then outputs the ceiling.
            return xsimd::select (x >= one, c, xsimd::select (x <= minusOne, minusC, y));
        });
    }

    static void inflator (float* samples, std::size_t numSamples, const InflatorBlock& s) noexcept
    {
        if (s.ceiling == 0.0f)
            return fill (samples, numSamples, 0.0f);

        // limit = amount / 2 + 2, so amount 0 puts the point where the output reaches zero at
        // twice the ceiling.
        const Batch c (s.ceiling), limit (0.5f * s.amount + 2.0f), one (1.0f), two (2.0f), zero (0.0f);
        const Batch a1 (s.a1), a2 (s.a2), a3 (s.a3), a4 (s.a4);
        const auto limitMinusOne = limit - one;

        forEachBatch (samples, numSamples, [&] (const Batch& x)
        {
            const auto u = xsimd::abs (x) / c;
            const auto u2 = u * u;
            const auto u3 = u2 * u;
            const auto below = a1 * u + a2 * u2 + a3 * u3 - a4 * (u2 - two * u3 + u2 * u2);
            // g runs from 1 at u = 1 to 2 at u = limit, so 2g - g^2 falls from 1 to 0: with limit
            // 2 and u = 1.5, g = 1.5 and falling = 0.75.
            const auto g = (u - one) / limitMinusOne + one;
            const auto falling = two * g - g * g;
            const auto y = xsimd::select (u > limit, zero, xsimd::select (u > one, falling, below));
            return withSignOf (x, y) * c;
        });
    }

    static void boost (float* samples, std::size_t numSamples, const BoostBlock& s) noexcept
    {
        if (s.ceiling == 0.0f)
            return fill (samples, numSamples, 0.0f);

        const Batch c (s.ceiling), minusC (-s.ceiling), n (s.exponent), gainFactor (s.gainFactor);

        forEachBatch (samples, numSamples, [&] (const Batch& x)
        {
            // Normalised to the ceiling: with n = 2 and |v| = 0.5 the shape is c (0.5 - 0.25 / 2)
            // = 0.375 c, then scaled by gainFactor.
            const auto v = x / c;
            const auto m = xsimd::abs (v);
            const auto shaped = withSignOf (v, c * (m - power (m, n) / n)) * gainFactor;
            // Inputs beyond plus or minus the ceiling are clamped to it, whatever shaped gave.
            return xsimd::select (x > c, c, xsimd::select (x < minusC, minusC, shaped));
        });
    }

    static void foldback (float* samples, std::size_t numSamples, const FoldbackBlock& s) noexcept
    {
        const Batch firstAboveFloor (s.firstAboveFloor), firstAboveLow (s.firstAboveLow), zero (0.0f);
        const Batch threshold (s.threshold), low (s.low), high (s.high), one (1.0f), two (2.0f);
        const auto span = high - low;
        // The curved part is a quadratic Bezier in dB from low (h = 0) through threshold to mirror
        // - high (h = 1), which meets the mirrored line mirror - level at level = high.
        const auto mirror = two * threshold;

        forEachBatch (samples, numSamples, [&] (const Batch& x)
        {
            const auto a = xsimd::abs (x);

            // Below the bend the level is kept: the sample itself, or silence under -100 dB.
            const auto kept = xsimd::select (a < firstAboveFloor, withSignOf (x, zero), x);
            const auto bent = a >= firstAboveLow;

            if (xsimd::none (bent))
                return kept;

            const auto level = levelOf (a);
            const auto h = (level - low) / span;
            const auto rest = one - h;
            const auto curved = rest * rest * low + two * h * rest * threshold + h * h * (mirror - high);
            // Above high the level is reflected about the threshold: threshold -6 dB and level -3
            // dB give -9 dB.
            const auto newLevel = xsimd::select (level <= high, curved, mirror - level);
            return xsimd::select (bent, withSignOf (x, gainOf (newLevel)), kept);
        });
    }

    static void tanh (float* samples, std::size_t numSamples, const DrivenBlock& s) noexcept
    {
        if (s.ceiling == 0.0f)
            return fill (samples, numSamples, 0.0f);

        const Batch c (s.ceiling), inverseC (s.inverseCeiling), drive (s.drive);
        // Normalising by the ceiling before tanh and multiplying back keeps every output within
        // plus or minus the ceiling.
        forEachBatch (samples, numSamples, [&] (const Batch& x) { return c * xsimd::tanh (x * inverseC * drive); });
    }

    static void sine (float* samples, std::size_t numSamples, const DrivenBlock& s) noexcept
    {
        if (s.ceiling == 0.0f)
            return fill (samples, numSamples, 0.0f);

        const Batch c (s.ceiling), inverseC (s.inverseCeiling), drive (s.drive);
        forEachBatch (samples, numSamples, [&] (const Batch& x) { return c * xsimd::sin (x * inverseC * drive); });
    }

    /** The set, optionally without the sine: its range reduction for large arguments goes
        through a plain inline function of xsimd, which an AVX2 compilation must not emit. */
    template <bool withSine>
    static constexpr Kernels kernels (const char* name) noexcept
    {
        // The AVX2 table takes the false branch; CurveKernels.cpp then fills its null sine slot
        // with the SSE2 sine before handing the table out.
        if constexpr (withSine)
            return { &hard, &soft, &dough, &inflator, &boost, &foldback, &tanh, &sine, name };
        else
            return { &hard, &soft, &dough, &inflator, &boost, &foldback, &tanh, nullptr, name };
    }
};

} // namespace vesk::curvekernels
