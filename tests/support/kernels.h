// The kernel variants a test screens a context with, and what the
// environment asks for: TINTKERN_PLAIN_KERNELS=1 the plain kernels,
// TINTKERN_SCALAR_KERNELS=1 the scalar fast kernels (those of a processor
// without AVX2, forced on one that has it).  The library itself reads no
// environment.
#pragma once

#include "tintkern/tintkern.h"

namespace tktest {

// The fastest kernels (the library's default), the scalar fast kernels
// (HalftoneScalarKernels) or the plain ones (HalftonePlainKernels).
enum class Kernels { Fastest, Scalar, Plain };

// The kernels the environment asks for; the fastest when it asks for none.
Kernels KernelsFromEnvironment();

// The fast kernels that a test compares with the plain ones: the scalar
// ones under TINTKERN_SCALAR_KERNELS=1, else the fastest.
Kernels FastKernels();

// Makes the context screen with `kernels` from its next Halftone call on.
TkStatus UseKernels(void *halftone, Kernels kernels);

// "fastest kernels", "scalar kernels", "plain kernels".
const char *KernelsName(Kernels kernels);

}  // namespace tktest
