#include "default_store.h"

#include <cstdlib>

namespace tktool {

namespace fs = std::filesystem;

fs::path DefaultStoreDir() {
    const auto set = [](const char *name) -> const char * {
        const char *v = std::getenv(name);
        return v && *v ? v : nullptr;
    };
    if (const char *store = set("TINTKERN_STORE")) return store;
    // The data folder of the user's base directories; a relative one is
    // to be ignored.
    if (const char *data = set("XDG_DATA_HOME"); data && fs::path(data).is_absolute())
        return fs::path(data) / "tintkern" / "store";
    if (const char *home = set("HOME")) return fs::path(home) / ".local" / "share" / "tintkern" / "store";
    return "tintkern-store";
}

}  // namespace tktool
