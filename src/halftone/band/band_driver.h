// The band driver of mode 7: checks a Halftone call, prepares the four input
// slots and two output rows, and runs the band kernel of the resolution class.
#pragma once

#include <cstdint>

#include "halftone/band/band_kernel.h"
#include "halftone/dispatch.h"

namespace tk {

// `BandDriver` with the kernel already chosen; a null kernel is refused with
// 512 where the driver refuses a pair without a kernel.
TkStatus BandDriverWith(HalftoneContext *ctx, const HalftoneCall &call, BandKernel kernel);

}  // namespace tk
