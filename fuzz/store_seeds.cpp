// Seeds for the fuzz targets from the sample resource store: the host tool's
// own negotiations (colour with and without calibration and gamma, every
// screening mode at several resolution pairs), each written as a bundle in
// the layout its target reads (bundle.h and the targets' headers).
//
// Usage: tintkern_store_seeds OUT_DIR   (writes OUT_DIR/<target>/store-*)
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "colour_choice.h"
#include "host.h"
#include "sample_store.h"

namespace fs = std::filesystem;
using tktool::Bytes;

namespace {

// Collects the output of one run: the root directory, and a count of bundles that decides the exit
// status of main.
struct Seeds {
    fs::path dir;
    size_t written = 0;

    // Every piece goes out as a four-byte length and then its bytes. An empty piece is therefore
    // four zero bytes and still holds its place, which matters because the targets find pieces by
    // index. A file of the same name is replaced.
    void Write(const std::string &target, const std::string &name, const std::vector<Bytes> &pieces) {
        fs::create_directories(dir / target);
        std::ofstream out(dir / target / name, std::ios::binary);
        for (const Bytes &p : pieces) {
            const auto n = static_cast<uint32_t>(p.size());
            // The shifts give little-endian order on any machine: 300 bytes become 2C 01 00 00.
            const char size[4] = {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                                  static_cast<char>(n >> 24)};
            out.write(size, 4);
            out.write(reinterpret_cast<const char *>(p.data()), static_cast<std::streamsize>(p.size()));
        }
        ++written;
    }
};

void Append(Bytes &b, const void *data, size_t size) {
    const auto *p = static_cast<const uint8_t *>(data);
    b.insert(b.end(), p, p + size);
}

// The type of the argument sets how many bytes are written, so callers cast to the width the
// target reads.
template <typename T>
void AppendValue(Bytes &b, T v) {
    Append(b, &v, sizeof v);
}

// The colour targets' first piece: the 14 ColourParams words, the 13
// ColourSelect words, the option byte, the gamma word.
Bytes ColourHead(const tktool::ColourSettings &s) {
    const ColourParams params = tktool::ColourParamsOf(s);
    const ColourSelect select = tktool::ColourSelectOf(s);
    Bytes head;
    // Stops after 14 words because the next member, options, is a pointer, and an address means
    // nothing in a seed file.
    Append(head, &params, 14 * sizeof(uint32_t));
    Append(head, &select, sizeof select);
    uint8_t options = 0;
    // Either setting turns on bit 0: gamma alone gives 3, calibration alone 9, both 11.
    if (s.gamma != 0) options |= 1 | 2;
    if (s.calibrate) options |= 1 | 8;
    AppendValue(head, options);
    AppendValue(head, s.gamma);
    return head;
}

// The series targets' first piece: the 13 HalftoneParams words, then the
// record fields the halftone half reads.
Bytes SeriesHead(const HalftoneParams &p, const LutRecord &lut) {
    Bytes head;
    // These 52 bytes put the channel byte at kLutFieldsOffset, where ReadLut in halftone_fuzz.cpp
    // starts. The order and widths below must stay in step with it.
    Append(head, &p, sizeof p);
    // Undoes ReadLut's 1 + byte % 8: 6 channels are stored as 5 and read back as 6. This holds for
    // 1 to 8 channels.
    AppendValue(head, static_cast<uint8_t>(lut.channels - 1));
    AppendValue(head, static_cast<int16_t>(lut.limitLight));
    AppendValue(head, static_cast<int16_t>(lut.limitDark));
    // Undoes 2 + byte % 63, so 17 is stored as 15; counts from 2 to 64 survive. One count is
    // enough, as ReadLut uses it for three axes and sets the fourth to 1.
    AppendValue(head, static_cast<uint8_t>(lut.gridCount[0] - 2));
    Append(head, lut.axis1, 64);
    Append(head, lut.axis2, 64);
    Append(head, lut.axis3, 64);
    Append(head, lut.blackTable, 256);
    AppendValue(head, lut.tableCode);
    return head;
}

// Keeps the order of the steps, because a series target hands over one piece per resource call.
std::vector<Bytes> Resources(const tktool::ResourceStore &store, const std::vector<tktool::NegotiationStep> &steps) {
    std::vector<Bytes> out;
    for (const auto &s : steps) out.push_back(store.Get(s.resourceId));
    return out;
}

void ColourSeeds(const tktool::ResourceStore &store, const tktool::ColourSession &session,
                 const tktool::ColourSettings &s, const std::string &name, Seeds &seeds) {
    const Bytes head = ColourHead(s);
    const Bytes ink = s.calibrate ? tktool::Encode(store.InkCodeRecord()) : Bytes{};
    Bytes pick;
    AppendValue(pick, session.TableResourceId());
    AppendValue(pick, session.Lut().tableCode);
    const std::vector<Bytes> resources = Resources(store, session.Steps());
    // With no resources, at() throws before anything is written, and main reports the variant as
    // giving no seed.
    seeds.Write("fuzz_directory", name, {head, ink, pick, resources.at(0)});
    if (resources.size() > 1) seeds.Write("fuzz_table_load", name, {head, ink, pick, resources[1]});
    std::vector<Bytes> all = {head, ink, pick};
    all.insert(all.end(), resources.begin(), resources.end());
    seeds.Write("fuzz_colour_negotiation", name, all);
}

// bandPairs is tested first, so a band mode goes to fuzz_series7 whatever its dot depth.
const char *SeriesTarget(const tktool::ScreeningMode &mode) {
    if (mode.bandPairs) return "fuzz_series7";
    return mode.dotBits == 1 ? "fuzz_series8" : "fuzz_series36";
}

void SeriesSeeds(const tktool::ResourceStore &store, const tktool::ScreeningMode &mode,
                 const tktool::ColourSession &colour, Seeds &seeds) {
    static const uint32_t kPairs[][2] = {{360, 360}, {720, 720}, {1440, 720}, {720, 360}, {2880, 720}};
    constexpr uint32_t kMaxPixels = 256;
    const LutRecord &lut = colour.Lut();
    const Bytes table(lut.table, lut.table + colour.TableBytes());
    // Without a screening header the piece is empty, which the target reads as none.
    const Bytes header = lut.screenHeader != nullptr
                             ? Bytes(lut.screenHeader, lut.screenHeader + colour.ScreenHeaderLength())
                             : Bytes{};
    for (const auto &pair : kPairs) {
        try {
            // Built before any output, so a pair refused here leaves no file behind.
            const tktool::HalftoneSession session(store, mode, pair[0], pair[1], kMaxPixels, &lut);
            const HalftoneParams p = tktool::HalftoneParamsOf(mode, pair[0], pair[1], kMaxPixels);
            // The empty fourth piece means there is no second record. It also keeps the resources
            // starting at index 4, the target's kFirstResource.
            std::vector<Bytes> pieces = {SeriesHead(p, lut), table, header, Bytes{}};
            const std::vector<Bytes> resources = Resources(store, session.Steps());
            pieces.insert(pieces.end(), resources.begin(), resources.end());
            seeds.Write(SeriesTarget(mode), "store-" + mode.name + "-" + std::to_string(pair[0]) + "x" +
                                                std::to_string(pair[1]),
                        pieces);
        } catch (const std::exception &) {
            // A pair the mode does not screen gives no seed.
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::cerr << "usage: tintkern_store_seeds OUT_DIR\n";
        return 2;
    }
    try {
        Seeds seeds{argv[1]};
        const fs::path storeDir = seeds.dir / "store";
        // The store is written to disk and opened again, so the sessions below work from the files
        // in OUT_DIR/store.
        tktool::WriteStore(tktool::BuildSampleStore(), storeDir);
        const auto store = tktool::ResourceStore::Open(storeDir);

        struct Variant {
            const char *name;
            int32_t gamma;
            bool calibrate;
        };
        const Variant variants[] = {{"plain", 0, false}, {"gamma", 180, false}, {"calibrated", 0, true}};
        for (const auto &mode : tktool::ScreeningModes()) {
            for (const Variant &v : variants) {
                tktool::ColourOptions o;
                o.gamma = v.gamma;
                o.calibrate = v.calibrate;
                // Outside the inner try: a failure here ends the run with status 1, while a
                // failing session costs only its variant.
                const tktool::ColourSettings s = tktool::ResolveColour(store, o, &mode);
                try {
                    const tktool::ColourSession colour(store, s);
                    ColourSeeds(store, colour, s, "store-" + mode.name + "-" + v.name, seeds);
                    // Series seed names carry the mode and the resolution pair but not the
                    // variant, so a second variant would overwrite the files of the first.
                    if (!v.calibrate && v.gamma == 0) SeriesSeeds(store, mode, colour, seeds);
                } catch (const std::exception &e) {
                    std::cerr << "no seed for mode " << mode.name << " (" << v.name << "): " << e.what() << "\n";
                }
            }
        }
        std::cout << seeds.written << " seeds from the sample store\n";
        // Skipped variants do not fail the run as long as one seed was written.
        return seeds.written > 0 ? 0 : 1;
    } catch (const std::exception &e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
