// The resource store: a folder of resource files named by their decimal
// identifier ("1001.res") and a manifest ("manifest.json") that names the
// entry resources, the inks and the keys of the directory.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "resources.h"

namespace tktool {

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct InkInfo {
    std::string name;
    std::string symbol;
    int tableChannel = 0;  // byte of a colour table entry
    int plane = 0;         // output plane of the colour screening modes
    std::array<uint8_t, 3> rgb{};  // sRGB colour of the ink on paper
};

// One resource of a store as the builder made it: its bytes and the record
// they were encoded from, in readable form.
struct BuiltResource {
    int32_t id = 0;
    ResourceKind kind{};
    std::string description;
    Bytes bytes;
    Json model;  // {"kind": ..., fields}, as `resources inspect` prints it
};

struct BuiltStore {
    std::vector<BuiltResource> resources;
    Json manifest;
};

// Writes a built store into `dir` (created if needed); existing resource files
// of the same names are replaced.
void WriteStore(const BuiltStore &store, const std::filesystem::path &dir);

std::string ResourceFileName(int32_t id);
constexpr const char *kManifestName = "manifest.json";

class ResourceStore {
public:
    // Throws StoreError naming the folder or file when the store cannot be read.
    static ResourceStore Open(const std::filesystem::path &dir);
    static bool Exists(const std::filesystem::path &dir);

    const std::filesystem::path &Dir() const { return dir_; }
    std::filesystem::path PathOf(int32_t id) const { return dir_ / ResourceFileName(id); }
    // The bytes of a resource; throws StoreError naming the missing file.
    const Bytes &Get(int32_t id) const;
    bool Has(int32_t id) const;
    std::optional<ResourceKind> KindOf(int32_t id) const;

    const Json &Manifest() const { return manifest_; }
    int32_t ColourDirectoryId() const;
    // Identifier list of a screening mode ("3", "6", "8-mono", "8-colour", "7").
    int32_t IdentifierListId(const std::string &mode) const;
    const std::vector<InkInfo> &Inks() const { return inks_; }
    const InkInfo &BlackInk() const;
    InkCodes InkCodeRecord() const;
    // Directory key of a named choice, e.g. Key("media", "Photo").
    std::optional<int32_t> Key(const std::string &group, const std::string &name) const;

private:
    std::filesystem::path dir_;
    Json manifest_;
    std::vector<InkInfo> inks_;
    std::map<int32_t, ResourceKind> kinds_;
    // Resources read so far; the pages of a job read it from several threads.
    mutable std::map<int32_t, Bytes> cache_;
    std::shared_ptr<std::mutex> cacheLock_ = std::make_shared<std::mutex>();
};

Bytes ReadFileBytes(const std::filesystem::path &path);
void WriteFileBytes(const std::filesystem::path &path, const Bytes &bytes);

}  // namespace tktool
