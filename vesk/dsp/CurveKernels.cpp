#include "vesk/dsp/CurveKernels.h"

namespace vesk::curvekernels
{
extern const Kernels sse2KernelSet;
extern const Kernels avx2KernelSet;

namespace
{
bool canRunAvx2() noexcept
{
   #if defined (__GNUC__) && (defined (__x86_64__) || defined (__i386__))
    // GCC's check covers the operating system's support for the wide registers too.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
   #else
    return false;
   #endif
}

Kernels completed (Kernels set) noexcept
{
    if (set.sine == nullptr)
        set.sine = sse2KernelSet.sine;

    return set;
}

// Decided once when the library loads, so the audio thread only follows a pointer.
const Kernels avx2Completed = completed (avx2KernelSet);
const bool avx2Usable = canRunAvx2();
const Kernels* const machineKernels = avx2Usable ? &avx2Completed : &sse2KernelSet;
} // namespace

const Kernels& curveKernels() noexcept      { return *machineKernels; }
const Kernels& baselineKernels() noexcept   { return sse2KernelSet; }
const Kernels* avx2Kernels() noexcept       { return avx2Usable ? &avx2Completed : nullptr; }

} // namespace vesk::curvekernels
