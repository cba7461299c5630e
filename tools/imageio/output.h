// Output files written as a page is screened: each under a temporary name
// until the whole page is done, then renamed, so that a failed page leaves
// nothing that looks complete.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dot_planes.h"
#include "image.h"

namespace tktool {

// Temporary names of a page's files and their renaming on success.  Files
// not committed are removed when the object goes.
class PendingFiles {
public:
    PendingFiles() = default;
    ~PendingFiles();
    PendingFiles(const PendingFiles &) = delete;
    PendingFiles &operator=(const PendingFiles &) = delete;

    // Where to write the file that becomes `final`: beside it, hidden, marked
    // as partial.
    std::filesystem::path Add(const std::filesystem::path &final);
    // Renames every file to its final name, all or none: when one cannot be
    // put in place, those put before it are removed again.  Throws ImageError.
    void Commit();

private:
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> files_;  // temporary, final
    bool committed_ = false;
};

// One ink's dots as written out: its plane, its name in file names, the
// printer's name for it.
struct PlaneName {
    uint32_t plane;
    std::string file;  // "light-cyan"
    std::string ink;   // "light cyan"
};

// Where the rows of dots go as they are produced: every plane of a print row
// at once, plane p at row + p x planeStride, packed as the library writes it.
class PlaneWriter {
public:
    virtual ~PlaneWriter() = default;
    virtual void AddRow(const uint8_t *row, size_t planeStride) = 0;
    virtual void Finish() = 0;  // all rows added; completes the files
};

// One grey PNG per plane (`plane<p>-<ink>.png`, 1 or 2 bits, white where
// there is no dot), written a row at a time.
std::unique_ptr<PlaneWriter> PngPlanes(const std::filesystem::path &dir, const std::vector<PlaneName> &planes,
                                       uint32_t width, uint32_t height, int bits, Dpi dpi, PendingFiles &pending,
                                       std::vector<std::string> &files);

// The planes kept in memory: every row added is copied into `planes` (made
// for the page's width, height, bits and planes), which must outlive the
// writer.
std::unique_ptr<PlaneWriter> MemoryPlanes(DotPlanes &planes);

// One multi-page TIFF of the separations: a page per plane, named by its ink,
// 1 or 2 bits a dot (0 no dot, the largest code the largest dot; white is
// zero), with the print resolution.  Each page is written in strips as the
// rows come, into a file of its own, and the pages are joined by copying
// their compressed strips when the last row is in.
std::unique_ptr<PlaneWriter> TiffPlanes(const std::filesystem::path &file, const std::vector<PlaneName> &planes,
                                        uint32_t width, uint32_t height, int bits, uint32_t xdpi, uint32_t ydpi,
                                        PendingFiles &pending);

// A separation as read back from a TIFF page, one code a dot.
struct TiffSeparation {
    std::string name;
    uint32_t width = 0, height = 0;
    int bits = 0;
    double xdpi = 0, ydpi = 0;
    std::vector<uint8_t> codes;
};
std::vector<TiffSeparation> ReadTiffSeparations(const std::filesystem::path &file);

}  // namespace tktool
