// The block curves for AVX2. Only this file is compiled for AVX2 (see vesk/CMakeLists.txt), and
// it must define no symbol that another file defines too: the linker keeps one copy of a shared
// inline function, and an AVX2 copy would then run on processors without AVX2. Everything here
// is a member of KernelSet<xsimd::avx2>; the sine, whose range reduction is such a shared
// function, comes from the SSE2 set.
#include "vesk/dsp/CurveKernelsImpl.h"

namespace vesk::curvekernels
{
extern const Kernels avx2KernelSet;
constexpr Kernels avx2KernelSet = KernelSet<xsimd::avx2>::kernels<false> ("AVX2");
} // namespace vesk::curvekernels
