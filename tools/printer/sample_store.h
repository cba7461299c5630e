// The sample printer's resource store, built by profiling the printer's own
// prints, and a store opened for a command, built first when it is missing.
#pragma once

#include <filesystem>

#include "store.h"

namespace tktool {

// The sample store of the project's own seven-ink printer, generated
// deterministically.
BuiltStore BuildSampleStore();

// Opens the store at `dir`, building the sample store there first when it is
// missing and `buildIfMissing` is set.
ResourceStore OpenStore(const std::filesystem::path &dir, bool buildIfMissing);

}  // namespace tktool
