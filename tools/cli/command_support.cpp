/*
 * Small helpers the commands share: they create folders, write text, open the store, print
 * warnings and turn a screening mode into its inks and row width.
 */
#include "command_support.h"

#include <iostream>

#include "default_store.h"
#include "sample_store.h"

namespace tktool {

namespace fs = std::filesystem;

void MakeDir(const fs::path &dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw StoreError(dir.string() + ": cannot create the folder: " + ec.message());
}

void WriteText(const fs::path &path, const std::string &text) {
    WriteFileBytes(path, Bytes(text.begin(), text.end()));
}

// Paths compare by their text, not by the folder they reach, so another spelling of the default
// folder counts as a named store.
ResourceStore OpenCommandStore(const fs::path &dir) { return OpenStore(dir, dir == DefaultStoreDir()); }

void Warn(const std::vector<std::string> &warnings) {
    for (const auto &w : warnings) std::cerr << "tintkern: warning: " << w << "\n";
}

std::vector<PreviewInk> InksForMode(const ResourceStore &store, const ScreeningMode &mode) {
    std::vector<PreviewInk> inks;
    // A mode of one plane prints in the store's black alone, as plane 0; otherwise each ink keeps
    // the plane number the store gives it.
    if (mode.planes == 1) {
        inks.push_back({0, store.BlackInk().rgb});
        return inks;
    }
    for (const auto &ink : store.Inks()) inks.push_back({static_cast<uint32_t>(ink.plane), ink.rgb});
    return inks;
}

uint32_t MaxPixelsFor(const ScreeningMode &mode, uint32_t width) {
    // The band mode screens an odd last pixel with a white neighbour, which
    // needs one column more.
    return mode.bandPairs ? width + 1 : width;
}

}  // namespace tktool
