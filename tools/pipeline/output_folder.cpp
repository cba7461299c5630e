/*
 * Decides whether a folder may be written into and gets it ready for a run. Both steps rest on a
 * mark file: IsOwnOutput reads it back to recognise a folder from an earlier run, and
 * PrepareOutputFolder writes it once the folder exists. CheckOutputFolder only looks and throws,
 * so it has to come before PrepareOutputFolder, which deletes without asking again.
 */
#include "output_folder.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "json.h"
#include "status.h"

namespace tktool {

namespace fs = std::filesystem;

namespace {

bool IsOwnOutput(const fs::path &dir) {
    // A mark that cannot be opened, is not valid JSON or is not an object counts as someone else's
    // folder; parsing is told not to throw.
    std::ifstream in(dir / kOutputMark, std::ios::binary);
    if (!in) return false;
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const Json mark = Json::parse(text, nullptr, false);
    return mark.is_object() && mark.value("tool", "") == "tintkern";
}

[[noreturn]] void Refuse(const fs::path &dir, const std::string &why, const std::error_code &ec) {
    throw std::runtime_error(dir.string() + ": " + why + ": " + ec.message());
}

}  // namespace

void CheckOutputFolder(const fs::path &dir, bool force, const fs::path &keep) {
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(fs::absolute(dir, ec), ec);
    const fs::path kept = fs::weakly_canonical(fs::absolute(keep, ec), ec);
    // Compares whole path components, so "out" holds "out/store" but not "out2". Reaching the end
    // of `folder` means `keep` is the folder itself or lies below it. `force` does not lift this.
    if (!ec && std::mismatch(folder.begin(), folder.end(), kept.begin(), kept.end()).first == folder.end())
        throw UsageError(keep.string() + " lies inside " + dir.string() +
                         ", which a run replaces whole; name another output folder or store");
    const fs::file_status status = fs::status(dir, ec);
    if (!fs::exists(status)) return;
    if (!fs::is_directory(status)) throw UsageError(dir.string() + " is not a folder");
    if (force || IsOwnOutput(dir) || fs::is_empty(dir, ec)) return;
    throw UsageError(dir.string() +
                     " is not empty and not an output of tintkern; name another folder, or pass --force to write "
                     "into it anyway");
}

void PrepareOutputFolder(const fs::path &dir, const std::string &command, const std::string &version) {
    std::error_code ec;
    if (fs::exists(dir, ec) && IsOwnOutput(dir)) {
        for (const auto &entry : fs::directory_iterator(dir, ec)) {
            fs::remove_all(entry.path(), ec);
            if (ec) Refuse(entry.path(), "cannot remove the earlier output", ec);
        }
        // Reports a failure to open or step through the listing; failed removals have already
        // thrown inside the loop.
        if (ec) Refuse(dir, "cannot read the folder", ec);
    }
    fs::create_directories(dir, ec);
    if (ec) Refuse(dir, "cannot create the folder", ec);
    const Json mark = {{"tool", "tintkern"}, {"command", command}, {"version", version}};
    std::ofstream out(dir / kOutputMark, std::ios::binary | std::ios::trunc);
    out << mark.dump() << "\n";
    // The stream keeps its error state, so this one test covers opening, writing and flushing.
    if (!out.flush()) throw std::runtime_error((dir / kOutputMark).string() + ": cannot be written");
}

}  // namespace tktool
