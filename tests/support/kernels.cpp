/*
 * Picks the kernels from two environment variables, plain winning when both are set, and turns a
 * choice into one library switch call on a context.
 */
#include "support/kernels.h"

#include <cstdlib>
#include <cstring>

namespace tktest {
namespace {

// Just the exact text 1 counts; unset, empty or "true" all read as no.
bool Asked(const char *variable) {
    const char *v = std::getenv(variable);
    return v != nullptr && std::strcmp(v, "1") == 0;
}

}  // namespace

Kernels KernelsFromEnvironment() {
    if (Asked("TINTKERN_PLAIN_KERNELS")) return Kernels::Plain;
    return FastKernels();
}

Kernels FastKernels() { return Asked("TINTKERN_SCALAR_KERNELS") ? Kernels::Scalar : Kernels::Fastest; }

TkStatus UseKernels(void *halftone, Kernels kernels) {
    if (kernels == Kernels::Scalar) return HalftoneScalarKernels(halftone, 1);
    return HalftonePlainKernels(halftone, kernels == Kernels::Plain ? 1 : 0);
}

const char *KernelsName(Kernels kernels) {
    switch (kernels) {
        case Kernels::Fastest: return "fastest kernels";
        case Kernels::Scalar: return "scalar kernels";
        case Kernels::Plain: return "plain kernels";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

}  // namespace tktest
