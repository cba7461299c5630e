// Resource formats the host hands to the library: a record per kind, its
// encoding to bytes, its decoding from bytes and its readable JSON form.
// Decoding is strict about lengths: a resource that does not hold what its
// fields claim is refused with a message, never read beyond its end.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "json.h"
#include "tintkern/formats.h"

namespace tktool {

// A resource that cannot be decoded; the message says what is wrong.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ResourceKind {
    ColourDirectory,
    ColourTable,
    IdentifierList,
    DitherMatrix,
    DotSplit,
    DotTable,
    Grid,
    SlotMap,
    ReferenceCodes,
    CalibrationCurves,
    InkCodes,
};

std::string_view KindName(ResourceKind kind);
std::optional<ResourceKind> KindFromName(std::string_view name);
std::vector<std::string_view> KindNames();

// ---- Colour directory (text) ----------------------------------------------

struct DirectoryEntry {
    int32_t resourceId = 0;
    int32_t tableCode = 0;
    std::string name3, name4;
    int32_t value5 = 0, value6 = 0;
    std::string name7;
    int32_t value8 = 0, value9 = 0;
};

struct ColourDirectory {
    std::string preamble;  // text before the two slashes
    int32_t version = 200; // below 300 the version line carries no number
    std::string heading;
    std::vector<DirectoryEntry> entries;
    std::vector<std::string> list3;
    int32_t base4 = 0;
    std::vector<std::string> list4;
    std::vector<std::string> list7;
    std::string selection;
};

// ---- Colour table resource ------------------------------------------------

constexpr uint32_t kScreeningMagic = TK_FMT_SCREENING_MAGIC;
constexpr size_t kTableLabelBytes = 15;

// The screening header that travels inside a colour table resource.  The
// builder writes kind 2 headers; decoding recognises kinds 1 and 2 and keeps
// the raw bytes of any other.
struct ScreeningHeader {
    Bytes raw;
    int Kind() const;  // 1, 2, or -1 when unrecognised
    int16_t Variant() const;
    int16_t FirstId() const;   // offset 16
    int16_t SecondId() const;  // offset 18
    static ScreeningHeader MakeKind2(int16_t variant, int16_t firstId, int16_t secondId,
                                     uint32_t length = 32);
};

struct ColourTable {
    std::string label;  // up to 15 bytes at offset 0 (not read by the library)
    uint8_t tableType = 0;
    uint8_t tableKind = 0;
    uint8_t primaryCut[4] = {0, 0, 0, 0};
    int8_t hueShift[3] = {0, 0, 0};
    int8_t saturationBoost = 0;
    int8_t secondaryCut[3] = {0, 0, 0};
    int16_t limitLight = 100, limitDark = 100;
    int16_t auxB[3] = {0, 0, 0};
    int16_t auxA[4] = {0, 0, 0, 0};
    uint8_t gridCount[4] = {0, 0, 0, 1};  // N1..N4 (N4 1 unless four inputs)
    uint8_t channels = 0;
    std::vector<uint8_t> axes[4];  // axis 4 only for four-input tables
    Bytes data;                    // N1 x N2 x N3 x N4 x channels
    Bytes greyLine;                // three-input tables: N1 bytes
    Bytes greyValues;              // types 50 and 51: N1 x channels
    Bytes greyCurve;               // type 51: 256 bytes
    std::optional<ScreeningHeader> screenHeader;

    bool FourInputs() const { return tableType == 128; }
    size_t Entries() const;
};

// ---- Halftone resources ---------------------------------------------------

struct IdentifierList {
    std::vector<uint16_t> ids;  // without the end mark
};

struct DitherMatrix {
    uint32_t width = 0, height = 0;  // 1 to 256
    std::vector<uint16_t> values;    // row after row
};

// A screening data block whose entries are byte triples (small, medium and
// large dot amounts): the dot split resource of the two-bit monochrome modes
// (256 or 512 entries) and the dot table resource of the band mode (512).
struct DotTriples {
    struct Triple {
        uint8_t small = 0, medium = 0, large = 0;
        bool operator==(const Triple &) const = default;
    };
    std::vector<Triple> triples;
};

struct GridResource {
    std::vector<uint8_t> positions;
};

// ---- Calibration resources ------------------------------------------------

struct SlotMap {
    struct Record {
        uint8_t codeSet = 0;
        std::vector<uint8_t> values;
    };
    std::vector<Record> records;
};

struct ReferenceCodes {
    bool explicitKind = false;  // false: code kind 1, implied by a first code of 30 to 70
    uint8_t codeKind = 1;
    std::vector<uint8_t> codes;
};

struct CalibrationCurves {
    std::vector<std::vector<uint8_t>> curves;  // 256 bytes each
};

// The host's ink-code record (option tag 512), kept in the store's manifest.
struct InkCodes {
    uint8_t codeSet = 0;
    std::vector<uint8_t> codes;
};

// ---- Encoding, decoding, JSON ---------------------------------------------

Bytes Encode(const ColourDirectory &r);
Bytes Encode(const ColourTable &r);
Bytes Encode(const IdentifierList &r);
Bytes Encode(const DitherMatrix &r);
Bytes Encode(const DotTriples &r);
Bytes Encode(const GridResource &r);
Bytes Encode(const SlotMap &r);
Bytes Encode(const ReferenceCodes &r);
Bytes Encode(const CalibrationCurves &r);
Bytes Encode(const InkCodes &r);

ColourDirectory DecodeColourDirectory(const Bytes &b);
ColourTable DecodeColourTable(const Bytes &b);
IdentifierList DecodeIdentifierList(const Bytes &b);
DitherMatrix DecodeDitherMatrix(const Bytes &b);
DotTriples DecodeDotTriples(const Bytes &b);
GridResource DecodeGrid(const Bytes &b);
SlotMap DecodeSlotMap(const Bytes &b);
ReferenceCodes DecodeReferenceCodes(const Bytes &b);
CalibrationCurves DecodeCalibrationCurves(const Bytes &b);
InkCodes DecodeInkCodes(const Bytes &b);

Json ToJson(const ColourDirectory &r);
Json ToJson(const ColourTable &r);
Json ToJson(const ScreeningHeader &r);
Json ToJson(const IdentifierList &r);
Json ToJson(const DitherMatrix &r);
Json ToJson(const DotTriples &r);
Json ToJson(const GridResource &r);
Json ToJson(const SlotMap &r);
Json ToJson(const ReferenceCodes &r);
Json ToJson(const CalibrationCurves &r);
Json ToJson(const InkCodes &r);

// Decodes bytes of the given kind to their JSON form ({"kind": ..., fields}).
Json DecodeToJson(ResourceKind kind, const Bytes &b);

// Guesses the kind of a resource from its bytes alone, when it can.
std::optional<ResourceKind> GuessKind(const Bytes &b);
// The kind the negotiation itself fixes for some identifiers: 980 the slot
// map, 990 the reference codes, a multiple of 1000 plus 900 a calibration
// directory.
std::optional<ResourceKind> KindOfFixedIdentifier(int64_t id);

// Shortens long arrays of a decoded resource for reading: an array longer than
// `limit` becomes {"length": n, "first": [...], "crc32": "..."}.
Json Abbreviate(const Json &j, size_t limit = 64);

// JSON with two-space indentation, arrays of plain values on one line.
std::string Pretty(const Json &j);

std::string Hex(const uint8_t *data, size_t n);
uint32_t Crc32(const uint8_t *data, size_t n);

}  // namespace tktool
