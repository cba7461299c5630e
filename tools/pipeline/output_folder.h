// Output folders the tool owns.  A folder the tool writes into is marked as
// its own, so that a later run replaces it whole (no file of an earlier run
// left beside the new ones) and a folder of someone else's files is never
// mixed into unless asked.
#pragma once

#include <filesystem>
#include <string>

namespace tktool {

// The mark of a folder the tool made: a small JSON file naming the tool,
// the command and its version.
constexpr const char *kOutputMark = ".tintkern-output";

// Whether `dir` can be written into: missing, empty, one of the tool's own
// outputs, or (with `force`) any folder; and `keep` (the store a run reads)
// lies outside it, since a run replaces the folder whole.  Throws
// UsageError otherwise, touching nothing.
void CheckOutputFolder(const std::filesystem::path &dir, bool force, const std::filesystem::path &keep);

// Makes `dir` ready for a run: created when missing, emptied when it is an
// earlier output of the tool's, left as it is otherwise (a folder taken
// with `force` keeps its other files), and marked as the tool's.  Call
// CheckOutputFolder first.  Throws std::runtime_error naming the folder
// when the file system refuses.
void PrepareOutputFolder(const std::filesystem::path &dir, const std::string &command, const std::string &version);

}  // namespace tktool
