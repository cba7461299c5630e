/*
 * Drives the library through its New call and the resource calls that follow, once for colour and
 * once for halftoning. Both session constructors fill a parameter block, create a context, hand it
 * at once to an owning handle and then run the same loop, in which the library's answer to one
 * resource names the next. A failure throws, and the handle's deleter releases the context. The
 * colour session ends by fetching the finished table record, which can be passed to a halftone
 * session and is what the JSON report reads.
 */
#include "host.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

namespace tktool {

namespace {

// A host gives up on a negotiation that asks for more resources than any
// series needs.
constexpr int kMaxResourceCalls = 16;
// Also the value the answer starts with in Negotiate(), so a successful call that writes no
// identifier ends the loop.
constexpr int32_t kNoMoreResources = -1;

std::string Where(const ResourceStore &store, int32_t id, const std::string &call) {
    return store.PathOf(id).string() + " (resource " + std::to_string(id) + "): " + call;
}

// Feeds the store's resources to the library, starting at `firstId`, until
// it answers -1.  Every call is recorded in `steps`; a failed call or a
// missing resource throws, naming the call.
template <typename CallName>
void Negotiate(const ResourceStore &store, Half half, void *handle, int32_t firstId, CallName callName,
               std::vector<NegotiationStep> &steps) {
    // A first identifier of 5 answered with 9, and 9 answered with -1, makes two calls and two
    // steps. A first identifier of -1 makes none.
    int32_t id = firstId;
    for (int call = 1; id != kNoMoreResources; ++call) {
        const std::string name = callName(call);
        // Tested before feeding: call 16 still goes through, call 17 throws. This is what ends the
        // loop if the library keeps asking for resources in a circle.
        if (call > kMaxResourceCalls) throw LibraryError(name + ": too many resource calls", TK_ERR_RESOURCE);
        const Bytes *data = nullptr;
        try {
            data = &store.Get(id);
        } catch (const StoreError &e) {
            throw StoreError(std::string(e.what()) + " (asked for by " + name + ")");
        }
        int32_t next = kNoMoreResources;
        const TkStatus st = FeedResource(half, handle, *data, &next);
        steps.push_back({name, id, store.PathOf(id).string(), st, next});
        if (st != TK_OK) throw LibraryError(Where(store, id, name), st);
        id = next;
    }
}

}  // namespace

void ColourContextDeleter::operator()(void *handle) const { CmDelete(handle); }
void HalftoneContextDeleter::operator()(void *handle) const { HalftoneDelete(handle); }

TkStatus FeedResource(Half half, void *handle, const Bytes &resource, int32_t *nextId) {
    // The store's files can be damaged: the sized calls refuse a resource
    // that is shorter than its fields claim instead of reading past it.
    const auto size = static_cast<uint32_t>(resource.size());
    return half == Half::Colour ? CmSetResourceSized(handle, resource.data(), size, nextId)
                                : HalftoneSetResourceSized(handle, resource.data(), size, nextId);
}

// ---- colour ---------------------------------------------------------------------

ColourParams ColourParamsOf(const ColourSettings &s) {
    // The braces zero what is not assigned here, the options pointer included; the session sets
    // that one if it has options to pass.
    ColourParams params{};
    params.brightness = s.brightness;
    params.contrast = s.contrast;
    params.saturation = s.saturation;
    params.redOffset = s.redOffset;
    params.greenOffset = s.greenOffset;
    params.blueOffset = s.blueOffset;
    params.key8 = s.key8;
    params.key4 = s.key4;
    params.mode = s.mode;
    params.tableSelect = s.tableSelect;
    params.greyStyle = s.greyStyle;
    return params;
}

ColourSelect ColourSelectOf(const ColourSettings &s) {
    ColourSelect select{};
    select.key3 = s.key3;
    select.limitSelect = s.limitSelect;
    select.pixelLayout = s.pixelLayout;
    select.greyLimit = s.greyLimit;
    select.key5 = s.key5;
    select.key6 = s.key6;
    select.key9 = s.key9;
    return select;
}

ColourSession::ColourSession(const ResourceStore &store, const ColourSettings &s) {
    ColourParams params = ColourParamsOf(s);
    const ColourSelect select = ColourSelectOf(s);

    // The option list: the header's OptionList with room for every pair.
    std::vector<OptionPair> pairs;
    if (s.gamma != 0) {
        // The pair holds an address, so the value has to live in the member and not in this
        // constructor's frame or the caller's settings.
        gammaValue_ = s.gamma;
        pairs.push_back({TK_OPTION_GAMMA, &gammaValue_});
    }
    if (s.calibrate) {
        inkCodes_ = Encode(store.InkCodeRecord());
        pairs.push_back({TK_OPTION_INK_CODES, inkCodes_.data()});
    }
    if (!pairs.empty()) {
        optionStorage_ = std::make_unique<unsigned char[]>(TK_OPTION_LIST_BYTES(pairs.size()));
        auto *list = reinterpret_cast<OptionList *>(optionStorage_.get());
        list->count = static_cast<int32_t>(pairs.size());
        // Copied to the offset of the pairs member, into a buffer sized for the actual number of
        // pairs.
        std::memcpy(optionStorage_.get() + offsetof(OptionList, pairs), pairs.data(),
                    pairs.size() * sizeof(OptionPair));
        params.options = list;
    }

    uint32_t value = 0;
    void *handle = nullptr;
    const TkStatus created = CmNew(&params, &select, 0, &value, &handle);
    if (created != TK_OK) throw LibraryError("CmNew", created);
    // Ownership passes to the handle before the first resource call, because Negotiate() can throw
    // and the raw pointer would then leak.
    handle_.reset(handle);
    Negotiate(store, Half::Colour, handle_.get(), store.ColourDirectoryId(),
              [](int call) { return "CmSetResource call " + std::to_string(call); }, steps_);
    // The second call hands over the chosen table.
    if (steps_.size() >= 2) {
        // If the negotiation took fewer than two calls, the table identifier stays -1 and the
        // header length 0.
        tableId_ = steps_[1].resourceId;
        const Bytes &table = store.Get(tableId_);
        // The length is a little-endian word at offsets 0x14 to 0x17, hence the 24 bytes needed.
        // The bytes 14 00 00 00 give 20; the top byte is widened before the shift so that it
        // cannot overflow an int.
        if (table.size() >= 0x18)
            headerLength_ = static_cast<uint32_t>(table[0x14]) | (table[0x15] << 8) | (table[0x16] << 16) |
                            (static_cast<uint32_t>(table[0x17]) << 24);
    }
    lut_ = CmGetLut(handle_.get());
    // Lut() dereferences this pointer without a test, so a session must not come into being
    // without a record.
    if (lut_ == nullptr) throw LibraryError("CmGetLut returned no record", TK_ERR_UNSUPPORTED);
}

uint32_t ColourSession::TableBytes() const {
    // A grid count of 0 counts as 1, so an unused fourth axis does not wipe out the product: 3
    // channels on 17 x 17 x 17 points make 14739 bytes.
    uint32_t n = lut_->channels;
    for (int a = 0; a < 4; ++a) n *= lut_->gridCount[a] ? lut_->gridCount[a] : 1;
    return n;
}

// ---- halftone -------------------------------------------------------------------

const std::vector<ScreeningMode> &ScreeningModes() {
    static const std::vector<ScreeningMode> modes = {
        {"3", "3", 2, 0, 0, -1, 1, 1, false},
        {"6", "6", 2, 0, 0, 0, 0, 1, false},
        {"8-mono", "8 mono", 1, 0, 0, 0, 0, 1, false},
        {"8-colour", "8 colour", 1, 4, 1, 0, 0, 7, false},
        {"7", "7", 2, 4, 1, 0, 0, 7, true},
    };
    return modes;
}

const ScreeningMode *FindMode(const std::string &name) {
    for (const auto &m : ScreeningModes())
        if (m.name == name || m.title == name) return &m;
    // The short forms are looked up again under the full name, which is in the table, so the
    // recursion goes one level deep.
    if (name == "8c" || name == "8-color") return FindMode("8-colour");
    if (name == "8m") return FindMode("8-mono");
    return nullptr;
}

HalftoneParams HalftoneParamsOf(const ScreeningMode &mode, uint32_t xdpi, uint32_t ydpi, uint32_t maxPixels) {
    HalftoneParams p{};
    p.version = 1;
    p.pixelFormat = mode.pixelFormat;
    p.colourMode = mode.colourMode;
    p.xResolution = xdpi;
    p.yResolution = ydpi;
    p.dotBits = mode.dotBits;
    p.xExpand = mode.xExpand;
    p.yExpand = 0;
    // The index of the last pixel, not a count: 5760 pixels give 5759. maxPixels has to be at
    // least 1, as 0 would wrap round.
    p.lastPixel = maxPixels - 1;
    p.extSelect = mode.extSelect;
    p.extMagic = TK_EXT_MAGIC;
    return p;
}

HalftoneSession::HalftoneSession(const ResourceStore &store, const ScreeningMode &mode, uint32_t xdpi,
                                 uint32_t ydpi, uint32_t maxPixels, const LutRecord *lut) {
    const HalftoneParams p = HalftoneParamsOf(mode, xdpi, ydpi, maxPixels);
    const LutRecord *luts[2] = {lut, nullptr};
    void *handle = nullptr;
    const TkStatus created = HalftoneNew(&p, luts, 0, &outValue_, &handle);
    if (created != TK_OK) {
        throw LibraryError("HalftoneNew (mode " + mode.title + " at " + std::to_string(xdpi) + "x" +
                               std::to_string(ydpi) + ")",
                           created);
    }
    handle_.reset(handle);
    const std::string where = " (mode " + mode.title + " at " + std::to_string(xdpi) + "x" + std::to_string(ydpi) + ")";
    // The mode's name, not its title, selects the identifier list that starts the chain.
    Negotiate(store, Half::Halftone, handle_.get(), store.IdentifierListId(mode.name),
              [&](int call) { return "HalftoneSetResource call " + std::to_string(call) + where; }, steps_);
}

// ---- reports ----------------------------------------------------------------------

Json StepsToJson(const std::vector<NegotiationStep> &steps) {
    Json a = Json::array();
    for (const auto &s : steps)
        a.push_back({{"call", s.call}, {"resource", s.resourceId}, {"file", s.file},
                     {"status", StatusName(s.status)}, {"nextId", s.nextId}});
    return a;
}

Json LutToJson(const ColourSession &session, bool withTable) {
    const LutRecord &r = session.Lut();
    Json j;
    j["tableKind"] = r.tableKind;
    j["channels"] = r.channels;
    j["compositeGrey"] = r.compositeGrey;
    j["auxA"] = {r.auxA[0], r.auxA[1], r.auxA[2], r.auxA[3]};
    j["limitLight"] = r.limitLight;
    j["limitDark"] = r.limitDark;
    j["auxB"] = {r.auxB[0], r.auxB[1], r.auxB[2]};
    j["gridCount"] = {r.gridCount[0], r.gridCount[1], r.gridCount[2], r.gridCount[3]};
    // Stops at 64 positions even if the count claims more; 64 is also the longest axis Encode()
    // accepts for a colour table.
    auto axis = [](const uint8_t *a, uint32_t n) {
        Json v = Json::array();
        for (uint32_t i = 0; i < n && i < 64; ++i) v.push_back(a[i]);
        return v;
    };
    j["axis1"] = axis(r.axis1, r.gridCount[0]);
    j["axis2"] = axis(r.axis2, r.gridCount[1]);
    j["axis3"] = axis(r.axis3, r.gridCount[2]);
    j["blackTable"] = std::vector<uint8_t>(r.blackTable, r.blackTable + 256);
    j["resourceId"] = r.resourceId;
    j["tableCode"] = r.tableCode;
    if (r.screenHeader && session.ScreenHeaderLength() > 0) {
        ScreeningHeader h;
        h.raw.assign(r.screenHeader, r.screenHeader + session.ScreenHeaderLength());
        j["screenHeader"] = ToJson(h);
    } else {
        j["screenHeader"] = nullptr;
    }
    if (withTable && r.table) {
        Json entries = Json::array();
        const uint32_t ch = r.channels ? r.channels : 1;
        const uint32_t bytes = session.TableBytes();
        // One entry holds the channel values of one grid point: 14739 bytes at 3 channels become
        // 4913 entries. Without channels TableBytes() is 0 and the list stays empty.
        for (uint32_t at = 0; at + ch <= bytes; at += ch)
            entries.push_back(std::vector<uint8_t>(r.table + at, r.table + at + ch));
        j["table"] = entries;
    }
    return j;
}

}  // namespace tktool
