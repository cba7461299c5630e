// What several commands share: their output folders and text files, the inks
// a mode prints as the simulated print sees them, the width a session is
// negotiated for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host.h"
#include "preview.h"

namespace tktool {

// Throws StoreError naming the folder.
void MakeDir(const std::filesystem::path &dir);
void WriteText(const std::filesystem::path &path, const std::string &text);

// Opens the store at `dir`; the default store is built there first when it
// is missing, one named otherwise must exist.
ResourceStore OpenCommandStore(const std::filesystem::path &dir);

// Writes each warning on standard error.
void Warn(const std::vector<std::string> &warnings);

std::vector<PreviewInk> InksForMode(const ResourceStore &store, const ScreeningMode &mode);

// Pixels a row of `width` asks of a halftone session in `mode`.
uint32_t MaxPixelsFor(const ScreeningMode &mode, uint32_t width);

}  // namespace tktool
