/*
 * Converts the store's resources between bytes, structs and JSON, and guesses from its bytes what
 * kind a file is. A format usually has an encoder that checks the struct before writing, a
 * decoder, and a ToJson() for reports; DecodeToJson() picks the last two by kind. Decoders that
 * follow counts or end marks read through a bounds-checked reader, so a truncated resource ends in
 * a FormatError. Decoders can accept more than encoders write, for example a dither matrix whose
 * width is not a power of two.
 */
#include "resources.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tktool {

namespace {

constexpr uint16_t kIdListEnd = TK_FMT_ID_LIST_END;
constexpr uint8_t kRecordEnd = TK_FMT_RECORD_END;
constexpr uint8_t kSequenceEnd = TK_FMT_SEQUENCE_END;
constexpr size_t kCurveBytes = 256;
constexpr size_t kScreeningBlockHeader = TK_FMT_BLOCK_ENTRIES;
constexpr int16_t kScreeningBlockTag = TK_FMT_BLOCK_FORMAT_TRIPLES;

struct KindInfo {
    ResourceKind kind;
    std::string_view name;
};
// The length is written out: an extra row needs a larger number, and a kind without a row is
// reported as "unknown".
constexpr std::array<KindInfo, 11> kKinds{{
    {ResourceKind::ColourDirectory, "colourDirectory"},
    {ResourceKind::ColourTable, "colourTable"},
    {ResourceKind::IdentifierList, "identifierList"},
    {ResourceKind::DitherMatrix, "ditherMatrix"},
    {ResourceKind::DotSplit, "dotSplit"},
    {ResourceKind::DotTable, "dotTable"},
    {ResourceKind::Grid, "grid"},
    {ResourceKind::SlotMap, "slotMap"},
    {ResourceKind::ReferenceCodes, "referenceCodes"},
    {ResourceKind::CalibrationCurves, "calibrationCurves"},
    {ResourceKind::InkCodes, "inkCodes"},
}};

// ---- little helpers for writing and reading bytes -------------------------

void PutLe16(Bytes &b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void PutLe32(Bytes &b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The colour table keeps its signed words high byte first, unlike its 32-bit offsets: -2 is
// written as FF FE, 300 as 01 2C.
void PutBe16(Bytes &b, int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    b.push_back(static_cast<uint8_t>(u >> 8));
    b.push_back(static_cast<uint8_t>(u));
}
// Overwrites bytes that are already there and does not check the size, so the buffer must reach at
// + 4 beforehand.
void SetLe32(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void SetLe16(Bytes &b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// The little-endian word at `at` (the caller has checked the size).
uint32_t Le32At(const Bytes &b, size_t at) {
    // The last byte is widened first, since shifting a promoted int by 24 could overflow it from
    // 128 up.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}

// Bounds-checked reader over a resource.
class Reader {
public:
    // Keeps only a reference and a view, so the bytes and the name have to outlive the reader.
    Reader(const Bytes &b, std::string_view what) : b_(b), what_(what) {}
    void Need(size_t at, size_t n) const {
        // Written as a subtraction after the first test, so that a huge count cannot wrap the sum
        // and pass. With 10 bytes, 4 bytes at offset 8 fail because 4 exceeds the 2 that are left.
        if (at > b_.size() || n > b_.size() - at)
            throw FormatError(std::string(what_) + ": " + std::to_string(b_.size()) +
                              " bytes, but the fields need " + std::to_string(at + n));
    }
    uint8_t U8(size_t at) const {
        Need(at, 1);
        return b_[at];
    }
    int8_t I8(size_t at) const { return static_cast<int8_t>(U8(at)); }
    uint16_t Le16(size_t at) const {
        Need(at, 2);
        return static_cast<uint16_t>(b_[at] | (b_[at + 1] << 8));
    }
    uint32_t Le32(size_t at) const {
        Need(at, 4);
        return static_cast<uint32_t>(b_[at]) | (static_cast<uint32_t>(b_[at + 1]) << 8) |
               (static_cast<uint32_t>(b_[at + 2]) << 16) |
               (static_cast<uint32_t>(b_[at + 3]) << 24);
    }
    int16_t Be16(size_t at) const {
        Need(at, 2);
        return static_cast<int16_t>(static_cast<uint16_t>((b_[at] << 8) | b_[at + 1]));
    }
    Bytes Slice(size_t at, size_t n) const {
        Need(at, n);
        return Bytes(b_.begin() + static_cast<ptrdiff_t>(at),
                     b_.begin() + static_cast<ptrdiff_t>(at + n));
    }
    size_t Size() const { return b_.size(); }

private:
    const Bytes &b_;
    std::string_view what_;
};

Json ByteArray(const Bytes &b) {
    Json a = Json::array();
    for (uint8_t v : b) a.push_back(v);
    return a;
}

// Rows of `width` bytes each.
Json ByteRows(const Bytes &b, size_t width) {
    // A width of 0 would never advance, so callers pass at least 1. Bytes left over after the last
    // full row are dropped.
    Json rows = Json::array();
    for (size_t at = 0; at + width <= b.size(); at += width)
        rows.push_back(ByteArray(Bytes(b.begin() + static_cast<ptrdiff_t>(at),
                                       b.begin() + static_cast<ptrdiff_t>(at + width))));
    return rows;
}

// ---- directory text --------------------------------------------------------

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
// NUL and 0x1A, the Ctrl-Z end mark of old text files, both end a directory text.
bool IsStop(char c) { return c == '\0' || c == '\x1a'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The number a directory token reads as: every character counts as a digit
// except "-", which makes the number negative wherever it stands.
int32_t TokenNumber(std::string_view t) {
    // The sum runs in unsigned arithmetic, so long tokens wrap instead of overflowing a signed
    // value. "12-" reads as -12, and "1A" as 27, because A counts as 65 - 48 = 17.
    uint32_t value = 0;
    int32_t sign = 1;
    for (char ch : t) {
        if (ch == '-') {
            sign = -1;
            continue;
        }
        value = value * 10u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(ch)) - 48);
    }
    return static_cast<int32_t>(static_cast<uint32_t>(sign) * value);
}

std::vector<std::string> Tokens(std::string_view line) {
    // Runs of blanks collapse, so an empty field cannot be told from a missing one; CheckName()
    // therefore has to refuse empty names when encoding.
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        if (i > start) out.emplace_back(line.substr(start, i - start));
    }
    return out;
}

std::string Join(const std::vector<std::string> &names) {
    std::string s;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) s += ' ';
        s += names[i];
    }
    return s;
}

void CheckName(const std::string &name, size_t maxLen, std::string_view list) {
    // A blank, line end or stop character inside a name would split it or cut the text short when
    // it is read back.
    if (name.empty() || name.size() > maxLen ||
        std::any_of(name.begin(), name.end(),
                    [](char c) { return IsBlank(c) || IsLineEnd(c) || IsStop(c); }))
        throw FormatError("directory name \"" + name + "\" does not fit " + std::string(list));
}

}  // namespace

std::string_view KindName(ResourceKind kind) {
    for (const auto &k : kKinds)
        if (k.kind == kind) return k.name;
    return "unknown";
}

std::optional<ResourceKind> KindFromName(std::string_view name) {
    for (const auto &k : kKinds)
        if (k.name == name) return k.kind;
    return std::nullopt;
}

std::vector<std::string_view> KindNames() {
    std::vector<std::string_view> names;
    for (const auto &k : kKinds) names.push_back(k.name);
    return names;
}

std::string Hex(const uint8_t *data, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
    }
    return s;
}

