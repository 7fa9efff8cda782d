// The block curves for SSE2, the instruction set every x86-64 processor has.
#include "vesk/dsp/CurveKernelsImpl.h"

namespace vesk::curvekernels
{
extern const Kernels sse2KernelSet;
constexpr Kernels sse2KernelSet = KernelSet<xsimd::sse2>::kernels<true> ("SSE2");
} // namespace vesk::curvekernels
