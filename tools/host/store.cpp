/*
 * Writes a built store to a folder and reads one back. Open parses the manifest once and copies
 * the inks and resource kinds into members; the other manifest lookups go to the kept JSON on each
 * call. Resource bytes are read from disk on the first Get and kept in a cache guarded by a mutex,
 * since several threads may ask at once. Failures from files and from the manifest's JSON reach
 * the caller as StoreError with the path in the message.
 */
#include "store.h"

#include <fstream>
#include <iterator>

namespace tktool {

namespace fs = std::filesystem;

Bytes ReadFileBytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw StoreError(path.string() + ": cannot open for reading");
    Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The iterators simply stop at a read error, as they do at the end of the file, so the stream
    // has to be asked which it was. An empty file gives an empty result.
    if (in.bad()) throw StoreError(path.string() + ": read error");
    return b;
}

void WriteFileBytes(const fs::path &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw StoreError(path.string() + ": cannot open for writing");
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw StoreError(path.string() + ": write error");
}

std::string ResourceFileName(int32_t id) { return std::to_string(id) + ".res"; }

void WriteStore(const BuiltStore &store, const fs::path &dir) {
    std::error_code ec;
    // A folder that is already there is not an error.
    fs::create_directories(dir, ec);
    if (ec) throw StoreError(dir.string() + ": cannot create the folder: " + ec.message());
    for (const auto &r : store.resources) WriteFileBytes(dir / ResourceFileName(r.id), r.bytes);
    // The manifest goes last because Exists and Open go by it: a new folder whose writing broke
    // off earlier does not pass for a store.
    const std::string text = Pretty(store.manifest);
    WriteFileBytes(dir / kManifestName, Bytes(text.begin(), text.end()));
}

bool ResourceStore::Exists(const fs::path &dir) {
    // With an error code the check answers false for a path it cannot examine, instead of
    // throwing.
    std::error_code ec;
    return fs::is_regular_file(dir / kManifestName, ec);
}

ResourceStore ResourceStore::Open(const fs::path &dir) {
    ResourceStore s;
    s.dir_ = dir;
    const fs::path manifestPath = dir / kManifestName;
    if (!Exists(dir)) throw StoreError(manifestPath.string() + ": no resource store here (manifest missing)");
    const Bytes text = ReadFileBytes(manifestPath);
    try {
        s.manifest_ = Json::parse(text.begin(), text.end());
        for (const auto &ink : s.manifest_.at("inks")) {
            InkInfo info;
            info.name = ink.at("name").get<std::string>();
            info.symbol = ink.at("symbol").get<std::string>();
            info.tableChannel = ink.at("tableChannel").get<int>();
            info.plane = ink.at("plane").get<int>();
            const auto rgb = ink.at("rgb").get<std::vector<int>>();
            // Thrown inside the try block on purpose: the second handler below adds the manifest's
            // path to the message.
            if (rgb.size() != 3) throw StoreError("ink colour needs three values");
            for (int i = 0; i < 3; ++i) info.rgb[i] = static_cast<uint8_t>(rgb[i]);
            s.inks_.push_back(info);
        }
        for (const auto &r : s.manifest_.at("resources")) {
            const auto kind = KindFromName(r.at("kind").get<std::string>());
            // A kind name this program does not know is skipped, not refused; KindOf then gives no
            // value for that id, while Get can still read its file. If an id is listed twice, the
            // last known kind wins.
            if (kind) s.kinds_[r.at("id").get<int32_t>()] = *kind;
        }
    } catch (const Json::exception &e) {
        throw StoreError(manifestPath.string() + ": malformed manifest: " + e.what());
    } catch (const StoreError &e) {
        throw StoreError(manifestPath.string() + ": malformed manifest: " + e.what());
    }
    // The mutex is held through a pointer, which keeps the store movable so that it can be
    // returned by value.
    return s;
}

bool ResourceStore::Has(int32_t id) const {
    {
        // The lock covers only the cache lookup; the file check after it touches no shared state.
        const std::lock_guard lock(*cacheLock_);
        if (cache_.count(id) != 0) return true;
    }
    std::error_code ec;
    return fs::is_regular_file(PathOf(id), ec);
}

// A resource stays where it was put until the store goes, so its reference
// outlives the lock.
const Bytes &ResourceStore::Get(int32_t id) const {
    // Held through the file read as well, so two threads asking for the same new id read it once,
    // the second finding it in the cache.
    const std::lock_guard lock(*cacheLock_);
    auto it = cache_.find(id);
    if (it != cache_.end()) return it->second;
    std::error_code ec;
    if (id < 0 || !fs::is_regular_file(PathOf(id), ec))
        throw StoreError(PathOf(id).string() + ": resource " + std::to_string(id) +
                         " is not in the store");
    return cache_.emplace(id, ReadFileBytes(PathOf(id))).first->second;
}

std::optional<ResourceKind> ResourceStore::KindOf(int32_t id) const {
    auto it = kinds_.find(id);
    if (it == kinds_.end()) return std::nullopt;
    return it->second;
}

int32_t ResourceStore::ColourDirectoryId() const {
    try {
        return manifest_.at("colourDirectory").get<int32_t>();
    } catch (const Json::exception &) {
        throw StoreError((dir_ / kManifestName).string() + ": no colour directory named");
    }
}

int32_t ResourceStore::IdentifierListId(const std::string &mode) const {
    try {
        return manifest_.at("identifierLists").at(mode).get<int32_t>();
    } catch (const Json::exception &) {
        throw StoreError((dir_ / kManifestName).string() + ": no identifier list for mode " + mode);
    }
}

// Falls back to the first ink of the manifest when none has the symbol K. The reference points
// into the store's own list and lives as long as the store.
const InkInfo &ResourceStore::BlackInk() const {
    for (const auto &ink : inks_)
        if (ink.symbol == "K") return ink;
    if (inks_.empty()) throw StoreError((dir_ / kManifestName).string() + ": no inks");
    return inks_.front();
}

InkCodes ResourceStore::InkCodeRecord() const {
    try {
        InkCodes r;
        r.codeSet = manifest_.at("inkCodes").at("codeSet").get<uint8_t>();
        r.codes = manifest_.at("inkCodes").at("codes").get<std::vector<uint8_t>>();
        return r;
    } catch (const Json::exception &) {
        throw StoreError((dir_ / kManifestName).string() + ": no ink-code record");
    }
}

// A missing group, a missing name or a value that is not an integer gives no value, where the
// other manifest lookups throw.
std::optional<int32_t> ResourceStore::Key(const std::string &group, const std::string &name) const {
    const auto keys = manifest_.find("keys");
    if (keys == manifest_.end()) return std::nullopt;
    const auto g = keys->find(group);
    if (g == keys->end()) return std::nullopt;
    const auto v = g->find(name);
    if (v == g->end() || !v->is_number_integer()) return std::nullopt;
    return v->get<int32_t>();
}

}  // namespace tktool
