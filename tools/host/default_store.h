// Where the resource store lives when a command is not told: one place for
// every command and every front end of the tool.
#pragma once

#include <filesystem>

namespace tktool {

// $TINTKERN_STORE when set; else tintkern/store in the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share); else ./tintkern-store when there is
// no home either.
std::filesystem::path DefaultStoreDir();

}  // namespace tktool