uint32_t Crc32(const uint8_t *data, size_t n) {
    // The usual reflected CRC-32, one bit at a time: the mask is all ones if the low bit is set
    // and 0 otherwise, which replaces a branch. The text 123456789 gives cbf43926, empty input 0.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// ---- colour directory -------------------------------------------------------

Bytes Encode(const ColourDirectory &r) {
    // The decoder takes the first two slashes as the end of the preamble, so a pair inside it
    // would cut it short.
    if (r.preamble.find("//") != std::string::npos)
        throw FormatError("directory preamble must not hold two slashes");
    // Version 200 has no digits of its own in the text: nothing follows the slashes, and the
    // decoder then fills in 200. Another number below 300 would be lost, hence the refusal.
    if (r.version >= 300 ? false : r.version != 200)
        throw FormatError("a directory version below 300 is written as 200");
    if (r.entries.size() > 200) throw FormatError("a directory holds at most 200 entries");
    if (r.list3.size() > 12 || r.list7.size() > 12 || r.list4.size() > 64)
        throw FormatError("a directory list holds too many names");
    for (const auto &n : r.list3) CheckName(n, 11, "list 3");
    for (const auto &n : r.list7) CheckName(n, 11, "list 7");
    for (const auto &n : r.list4) CheckName(n, 49, "list 4");
    std::string t = r.preamble + "//";
    if (r.version >= 300) t += std::to_string(r.version);
    t += "\r\n" + r.heading + "\r\n";
    for (const auto &e : r.entries) {
        CheckName(e.name3, 11, "list 3");
        CheckName(e.name4, 49, "list 4");
        CheckName(e.name7, 11, "list 7");
        // The resource number comes first, so an entry line cannot begin with the slash that marks
        // the end line.
        t += std::to_string(e.resourceId) + '\t' + std::to_string(e.tableCode) + '\t' + e.name3 +
             '\t' + e.name4 + '\t' + std::to_string(e.value5) + '\t' + std::to_string(e.value6) +
             '\t' + e.name7 + '\t' + std::to_string(e.value8) + '\t' +
             std::to_string(e.value9) + "\r\n";
    }
    t += "/end\r\n";
    t += Join(r.list3) + "\r\n";
    // The number goes ahead of the names on the same line, for example "12 P1 P2"; the decoder
    // takes the first token as base4 unless it begins with P.
    t += std::to_string(r.base4) + (r.list4.empty() ? "" : " " + Join(r.list4)) + "\r\n";
    t += Join(r.list7) + "\r\n";
    t += r.selection + "\r\n";
    return Bytes(t.begin(), t.end());
}

ColourDirectory DecodeColourDirectory(const Bytes &b) {
    std::string text(b.begin(), b.end());
    // The view needs its length of 2 spelt out: as a plain C string it would end at the leading
    // NUL and match nothing.
    const size_t stop = text.find_first_of(std::string_view("\0\x1a", 2));
    if (stop != std::string::npos) text.resize(stop);
    const size_t slashes = text.find("//");
    if (slashes == std::string::npos) throw FormatError("directory: no version line (\"//\")");
    ColourDirectory r;
    r.preamble = text.substr(0, slashes);
    size_t p = slashes + 2;
    // Only text that starts with the character 3 or a higher one is read as a version, so "300"
    // gives 300, while a line end straight after the slashes gives 200.
    if (p < text.size() && static_cast<unsigned char>(text[p]) >= 0x33) {
        size_t e = p;
        while (e < text.size() && !IsBlank(text[e]) && !IsLineEnd(text[e])) ++e;
        r.version = TokenNumber(std::string_view(text).substr(p, e - p));
    } else {
        r.version = 200;
    }
    // The remaining lines; runs of CR and LF separate lines, so blank lines vanish.
    std::vector<std::string_view> lines;
    {
        std::string_view rest(text);
        // Starting at the first line end after the slashes skips the rest of the version line.
        size_t i = rest.find_first_of("\r\n", p);
        while (i != std::string_view::npos && i < rest.size()) {
            while (i < rest.size() && IsLineEnd(rest[i])) ++i;
            size_t e = rest.find_first_of("\r\n", i);
            if (e == std::string_view::npos) e = rest.size();
            if (e > i) lines.push_back(rest.substr(i, e - i));
            i = e;
        }
    }
    size_t li = 0;
    if (li >= lines.size()) throw FormatError("directory: no heading line");
    r.heading = std::string(lines[li++]);
    for (;;) {
        if (li >= lines.size()) throw FormatError("directory: no end line (\"/\")");
        const auto tok = Tokens(lines[li++]);
        // A line of blanks yields no tokens and is skipped, which also makes tok[0][0] below
        // valid, as a token is never empty.
        if (tok.empty()) continue;
        if (tok[0][0] == '/') break;
        // Fields missing at the end of a line read as empty text, and TokenNumber() makes 0 of
        // that.
        auto at = [&](size_t k) { return k < tok.size() ? tok[k] : std::string(); };
        DirectoryEntry e;
        e.resourceId = TokenNumber(at(0));
        e.tableCode = TokenNumber(at(1));
        e.name3 = at(2);
        e.name4 = at(3);
        e.value5 = TokenNumber(at(4));
        e.value6 = TokenNumber(at(5));
        e.name7 = at(6);
        e.value8 = TokenNumber(at(7));
        e.value9 = TokenNumber(at(8));
        r.entries.push_back(std::move(e));
    }
    // The four lines after the end mark are told apart by position alone; past the end of the text
    // each reads as empty.
    auto nextLine = [&]() { return li < lines.size() ? Tokens(lines[li++]) : std::vector<std::string>{}; };
    r.list3 = nextLine();
    auto l4 = nextLine();
    // Without a leading number base4 keeps the value the struct began with.
    if (!l4.empty() && l4[0][0] != 'P') {
        r.base4 = TokenNumber(l4[0]);
        l4.erase(l4.begin());
    }
    r.list4 = l4;
    r.list7 = nextLine();
    const auto sel = nextLine();
    r.selection = sel.empty() ? std::string() : sel[0];
    return r;
}

Json ToJson(const ColourDirectory &r) {
    Json j;
    j["preamble"] = r.preamble;
    j["version"] = r.version;
    j["heading"] = r.heading;
    Json entries = Json::array();
    for (const auto &e : r.entries) {
        Json je;
        je["resourceId"] = e.resourceId;
        je["tableCode"] = e.tableCode;
        je["name3"] = e.name3;
        je["name4"] = e.name4;
        je["value5"] = e.value5;
        je["value6"] = e.value6;
        je["name7"] = e.name7;
        je["value8"] = e.value8;
        je["value9"] = e.value9;
        entries.push_back(je);
    }
    j["entries"] = entries;
    j["list3"] = r.list3;
    j["base4"] = r.base4;
    j["list4"] = r.list4;
    j["list7"] = r.list7;
    j["selection"] = r.selection;
    return j;
}

// ---- screening header ------------------------------------------------------

int ScreeningHeader::Kind() const {
    // Both kinds share the first word 4. The kind 1 mark is tested first, so a header with both
    // marks counts as kind 1; -1 stands for neither, which is also the answer for data too short
    // to tell.
    const bool four = raw.size() >= 4 && raw[0] == 4 && raw[1] == 0 && raw[2] == 0 && raw[3] == 0;
    if (four && raw.size() >= TK_FMT_HEADER_KIND1_MARK + 2 &&
        raw[TK_FMT_HEADER_KIND1_MARK] == TK_FMT_HEADER_KIND1_MARK0 &&
        raw[TK_FMT_HEADER_KIND1_MARK + 1] == TK_FMT_HEADER_KIND1_MARK1)
        return 1;
    if (four && raw.size() >= TK_FMT_HEADER_MAGIC + 4 && Le32At(raw, TK_FMT_HEADER_MAGIC) == kScreeningMagic)
        return 2;
    return -1;
}

namespace {
int16_t HeaderField(const Bytes &raw, size_t at) {
    // Too short a header reads as 0 here instead of throwing. The bytes FF FF give -1.
    if (raw.size() < at + 2) return 0;
    return static_cast<int16_t>(static_cast<uint16_t>(raw[at] | (raw[at + 1] << 8)));
}
}  // namespace

int16_t ScreeningHeader::Variant() const { return HeaderField(raw, TK_FMT_HEADER_VARIANT); }
int16_t ScreeningHeader::FirstId() const { return HeaderField(raw, TK_FMT_HEADER_FIRST_ID); }
int16_t ScreeningHeader::SecondId() const { return HeaderField(raw, TK_FMT_HEADER_SECOND_ID); }

ScreeningHeader ScreeningHeader::MakeKind2(int16_t variant, int16_t firstId, int16_t secondId,
                                           uint32_t length) {
    ScreeningHeader h;
    // At least 20 bytes, whatever length says, because the setters below write without checking
    // the size; the remainder stays zero.
    h.raw.assign(std::max<uint32_t>(length, 20), 0);
    SetLe32(h.raw, 0, TK_FMT_HEADER_LEAD);
    SetLe32(h.raw, TK_FMT_HEADER_MAGIC, kScreeningMagic);
    SetLe16(h.raw, TK_FMT_HEADER_VARIANT, static_cast<uint16_t>(variant));
    SetLe16(h.raw, TK_FMT_HEADER_FIRST_ID, static_cast<uint16_t>(firstId));
    SetLe16(h.raw, TK_FMT_HEADER_SECOND_ID, static_cast<uint16_t>(secondId));
    return h;
}

Json ToJson(const ScreeningHeader &r) {
    Json j;
    j["kind"] = r.Kind();
    j["length"] = r.raw.size();
    // The three fields are reported only for kind 2; the hex text shows the bytes of any header.
    if (r.Kind() == 2) {
        j["variant"] = r.Variant();
        j["firstId"] = r.FirstId();
        j["secondId"] = r.SecondId();
    }
    j["hex"] = Hex(r.raw.data(), r.raw.size());
    return j;
}

// ---- colour table ------------------------------------------------------------

size_t ColourTable::Entries() const {
    // 17 points on three axes make 4913 entries, on four axes 83521.
    size_t n = 1;
    for (int a = 0; a < (FourInputs() ? 4 : 3); ++a) n *= gridCount[a];
    return n;
}

namespace {
constexpr size_t kTableGridAt = TK_FMT_TABLE_GRID_COUNT;

size_t TableDataEnd(const ColourTable &r) {
    // Adds up the parts in the order Encode() writes them, giving the offset where the screening
    // header goes. A three-input table of type 50 with 17 points and 3 channels has 4 + 51 + 14739
    // + 17 + 51 = 14862 bytes after the fixed part; type 51 adds 256.
    const size_t n1 = r.gridCount[0];
    size_t end = kTableGridAt + (r.FourInputs() ? 5 : 4);
    for (int a = 0; a < (r.FourInputs() ? 4 : 3); ++a) end += r.gridCount[a];
    end += r.Entries() * r.channels;
    if (!r.FourInputs()) {
        end += n1;
        if (r.tableType == 50 || r.tableType == 51) end += n1 * r.channels;
        if (r.tableType == 51) end += 256;
    }
    return end;
}
}  // namespace

Bytes Encode(const ColourTable &r) {
    const int axes = r.FourInputs() ? 4 : 3;
    const size_t n1 = r.gridCount[0];
    for (int a = 0; a < axes; ++a) {
        if (r.gridCount[a] != n1 || r.axes[a].size() != n1)
            throw FormatError("colour table: the grid must be a cube with one position per point");
        if (n1 < 2 || n1 > 64) throw FormatError("colour table: 2 to 64 grid points per axis");
    }
    // The sizes have to be right because the format does not store them: the decoder derives each
    // block's length from the table type, the grid counts and the channels.
    if (r.data.size() != r.Entries() * r.channels)
        throw FormatError("colour table: data size does not match grid and channels");
    if (!r.FourInputs() && r.greyLine.size() != n1)
        throw FormatError("colour table: grey line needs one byte per grid point");
    if ((r.tableType == 50 || r.tableType == 51) && r.greyValues.size() != n1 * r.channels)
        throw FormatError("colour table: grey values need one entry per grid point");
    if (r.tableType == 51 && r.greyCurve.size() != 256)
        throw FormatError("colour table: the grey-component curve has 256 bytes");
    if (r.label.size() > kTableLabelBytes) throw FormatError("colour table: label too long");

    // The fixed part begins as zeros, so the header offset and length stay 0 if there is no
    // screening header. The decoder takes a length of 0 as none.
    Bytes b(kTableGridAt, 0);
    std::memcpy(b.data(), r.label.data(), r.label.size());
    b[TK_FMT_TABLE_TYPE] = r.tableType;
    b[TK_FMT_TABLE_KIND] = r.tableKind;
    for (int i = 0; i < 4; ++i) b[TK_FMT_TABLE_PRIMARY_CUT + i] = r.primaryCut[i];
    for (int i = 0; i < 3; ++i) b[TK_FMT_TABLE_HUE_SHIFT + i] = static_cast<uint8_t>(r.hueShift[i]);
    b[TK_FMT_TABLE_SATURATION_BOOST] = static_cast<uint8_t>(r.saturationBoost);
    for (int i = 0; i < 3; ++i) b[TK_FMT_TABLE_SECONDARY_CUT + i] = static_cast<uint8_t>(r.secondaryCut[i]);
    // The two limits and the three auxB values lie next to each other, so they go in as one run of
    // 10 bytes.
    Bytes words;
    PutBe16(words, r.limitLight);
    PutBe16(words, r.limitDark);
    for (int16_t v : r.auxB) PutBe16(words, v);
    std::copy(words.begin(), words.end(), b.begin() + TK_FMT_TABLE_LIMIT_LIGHT);
    words.clear();
    for (int16_t v : r.auxA) PutBe16(words, v);
    std::copy(words.begin(), words.end(), b.begin() + TK_FMT_TABLE_AUX_A);
    for (int a = 0; a < axes; ++a) b.push_back(r.gridCount[a]);
    b.push_back(r.channels);
    for (int a = 0; a < axes; ++a) b.insert(b.end(), r.axes[a].begin(), r.axes[a].end());
    b.insert(b.end(), r.data.begin(), r.data.end());
    if (!r.FourInputs()) {
        b.insert(b.end(), r.greyLine.begin(), r.greyLine.end());
        if (r.tableType == 50 || r.tableType == 51)
            b.insert(b.end(), r.greyValues.begin(), r.greyValues.end());
        if (r.tableType == 51) b.insert(b.end(), r.greyCurve.begin(), r.greyCurve.end());
    }
    if (r.screenHeader) {
        // The offset is known only once the blocks before it are in place, so the two words are
        // filled in afterwards.
        const uint32_t offset = static_cast<uint32_t>(b.size());
        SetLe32(b, TK_FMT_TABLE_HEADER_OFFSET, offset);
        SetLe32(b, TK_FMT_TABLE_HEADER_LENGTH, static_cast<uint32_t>(r.screenHeader->raw.size()));
        b.insert(b.end(), r.screenHeader->raw.begin(), r.screenHeader->raw.end());
    }
    return b;
}

ColourTable DecodeColourTable(const Bytes &b) {
    Reader in(b, "colour table");
    ColourTable r;
    // Trailing zeros count as padding and are stripped; zeros within the label stay.
    Bytes label = in.Slice(0, kTableLabelBytes);
    while (!label.empty() && label.back() == 0) label.pop_back();
    r.label.assign(label.begin(), label.end());
    r.tableType = in.U8(TK_FMT_TABLE_TYPE);
    const uint32_t headerOffset = in.Le32(TK_FMT_TABLE_HEADER_OFFSET);
    const uint32_t headerLength = in.Le32(TK_FMT_TABLE_HEADER_LENGTH);
    r.tableKind = in.U8(TK_FMT_TABLE_KIND);
    for (int i = 0; i < 4; ++i) r.primaryCut[i] = in.U8(TK_FMT_TABLE_PRIMARY_CUT + i);
    for (int i = 0; i < 3; ++i) r.hueShift[i] = in.I8(TK_FMT_TABLE_HUE_SHIFT + i);
    r.saturationBoost = in.I8(TK_FMT_TABLE_SATURATION_BOOST);
    for (int i = 0; i < 3; ++i) r.secondaryCut[i] = in.I8(TK_FMT_TABLE_SECONDARY_CUT + i);
    r.limitLight = in.Be16(TK_FMT_TABLE_LIMIT_LIGHT);
    r.limitDark = in.Be16(TK_FMT_TABLE_LIMIT_DARK);
    for (int i = 0; i < 3; ++i) r.auxB[i] = in.Be16(TK_FMT_TABLE_AUX_B + 2 * i);
    for (int i = 0; i < 4; ++i) r.auxA[i] = in.Be16(TK_FMT_TABLE_AUX_A + 2 * i);
    const int axes = r.FourInputs() ? 4 : 3;
    // From here the position moves with the data, as each block's place depends on the counts read
    // before it.
    size_t at = kTableGridAt;
    for (int a = 0; a < axes; ++a) r.gridCount[a] = in.U8(at++);
    // The unused fourth axis is given one point, so a product over four axes still comes out
    // right.
    if (!r.FourInputs()) r.gridCount[3] = 1;
    r.channels = in.U8(at++);
    for (int a = 0; a < axes; ++a) {
        const Bytes axis = in.Slice(at, r.gridCount[a]);
        r.axes[a].assign(axis.begin(), axis.end());
        at += r.gridCount[a];
    }
    // Counts that claim more than the resource holds throw in the slice below, before anything is
    // copied.
    const size_t t = r.Entries() * r.channels;
    r.data = in.Slice(at, t);
    at += t;
    const size_t n1 = r.gridCount[0];
    if (!r.FourInputs()) {
        r.greyLine = in.Slice(at, n1);
        at += n1;
        if (r.tableType == 50 || r.tableType == 51) {
            r.greyValues = in.Slice(at, n1 * r.channels);
            at += n1 * r.channels;
        }
        if (r.tableType == 51) r.greyCurve = in.Slice(at, 256);
    }
    if (headerLength != 0) {
        ScreeningHeader h;
        // The offset is taken from the resource and need not point right behind the data.
        h.raw = in.Slice(headerOffset, headerLength);
        r.screenHeader = std::move(h);
    }
    return r;
}

Json ToJson(const ColourTable &r) {
    Json j;
    // JSON text has to be valid UTF-8, so a label with bytes outside printable ASCII goes out as
    // hex under another key.
    const bool printable = std::all_of(r.label.begin(), r.label.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    if (printable)
        j["label"] = r.label;
    else
        j["labelHex"] = Hex(reinterpret_cast<const uint8_t *>(r.label.data()), r.label.size());
    j["tableType"] = r.tableType;
    j["tableKind"] = r.tableKind;
    j["primaryCut"] = {r.primaryCut[0], r.primaryCut[1], r.primaryCut[2], r.primaryCut[3]};
    j["hueShift"] = {r.hueShift[0], r.hueShift[1], r.hueShift[2]};
    j["saturationBoost"] = r.saturationBoost;
    j["secondaryCut"] = {r.secondaryCut[0], r.secondaryCut[1], r.secondaryCut[2]};
    j["limitLight"] = r.limitLight;
    j["limitDark"] = r.limitDark;
    j["auxB"] = {r.auxB[0], r.auxB[1], r.auxB[2]};
    j["auxA"] = {r.auxA[0], r.auxA[1], r.auxA[2], r.auxA[3]};
    j["gridCount"] = {r.gridCount[0], r.gridCount[1], r.gridCount[2], r.gridCount[3]};
    j["channels"] = r.channels;
    Json axes = Json::array();
    for (int a = 0; a < (r.FourInputs() ? 4 : 3); ++a)
        axes.push_back(ByteArray(Bytes(r.axes[a].begin(), r.axes[a].end())));
    j["axes"] = axes;
    j["entries"] = ByteRows(r.data, std::max<size_t>(r.channels, 1));
    if (!r.FourInputs()) j["greyLine"] = ByteArray(r.greyLine);
    if (r.tableType == 50 || r.tableType == 51)
        j["greyValues"] = ByteRows(r.greyValues, std::max<size_t>(r.channels, 1));
    if (r.tableType == 51) j["greyCurve"] = ByteArray(r.greyCurve);
    // This offset is calculated for the layout Encode() would write; DecodeToJson() replaces it by
    // the one stored in the resource.
    j["headerOffset"] = r.screenHeader ? TableDataEnd(r) : 0;
    j["screenHeader"] = r.screenHeader ? ToJson(*r.screenHeader) : Json(nullptr);
    return j;
}

// ---- identifier list ---------------------------------------------------------

Bytes Encode(const IdentifierList &r) {
    if (r.ids.size() > 14) throw FormatError("identifier list: at most 14 identifiers");
    Bytes b;
    for (uint16_t id : r.ids) {
        if (id == kIdListEnd) throw FormatError("identifier list: 0xFFFF is the end mark");
        PutLe16(b, id);
    }
    // The identifiers 1 and 258 come out as 01 00 02 01 FF FF.
    PutLe16(b, kIdListEnd);
    return b;
}

IdentifierList DecodeIdentifierList(const Bytes &b) {
    Reader in(b, "identifier list");
    IdentifierList r;
    for (size_t at = 0;; at += 2) {
        // Checked before a sixteenth read, so 14 identifiers and an end mark pass, while 15 values
        // without one throw.
        if (r.ids.size() == 15) throw FormatError("identifier list: no end mark in 15 values");
        const uint16_t v = in.Le16(at);
        if (v == kIdListEnd) break;
        r.ids.push_back(v);
    }
    return r;
}

Json ToJson(const IdentifierList &r) {
    Json j;
    j["ids"] = r.ids;
    return j;
}

// ---- dither matrix -------------------------------------------------------------

namespace {
// A byte cannot hold 256, so 255 stands for it, and a true 255 is not allowed as a size.
uint8_t DimensionByte(uint32_t v) { return static_cast<uint8_t>(v == 256 ? 255 : v); }
uint32_t DimensionValue(uint8_t v) { return v == 255 ? 256u : v; }
}  // namespace

Bytes Encode(const DitherMatrix &r) {
    if (r.width < 1 || r.width > 256 || r.height < 1 || r.height > 256 || r.width == 255 ||
        r.height == 255)
        throw FormatError("dither matrix: width and height are 1 to 254, or 256");
    // A power of two shares no bit with the number below it: 16 & 15 is 0, 12 & 11 is 8. With the
    // limits above, the powers from 1 to 128 and 256 remain.
    if ((r.width & (r.width - 1)) != 0) throw FormatError("dither matrix: width must be a power of two");
    if (r.values.size() != size_t{r.width} * r.height)
        throw FormatError("dither matrix: value count differs from width x height");
    // Bytes 2 and 3 are written as 0 and not looked at when decoding. A 16 x 16 matrix takes 4 +
    // 512 = 516 bytes.
    Bytes b{DimensionByte(r.width), DimensionByte(r.height), 0, 0};
    for (uint16_t v : r.values) PutLe16(b, v);
    return b;
}

DitherMatrix DecodeDitherMatrix(const Bytes &b) {
    Reader in(b, "dither matrix");
    DitherMatrix r;
    r.width = DimensionValue(in.U8(0));
    r.height = DimensionValue(in.U8(1));
    const size_t n = size_t{r.width} * r.height;
    // Checked before the resize, so a short resource throws without the values being allocated
    // first.
    in.Need(4, 2 * n);
    r.values.resize(n);
    for (size_t i = 0; i < n; ++i) r.values[i] = in.Le16(4 + 2 * i);
    return r;
}

Json ToJson(const DitherMatrix &r) {
    Json j;
    j["width"] = r.width;
    j["height"] = r.height;
    Json rows = Json::array();
    for (uint32_t y = 0; y < r.height; ++y)
        rows.push_back(std::vector<uint16_t>(r.values.begin() + y * r.width,
                                             r.values.begin() + (y + 1) * r.width));
    j["values"] = rows;
    return j;
}

// ---- screening data blocks of dot triples ------------------------------------------

Bytes Encode(const DotTriples &r) {
    const size_t n = r.triples.size();
    // The count is stored in 16 bits and read back as signed, hence the limit of 32767.
    if (n == 0 || n > 32767) throw FormatError("dot triples: 1 to 32767 entries");
    // The block must be at least 3 x (N + 14) bytes long to be taken as valid.
    const size_t size = std::max(kScreeningBlockHeader + 3 * n, 3 * (n + 14));
    Bytes b;
    PutLe32(b, static_cast<uint32_t>(size));
    PutLe32(b, kScreeningMagic);
    PutLe32(b, 0);
    PutLe32(b, 0);
    PutLe16(b, kScreeningBlockTag);
    PutLe16(b, static_cast<uint16_t>(n));
    b.resize(kScreeningBlockHeader, 0);
    for (const auto &t : r.triples) {
        b.push_back(t.small);
        b.push_back(t.medium);
        b.push_back(t.large);
    }
    // Fills the block with zeros up to the computed size, for 10 entries at least 3 x 24 = 72
    // bytes.
    b.resize(size, 0);
    return b;
}

DotTriples DecodeDotTriples(const Bytes &b) {
    Reader in(b, "screening data block");
    const uint32_t size = in.Le32(0);
    if (in.Le32(TK_FMT_BLOCK_MAGIC) != kScreeningMagic) throw FormatError("screening data block: magic FB 69 F7 DC missing");
    if (in.Le32(TK_FMT_BLOCK_ZERO) != 0) throw FormatError("screening data block: word at offset 8 is not 0");
    if (static_cast<int16_t>(in.Le16(TK_FMT_BLOCK_FORMAT)) != kScreeningBlockTag)
        throw FormatError("screening data block: value 3 missing at offset 16");
    const auto n = static_cast<int16_t>(in.Le16(TK_FMT_BLOCK_COUNT));
    if (n < 0) throw FormatError("screening data block: negative entry count");
    // The stored size is only compared with the count; the bytes really present are checked by the
    // Need() call that follows.
    if (size < 3u * (static_cast<uint32_t>(n) + 14u))
        throw FormatError("screening data block: total size " + std::to_string(size) +
                          " is below 3 x (N + 14)");
    in.Need(kScreeningBlockHeader, 3 * static_cast<size_t>(n));
    DotTriples r;
    for (int i = 0; i < n; ++i) {
        const size_t at = kScreeningBlockHeader + 3 * static_cast<size_t>(i);
        r.triples.push_back({in.U8(at), in.U8(at + 1), in.U8(at + 2)});
    }
    return r;
}

Json ToJson(const DotTriples &r) {
    Json j;
    j["count"] = r.triples.size();
    Json t = Json::array();
    for (const auto &v : r.triples) t.push_back({v.small, v.medium, v.large});
    j["triples"] = t;
    return j;
}

// ---- grid resource -------------------------------------------------------------

Bytes Encode(const GridResource &r) {
    if (r.positions.empty() || r.positions.size() > 255) throw FormatError("grid: 1 to 255 positions");
    Bytes b;
    b.reserve(2 + r.positions.size());
    PutLe16(b, static_cast<uint16_t>(r.positions.size()));
    b.insert(b.end(), r.positions.begin(), r.positions.end());
    return b;
}

GridResource DecodeGrid(const Bytes &b) {
    Reader in(b, "grid resource");
    const uint16_t n = in.Le16(0);
    // A count of 17 needs 19 bytes in all; bytes beyond the counted positions are ignored.
    const Bytes p = in.Slice(2, n);
    return GridResource{std::vector<uint8_t>(p.begin(), p.end())};
}

Json ToJson(const GridResource &r) {
    Json j;
    j["count"] = r.positions.size();
    j["positions"] = r.positions;
    return j;
}

// ---- calibration resources -------------------------------------------------------

Bytes Encode(const SlotMap &r) {
    Bytes b;
    // Code set 2 with the values 5 and 9 becomes 02 05 09 FE, and FF closes the map after the last
    // record. No records give the single byte FF.
    for (const auto &rec : r.records) {
        // A code set of 255 would read as the end of the map.
        if (rec.codeSet == kSequenceEnd || rec.values.size() > 19)
            throw FormatError("slot map: code set 255 or more than 19 values");
        b.push_back(rec.codeSet);
        for (uint8_t v : rec.values) {
            if (v == kRecordEnd) throw FormatError("slot map: value 254 closes a record");
            b.push_back(v);
        }
        b.push_back(kRecordEnd);
    }
    b.push_back(kSequenceEnd);
    return b;
}

SlotMap DecodeSlotMap(const Bytes &b) {
    Reader in(b, "slot map");
    SlotMap r;
    size_t at = 0;
    // The loops need no length test of their own: a missing end mark runs U8() past the last byte,
    // which throws.
    while (in.U8(at) != kSequenceEnd) {
        SlotMap::Record rec;
        rec.codeSet = in.U8(at++);
        while (in.U8(at) != kRecordEnd) rec.values.push_back(in.U8(at++));
        ++at;
        r.records.push_back(std::move(rec));
    }
    return r;
}

Json ToJson(const SlotMap &r) {
    Json j;
    Json recs = Json::array();
    for (const auto &rec : r.records) recs.push_back({{"codeSet", rec.codeSet}, {"values", rec.values}});
    j["records"] = recs;
    return j;
}

namespace {
// The range 30 to 70 also decides whether the first byte of reference codes is a kind or already a
// code.
bool IsInkCode(uint8_t v) { return v >= 30 && v <= 70; }
}  // namespace

Bytes Encode(const ReferenceCodes &r) {
    Bytes b;
    b.reserve(1 + r.codes.size());
    // Both branches refuse what would not come back the same from the decoder, which judges by the
    // first byte alone.
    if (r.explicitKind) {
        if (IsInkCode(r.codeKind)) throw FormatError("reference codes: a kind of 30 to 70 reads as a code");
        b.push_back(r.codeKind);
    } else if (r.codeKind != 1 || r.codes.empty() || !IsInkCode(r.codes[0])) {
        throw FormatError("reference codes: an implied kind is 1 and needs a first code of 30 to 70");
    }
    b.insert(b.end(), r.codes.begin(), r.codes.end());
    return b;
}

ReferenceCodes DecodeReferenceCodes(const Bytes &b) {
    Reader in(b, "reference codes");
    ReferenceCodes r;
    const uint8_t first = in.U8(0);
    // The bytes 02 2D give kind 2 and the code 45; 2D 2E give the implied kind 1 and the codes 45
    // and 46.
    r.explicitKind = !IsInkCode(first);
    r.codeKind = r.explicitKind ? first : 1;
    r.codes.assign(b.begin() + (r.explicitKind ? 1 : 0), b.end());
    return r;
}

Json ToJson(const ReferenceCodes &r) {
    Json j;
    j["codeKind"] = r.codeKind;
    j["explicitKind"] = r.explicitKind;
    j["codes"] = r.codes;
    return j;
}

Bytes Encode(const CalibrationCurves &r) {
    Bytes b;
    for (const auto &c : r.curves) {
        if (c.size() != kCurveBytes) throw FormatError("calibration curves: 256 bytes per curve");
        b.insert(b.end(), c.begin(), c.end());
    }
    return b;
}

CalibrationCurves DecodeCalibrationCurves(const Bytes &b) {
    // The format has no count or end mark, so the size alone tells how many curves there are: 1024
    // bytes are 4.
    if (b.empty() || b.size() % kCurveBytes != 0)
        throw FormatError("calibration curves: size " + std::to_string(b.size()) +
                          " is not a whole number of 256-byte curves");
    CalibrationCurves r;
    for (size_t at = 0; at < b.size(); at += kCurveBytes)
        r.curves.emplace_back(b.begin() + static_cast<ptrdiff_t>(at),
                              b.begin() + static_cast<ptrdiff_t>(at + kCurveBytes));
    return r;
}

Json ToJson(const CalibrationCurves &r) {
    Json j;
    j["count"] = r.curves.size();
    j["curves"] = r.curves;
    return j;
}

Bytes Encode(const InkCodes &r) {
    const std::string_view tag = TK_FMT_INK_CODE_TAG;
    Bytes b(tag.begin(), tag.end());
    b.push_back(r.codeSet);
    for (uint8_t c : r.codes) {
        // The limit also keeps the two end marks out of the codes.
        if (!IsInkCode(c)) throw FormatError("ink codes: every code lies from 30 to 70");
        b.push_back(c);
    }
    b.push_back(kRecordEnd);
    b.push_back(kSequenceEnd);
    return b;
}

InkCodes DecodeInkCodes(const Bytes &b) {
    Reader in(b, "ink-code record");
    const std::string_view tag = TK_FMT_INK_CODE_TAG;
    if (in.Slice(0, tag.size()) != Bytes(tag.begin(), tag.end()))
        throw FormatError("ink-code record: does not begin with \"" + std::string(tag) + "\"");
    InkCodes r;
    r.codeSet = in.U8(TK_FMT_INK_CODE_SET);
    // Codes run up to the first 0xFE; they are not checked against 30 to 70 here.
    size_t at = TK_FMT_INK_CODE_FIRST;
    while (in.U8(at) != kRecordEnd) r.codes.push_back(in.U8(at++));
    if (in.U8(at + 1) != kSequenceEnd) throw FormatError("ink-code record: 0xFE not followed by 0xFF");
    return r;
}

Json ToJson(const InkCodes &r) {
    Json j;
    j["codeSet"] = r.codeSet;
    j["codes"] = r.codes;
    return j;
}

// ---- dispatch by kind ---------------------------------------------------------------

Json DecodeToJson(ResourceKind kind, const Bytes &b) {
    Json content;
    switch (kind) {
    case ResourceKind::ColourDirectory: content = ToJson(DecodeColourDirectory(b)); break;
    case ResourceKind::ColourTable:
        content = ToJson(DecodeColourTable(b));
        if (!content["screenHeader"].is_null()) content["headerOffset"] = Reader(b, "colour table").Le32(0x10);
        break;
    case ResourceKind::IdentifierList: content = ToJson(DecodeIdentifierList(b)); break;
    case ResourceKind::DitherMatrix: content = ToJson(DecodeDitherMatrix(b)); break;
    case ResourceKind::DotSplit:
    case ResourceKind::DotTable: content = ToJson(DecodeDotTriples(b)); break;
    case ResourceKind::Grid: content = ToJson(DecodeGrid(b)); break;
    case ResourceKind::SlotMap: content = ToJson(DecodeSlotMap(b)); break;
    case ResourceKind::ReferenceCodes: content = ToJson(DecodeReferenceCodes(b)); break;
    case ResourceKind::CalibrationCurves: content = ToJson(DecodeCalibrationCurves(b)); break;
    case ResourceKind::InkCodes: content = ToJson(DecodeInkCodes(b)); break;
    }
    Json j;
    // This JSON type keeps insertion order, so the kind is set before the content to come first in
    // the output.
    j["kind"] = KindName(kind);
    for (auto it = content.begin(); it != content.end(); ++it) j[it.key()] = it.value();
    return j;
}

std::optional<ResourceKind> GuessKind(const Bytes &b) {
    // The tests run from distinctive marks down to loose ones, and the first match wins, so their
    // order is part of the result: a short file of even size ending in FF FF is taken as an
    // identifier list before it can count as a slot map.
    const size_t n = b.size();
    // Six bytes are the shortest record: three for the start, a code set and two end marks.
    if (n >= 6 && b[0] == 'C' && b[1] == 'W' && b[2] == ':') return ResourceKind::InkCodes;
    if (n >= kScreeningBlockHeader && Le32At(b, TK_FMT_BLOCK_MAGIC) == kScreeningMagic) {
        const auto count = static_cast<uint16_t>(b[TK_FMT_BLOCK_COUNT] | (b[TK_FMT_BLOCK_COUNT + 1] << 8));
        // Both kinds have the same layout, so only the count separates them: 512 entries make a
        // dot table.
        return count == 512 ? ResourceKind::DotTable : ResourceKind::DotSplit;
    }
    const auto textual = std::count_if(b.begin(), b.end(), [](uint8_t c) {
        return c == '\r' || c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7F);
    });
    // At least 95 percent of the bytes have to be printable, tabs or line ends, reckoned in whole
    // numbers: of 100 bytes, 95 give 1900 >= 1900 and pass, 94 give 1880 and fail.
    if (n >= 4 && static_cast<size_t>(textual) * 20 >= n * 19 &&
        std::string(b.begin(), b.end()).find("//") != std::string::npos)
        return ResourceKind::ColourDirectory;
    if (n >= 4 && n == 4 + 2 * size_t{DimensionValue(b[0])} * DimensionValue(b[1]))
        return ResourceKind::DitherMatrix;
    if (n >= 3 && n == 2 + static_cast<size_t>(b[0] | (b[1] << 8))) return ResourceKind::Grid;
    // 30 bytes are 14 identifiers and the end mark.
    if (n >= 2 && n % 2 == 0 && n <= 30 && b[n - 1] == 0xFF && b[n - 2] == 0xFF)
        return ResourceKind::IdentifierList;
    // Only a full decode tells a colour table, so an exception serves as the answer no. This runs
    // before the size test for curves, as a table's size may also be a multiple of 256.
    if (n > kTableGridAt + 5) {
        try {
            DecodeColourTable(b);
            return ResourceKind::ColourTable;
        } catch (const FormatError &) {
        }
    }
    if (n >= kCurveBytes && n % kCurveBytes == 0) return ResourceKind::CalibrationCurves;
    if (n >= 1 && b[n - 1] == kSequenceEnd) return ResourceKind::SlotMap;
    // Reference codes: up to 20 codes of 30 to 70, after a code kind or not.
    if (n >= 1 && n <= 21 && std::all_of(b.begin() + (IsInkCode(b[0]) ? 0 : 1), b.end(), IsInkCode))
        return ResourceKind::ReferenceCodes;
    return std::nullopt;
}

namespace {
bool Plain(const Json &j) { return !j.is_array() && !j.is_object(); }

void PrettyTo(std::string &out, const Json &j, int indent) {
    // Objects, and arrays that hold objects or arrays, are spread over lines, while an array of
    // plain values stays on one: {"a": [1, 2]} takes three lines. Empty ones are written as {} and
    // [].
    const std::string pad(static_cast<size_t>(indent + 2), ' ');
    if (j.is_object() && !j.empty()) {
        out += "{\n";
        size_t i = 0;
        for (auto it = j.begin(); it != j.end(); ++it, ++i) {
            // The replace handler puts a substitute character for invalid UTF-8, where the default
            // would throw.
            out += pad + Json(it.key()).dump(-1, ' ', false, Json::error_handler_t::replace) + ": ";
            PrettyTo(out, it.value(), indent + 2);
            out += i + 1 < j.size() ? ",\n" : "\n";
        }
        out += std::string(static_cast<size_t>(indent), ' ') + "}";
    } else if (j.is_array() && !j.empty() && !std::all_of(j.begin(), j.end(), Plain)) {
        out += "[\n";
        for (size_t i = 0; i < j.size(); ++i) {
            out += pad;
            PrettyTo(out, j[i], indent + 2);
            out += i + 1 < j.size() ? ",\n" : "\n";
        }
        out += std::string(static_cast<size_t>(indent), ' ') + "]";
    } else if (j.is_array()) {
        out += "[";
        for (size_t i = 0; i < j.size(); ++i) out += (i ? ", " : "") + j[i].dump(-1, ' ', false, Json::error_handler_t::replace);
        out += "]";
    } else {
        out += j.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}
}  // namespace

std::string Pretty(const Json &j) {
    std::string out;
    PrettyTo(out, j, 0);
    return out + "\n";
}

std::optional<ResourceKind> KindOfFixedIdentifier(int64_t id) {
    // The two exact identifiers are tested before the pattern, which covers 900, 1900, 12900 and
    // so on.
    if (id == TK_FMT_SLOT_MAP_ID) return ResourceKind::SlotMap;
    if (id == TK_FMT_REFERENCE_CODES_ID) return ResourceKind::ReferenceCodes;
    if (id > 0 && id % 1000 == 900) return ResourceKind::ColourDirectory;
    return std::nullopt;
}

Json Abbreviate(const Json &j, size_t limit) {
    if (j.is_array()) {
        // Only arrays longer than limit are cut; one of exactly that length stays. With a limit of
        // 16, an array of 256 numbers becomes its length, its first 8 and a checksum.
        if (j.size() > limit) {
            // The checksum covers the JSON text of the whole array, so a change behind the first 8
            // elements still shows.
            const std::string dump = j.dump();
            Json first = Json::array();
            for (size_t i = 0; i < 8 && i < j.size(); ++i) first.push_back(Abbreviate(j[i], limit));
            char crc[16];
            std::snprintf(crc, sizeof crc, "%08x",
                          Crc32(reinterpret_cast<const uint8_t *>(dump.data()), dump.size()));
            return Json{{"length", j.size()}, {"first", first}, {"crc32", crc}};
        }
        Json out = Json::array();
        for (const auto &v : j) out.push_back(Abbreviate(v, limit));
        return out;
    }
    if (j.is_object()) {
        Json out = Json::object();
        for (auto it = j.begin(); it != j.end(); ++it) out[it.key()] = Abbreviate(it.value(), limit);
        return out;
    }
    return j;
}

}  // namespace tktool
