/*
 * Reads recorded cases, builds the host memory they describe and replays them against the colour
 * and halftone entry points. Both replays create a context, feed it resources, compare what comes
 * back and delete it. Differences travel as strings: an empty one means a match, and the first
 * difference found is the one reported. The colour replay lets each returned identifier choose the
 * next resource, while the halftone replay takes its resources in the order of the case. The
 * records passed in hold raw pointers, so the objects that own the memory must live as long as the
 * calls that use them.
 */
#include "support/vectors.h"

#include <cstdlib>

#include <zlib.h>

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/options.h"
#include "tintkern/tintkern.h"

namespace tktest {

std::vector<Json> LoadVectors(const std::string &fileName) {
    const std::string path = std::string(TINTKERN_VECTOR_DIR) + "/" + fileName;
    gzFile f = gzopen(path.c_str(), "rb");
    if (f == nullptr) throw std::runtime_error("cannot open " + path);
    std::string text;
    char buf[1 << 16];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    gzclose(f);
    std::vector<Json> cases;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Json::parse throws on a malformed line, so a damaged case stops the load instead of
        // being left out.
        if (!line.empty()) cases.push_back(Json::parse(line));
    }
    return cases;
}

// GoogleTest takes only letters, digits and underscores in the names of parameterised tests, hence
// the filter. A name without a dot is used whole, because find then returns npos. Two files whose
// stems differ only in punctuation would get the same name.
std::string VectorFileStem(const std::string &fileName) {
    std::string stem;
    for (const char ch : fileName.substr(0, fileName.find('.'))) {
        if (std::isalnum(static_cast<unsigned char>(ch))) stem += ch;
    }
    return stem;
}

// Two digits make a byte, so "0aff" gives 0x0a and 0xff; an odd last digit is dropped by the
// halved size.
std::vector<uint8_t> FromHex(const std::string &hex) {
    std::vector<uint8_t> out(hex.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    }
    return out;
}

std::string ToHex(const uint8_t *data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        s.push_back(digits[data[i] >> 4]);
        s.push_back(digits[data[i] & 15]);
    }
    return s;
}

namespace {

// Option list in host memory, with the values its pairs point to kept
// alive beside it.
struct HostOptions {
    // Growing this vector moves the unique_ptrs but not the arrays they own, so the addresses
    // already stored in the list stay valid.
    std::vector<std::unique_ptr<uint8_t[]>> values;
    HostOptionList list;
    // HostOptionList::Add silently drops a pair once the capacity is reached. One pair more than
    // needed keeps clear of that and gives an empty list room too.
    explicit HostOptions(size_t count) : list(count + 1) {}
};

// A null value becomes a pair with a null pointer, an "int" becomes four bytes in the machine's
// byte order, and anything else must carry "hex". The result has to outlive each call that reads
// the list.
std::unique_ptr<HostOptions> MakeOptions(const Json &options) {
    auto host = std::make_unique<HostOptions>(options.size());
    for (const Json &pair : options) {
        const int32_t tag = pair[0].get<int32_t>();
        const Json &v = pair[1];
        if (v.is_null()) {
            host->list.Add(tag, nullptr);
        } else if (v.contains("int")) {
            auto p = std::make_unique<uint8_t[]>(4);
            const int32_t x = v["int"].get<int32_t>();
            std::memcpy(p.get(), &x, 4);
            host->list.Add(tag, p.get());
            host->values.push_back(std::move(p));
        } else {
            const auto bytes = FromHex(v["hex"].get<std::string>());
            // make_unique zeroes the array, so a zero byte follows the value and an empty value
            // still points to a readable byte.
            auto p = std::make_unique<uint8_t[]>(bytes.size() + 1);
            std::memcpy(p.get(), bytes.data(), bytes.size());
            host->list.Add(tag, p.get());
            host->values.push_back(std::move(p));
        }
    }
    return host;
}

std::string Where(const Json &c) { return "seed " + c["seed"].dump() + ": "; }

// Both sides are written with operator<<, so JSON values and plain numbers can be mixed. A uint8_t
// would print as a character, which is why CompareLut casts table bytes to int.
template <typename A, typename B>
std::string Differ(const std::string &what, const A &expected, const B &actual) {
    std::ostringstream s;
    s << what << ": expected " << expected << ", got " << actual;
    return s.str();
}

// The comparison is made on hex text, so the expected digits must be lower case as ToHex writes
// them. The index counts digits: a first mismatch at digit 7 is reported as byte 3, and the
// excerpts start at digit 6 and show up to 16 bytes. If one text is the start of the other, the
// index stops at the shorter length.
std::string CompareBytes(const std::string &what, const std::string &expectedHex, const uint8_t *data,
                         size_t size) {
    const std::string actual = ToHex(data, size);
    if (actual == expectedHex) return "";
    size_t i = 0;
    while (i < actual.size() && i < expectedHex.size() && actual[i] == expectedHex[i]) ++i;
    std::ostringstream s;
    s << what << " differ from byte " << i / 2 << " (expected " << expectedHex.size() / 2
      << " bytes, got " << size << "): expected ..." << expectedHex.substr(i & ~size_t(1), 32)
      << " got ..." << actual.substr(i & ~size_t(1), 32);
    return s.str();
}

// Fields are compared one by one and the first mismatch returns. The table comes last, when
// channels and gridCount are already known to match.
std::string CompareLut(const Json &e, const LutRecord &lut) {
    std::string d;
    if (lut.tableKind != e["tableKind"].get<uint32_t>()) return Differ("tableKind", e["tableKind"], lut.tableKind);
    if (lut.channels != e["channels"].get<uint32_t>()) return Differ("channels", e["channels"], lut.channels);
    if (lut.compositeGrey != e["compositeGrey"].get<uint32_t>())
        return Differ("compositeGrey", e["compositeGrey"], lut.compositeGrey);
    for (int i = 0; i < 4; ++i)
        if (lut.auxA[i] != e["auxA"][i].get<int32_t>()) return Differ("auxA", e["auxA"], lut.auxA[i]);
    if (lut.limitLight != e["limitLight"].get<int32_t>()) return Differ("limitLight", e["limitLight"], lut.limitLight);
    if (lut.limitDark != e["limitDark"].get<int32_t>()) return Differ("limitDark", e["limitDark"], lut.limitDark);
    for (int i = 0; i < 3; ++i)
        if (lut.auxB[i] != e["auxB"][i].get<int32_t>()) return Differ("auxB", e["auxB"], lut.auxB[i]);
    for (int i = 0; i < 4; ++i)
        if (lut.gridCount[i] != e["gridCount"][i].get<uint32_t>())
            return Differ("gridCount", e["gridCount"], lut.gridCount[i]);
    const uint8_t *axes[] = {lut.axis1, lut.axis2, lut.axis3};
    const char *names[] = {"axis1", "axis2", "axis3"};
    for (int a = 0; a < 3; ++a)
        for (int i = 0; i < 64; ++i)
            if (axes[a][i] != e[names[a]][i].get<int>()) return Differ(names[a], e[names[a]], int(axes[a][i]));
    for (int i = 0; i < 256; ++i)
        if (lut.blackTable[i] != e["blackTable"][i].get<int>())
            return Differ("blackTable[" + std::to_string(i) + "]", e["blackTable"][i], int(lut.blackTable[i]));
    if (lut.resourceId != e["resourceId"].get<uint32_t>()) return Differ("resourceId", e["resourceId"], lut.resourceId);
    if (lut.tableCode != e["tableCode"].get<int32_t>()) return Differ("tableCode", e["tableCode"], lut.tableCode);
    // Only the presence of the header is compared; the expectation is a boolean, unlike the hex
    // text FillLut reads from a field of the same name.
    if ((lut.screenHeader != nullptr) != e["screenHeader"].get<bool>())
        return Differ("screenHeader present", e["screenHeader"], lut.screenHeader != nullptr);
    const std::string table = e["table"].is_null() ? "" : e["table"].get<std::string>();
    if (table.empty()) {
        // With no table expected, a non-null pointer still passes when channels is 0.
        if (lut.table != nullptr && lut.channels != 0) return "table: expected none";
        return "";
    }
    if (lut.table == nullptr) return "table: missing";
    // The length is taken from the expected hex, so the table in the record must hold at least
    // that many bytes.
    return CompareBytes("table", table, lut.table, table.size() / 2);
}

}  // namespace

// On success the caller owns the context and must pass it to CmDelete.
void *NegotiateColour(const Json &c) {
    ColourParams params{};
    FillWords(params, c["params"], 14);
    // Cleared after the raw word copy, so no option list is passed whatever the words hold.
    params.options = nullptr;
    ColourSelect select{};
    FillWords(select, c["select"], 13);
    uint32_t outValue = 0;
    void *handle = nullptr;
    if (CmNew(&params, &select, 0, &outValue, &handle) != TK_OK) return nullptr;
    std::vector<uint8_t> data = FromHex(c["directory"].get<std::string>());
    data.push_back(0);
    // Each answer names the next resource and -1 ends the chain. A context that has not finished
    // after eight resources is deleted and counts as a failure.
    for (int call = 0; call < 8; ++call) {
        int32_t nextId = 0;
        if (CmSetResource(handle, data.data(), &nextId) != TK_OK) break;
        if (nextId == -1) return handle;
        data = FromHex(c["resources"][std::to_string(nextId)].get<std::string>());
        data.push_back(0);
    }
    CmDelete(handle);
    return nullptr;
}

// A CmNew failure that the case expects ends the replay as a match, with no resources fed.
// Otherwise the resource chain runs, the transcript is written, the record is compared and the
// context is deleted.
std::string ReplayColourCase(const Json &c, std::string *transcript, ResourceCalls resourceCalls) {
    const bool sized = resourceCalls == ResourceCalls::Sized;
    ColourParams params{};
    FillWords(params, c["params"], 14);
    // Declared outside the block below because params.options points into it, so it must last for
    // the whole replay.
    std::unique_ptr<HostOptions> options;
    if (!c["options"].is_null()) {
        options = MakeOptions(c["options"]);
        params.options = options->list.list();
    }
    ColourSelect select{};
    FillWords(select, c["select"], 13);
    const Json &expect = c["expect"];

    // Starts nonzero so that the check for zero below shows that CmNew wrote it.
    uint32_t outValue = 99;
    void *handle = nullptr;
    const TkStatus st = CmNew(&params, &select, 0, &outValue, &handle);
    if (st != expect["cmNew"].get<uint32_t>()) return Where(c) + Differ("CmNew", expect["cmNew"], st);
    if (st != 0) return "";
    if (outValue != 0) return Where(c) + "CmNew left outValue nonzero";

    std::map<std::string, std::vector<uint8_t>> resources;
    for (auto it = c["resources"].begin(); it != c["resources"].end(); ++it)
        resources[it.key()] = FromHex(it.value().get<std::string>());

    std::vector<uint8_t> data = FromHex(c["directory"].get<std::string>());
    // The plain call is given no length, so its data gets a spare zero byte; the sized call gets
    // the resource's own size.
    if (!sized) data.push_back(0);
    std::string failure;
    const Json &calls = expect["calls"];
    for (size_t k = 0; k < calls.size(); ++k) {
        // Anything but -1 will do as a start value: a call that leaves nextId untouched must not
        // look like the end of the chain.
        int32_t nextId = 0x5A5A5A5A;
        const auto size = static_cast<uint32_t>(data.size());
        const TkStatus s = sized ? CmSetResourceSized(handle, data.data(), size, &nextId)
                                 : CmSetResource(handle, data.data(), &nextId);
        if (transcript) *transcript += std::to_string(s) + "/" + std::to_string(nextId) + ";";
        const std::string call = "CmSetResource call " + std::to_string(k + 1);
        if (s != calls[k][0].get<uint32_t>()) {
            failure = Differ(call + " status", calls[k][0], s);
            break;
        }
        // A null in the case means that the identifier is not checked.
        if (!calls[k][1].is_null() && nextId != calls[k][1].get<int32_t>()) {
            failure = Differ(call + " nextId", calls[k][1], nextId);
            break;
        }
        // A nonzero status that gets here was expected, and it ends the chain just as -1 does.
        if (s != 0 || nextId == -1) break;
        auto found = resources.find(std::to_string(nextId));
        // A case need not carry each resource a context may ask for. The feeding then ends without
        // a failure, and the checks below still run.
        if (found == resources.end()) break;
        data = found->second;
        if (!sized) data.push_back(0);
    }
    // Written even when a difference was found, so transcripts of two runs can be compared
    // whatever the case expects.
    if (transcript) {
        const LutRecord *lut = CmGetLut(handle);
        *transcript += ToHex(lut->blackTable, 256) + ";";
        if (lut->table != nullptr) {
            // The table size in bytes is channels times the four grid counts: 3 channels with
            // counts 2, 3, 3 and 1 give 54. Starting from a size_t keeps the product in that type.
            size_t entries = lut->channels;
            for (int i = 0; i < 4; ++i) entries *= lut->gridCount[i];
            *transcript += ToHex(lut->table, entries) + ";";
        }
    }
    if (failure.empty() && expect.contains("lut") && !expect["lut"].is_null()) {
        failure = CompareLut(expect["lut"], *CmGetLut(handle));
    }
    // The context is deleted after a mismatch too, but an earlier failure takes precedence over a
    // bad delete status.
    const TkStatus del = CmDelete(handle);
    if (failure.empty() && del != 0) failure = Differ("CmDelete", 0, del);
    return failure.empty() ? "" : Where(c) + failure;
}

namespace {

// The record is left pointing into buffers owned by memory, so memory must outlive it. Fields the
// case gives as null keep the value they had, which is zero for the records of a HalftoneHost.
void FillLut(const Json &j, LutRecord &r, std::vector<std::vector<uint8_t>> &memory) {
    r.tableKind = j["tableKind"].get<uint32_t>();
    r.channels = j["channels"].get<uint32_t>();
    r.compositeGrey = j["compositeGrey"].get<uint32_t>();
    for (int i = 0; i < 4; ++i) r.auxA[i] = j["auxA"][i].get<int32_t>();
    r.limitLight = j["limitLight"].get<int32_t>();
    r.limitDark = j["limitDark"].get<int32_t>();
    for (int i = 0; i < 3; ++i) r.auxB[i] = j["auxB"][i].get<int32_t>();
    for (int i = 0; i < 4; ++i) r.gridCount[i] = j["gridCount"][i].get<uint32_t>();
    for (int i = 0; i < 64; ++i) {
        r.axis1[i] = j["axis1"][i].get<uint8_t>();
        r.axis2[i] = j["axis2"][i].get<uint8_t>();
        r.axis3[i] = j["axis3"][i].get<uint8_t>();
    }
    for (int i = 0; i < 256; ++i) r.blackTable[i] = j["blackTable"][i].get<uint8_t>();
    if (!j["table"].is_null()) {
        memory.push_back(FromHex(j["table"].get<std::string>()));
        // Added before data() is taken, since growing the buffer may move it; it also gives an
        // empty table a non-null pointer.
        memory.back().push_back(0);
        r.table = memory.back().data();
    }
    // The handle repeats the table pointer, so this has to follow the block that sets it.
    if (j["tableHandle"].get<bool>()) r.tableHandle = r.table;
    r.resourceId = j["resourceId"].get<uint32_t>();
    r.tableCode = j["tableCode"].get<int32_t>();
    if (!j["screenHeader"].is_null()) {
        memory.push_back(FromHex(j["screenHeader"].get<std::string>()));
        memory.back().resize(memory.back().size() + 64, 0);
        r.screenHeader = memory.back().data();
    }
    if (j["screenHeaderHandle"].get<bool>()) r.screenHeaderHandle = r.screenHeader;
    // The record holds its own address from here on, so it must not be copied or moved to another
    // place.
    r.selfHandle = &r;
}

// Returns the difference without the seed; the two public wrappers put it in front. The transcript
// gets each status before it is checked, so it includes the call that failed.
std::string ReplayHalftoneOnThisThread(const Json &c, std::string *transcript, ResourceCalls resourceCalls,
                                       Kernels kernels) {
    const bool sized = resourceCalls == ResourceCalls::Sized;
    const std::unique_ptr<HalftoneHost> host = MakeHalftoneHost(c);
    const HalftoneParams &params = host->params;
    const LutRecord *const *lutPointers = host->pointers;
    const Json &expect = c["expect"];
    uint32_t outValue = 0xDEADBEEF;
    void *handle = nullptr;
    const TkStatus st = HalftoneNew(&params, lutPointers, 0, &outValue, &handle);
    if (st != expect["halftoneNew"].get<uint32_t>())
        return Differ("HalftoneNew", expect["halftoneNew"], st);
    if (st != 0) return "";
    if (UseKernels(handle, kernels) != TK_OK) return std::string("the choice of ") + KernelsName(kernels) + " refused";
    // The case may list the word as signed or unsigned. Going through int64_t makes -1 compare
    // equal to 4294967295.
    if (!expect["outValue"].is_null() && outValue != static_cast<uint32_t>(expect["outValue"].get<int64_t>()))
        return Differ("outValue", expect["outValue"], outValue);

    std::string failure;
    const Json &series = expect["series"];
    // Resource k belongs to series entry k. The returned identifier is only checked and does not
    // choose the next resource, and an expected failure status does not end the series.
    for (size_t k = 0; k < series.size() && failure.empty(); ++k) {
        std::vector<uint8_t> data = FromHex(c["resources"][k].get<std::string>());
        if (!sized) data.resize(data.size() + 8, 0);
        int32_t nextId = 0x5A5A5A5A;
        const auto size = static_cast<uint32_t>(data.size());
        const TkStatus s = sized ? HalftoneSetResourceSized(handle, data.data(), size, &nextId)
                                 : HalftoneSetResource(handle, data.data(), &nextId);
        if (transcript) *transcript += std::to_string(s) + "/" + std::to_string(nextId) + ";";
        const std::string call = "HalftoneSetResource call " + std::to_string(k + 1);
        if (s != series[k][0].get<uint32_t>()) failure = Differ(call + " status", series[k][0], s);
        else if (!series[k][1].is_null() && nextId != series[k][1].get<int32_t>())
            failure = Differ(call + " nextId", series[k][1], nextId);
    }
    // A case without calls tests only the creation and the series. The conditional yields a
    // temporary, which the const reference keeps alive to the end of the function.
    const Json &calls = c.contains("calls") ? c["calls"] : Json::array();
    for (size_t k = 0; k < calls.size() && failure.empty(); ++k) {
        const Json &call = calls[k];
        const std::unique_ptr<HostCall> host = MakeHostCall(call);
        std::vector<std::vector<uint8_t>> &outputs = host->outputs;
        const TkStatus s = Halftone(handle, host->InputPlanes(), host->OutputRows(),
                                    call["planeStride"].get<uint32_t>(), call["dotOffset"].get<uint32_t>(),
                                    call["pixelCount"].get<uint32_t>(), call["firstColumn"].get<uint32_t>(),
                                    call["rowCount"].get<uint32_t>(), call["rowIndex"].get<uint32_t>(), 0,
                                    call["option"].get<uint32_t>());
        const std::string name = "Halftone call " + std::to_string(k + 1);
        if (transcript) {
            *transcript += std::to_string(s) + ":";
            for (const auto &row : outputs) *transcript += ToHex(row.data(), row.size()) + ",";
        }
        // Only an unexpected status stops here; after an expected failure the rows are still
        // compared.
        if (s != call["expectStatus"].get<uint32_t>()) {
            failure = Differ(name + " status", call["expectStatus"], s);
            break;
        }
        failure = CompareCallRows(call, *host, name);
    }
    const TkStatus del = HalftoneDelete(handle);
    if (failure.empty() && del != 0) failure = Differ("HalftoneDelete", 0, del);
    return failure;
}

}  // namespace

// A null entry still gets an empty vector, so index i means the same plane or row in the JSON, the
// storage and the pointer list. Output rows start with the bytes the case gives, so bytes that
// Halftone leaves alone can be compared as well.
std::unique_ptr<HostCall> MakeHostCall(const Json &call) {
    auto host = std::make_unique<HostCall>();
    for (const Json &p : call["inputPlanes"])
        host->inputs.push_back(p.is_null() ? std::vector<uint8_t>() : FromHex(p.get<std::string>()));
    for (const Json &o : call["outputRows"])
        host->outputs.push_back(o.is_null() ? std::vector<uint8_t>() : FromHex(o.get<std::string>()));
    // Pointers are taken after all rows exist so none moves.
    for (size_t i = 0; i < host->inputs.size(); ++i)
        host->inputPointers.push_back(call["inputPlanes"][i].is_null() ? nullptr : host->inputs[i].data());
    for (size_t i = 0; i < host->outputs.size(); ++i)
        host->outputPointers.push_back(call["outputRows"][i].is_null() ? nullptr : host->outputs[i].data());
    return host;
}

// A null expectation skips its row. The others are compared over the full buffer, so the expected
// hex must cover the whole row.
std::string CompareCallRows(const Json &call, const HostCall &host, const std::string &name) {
    for (size_t i = 0; i < host.outputs.size(); ++i) {
        const Json &e = call["expectRows"][i];
        if (e.is_null()) continue;
        const std::string failure = CompareBytes(name + " row " + std::to_string(i), e.get<std::string>(),
                                                 host.outputs[i].data(), host.outputs[i].size());
        if (!failure.empty()) return failure;
    }
    return "";
}

// Judged from the recorded expectations alone, without calling the library. The test for an empty
// series also protects the call to back().
bool SeriesCompletes(const Json &c) {
    const Json &series = c["expect"]["series"];
    if (c["expect"]["halftoneNew"] != 0 || series.empty()) return false;
    for (const Json &call : series) {
        if (call[0] != 0) return false;
    }
    return series.back()[1] == -1;
}

// The pointers and selfHandle refer to places inside the object itself, so it is built on the heap
// and must be used there, not copied. A null record leaves its pointer null, and entries past the
// second are ignored.
std::unique_ptr<HalftoneHost> MakeHalftoneHost(const Json &c) {
    auto host = std::make_unique<HalftoneHost>();
    FillWords(host->params, c["params"], 13);
    // Two records with at most a table and a screening header each make four buffers, so the outer
    // vector never reallocates while FillLut adds to it.
    host->memory.reserve(4);
    for (size_t i = 0; i < 2 && i < c["luts"].size(); ++i) {
        if (c["luts"][i].is_null()) continue;
        FillLut(c["luts"][i], host->records[i], host->memory);
        host->pointers[i] = &host->records[i];
    }
    return host;
}

// The new thread keeps the replay apart from generator state left on the caller's thread. The join
// comes before result is read, which makes the capture by reference sound.
std::string ReplayHalftoneCase(const Json &c, ResourceCalls calls, Kernels kernels) {
    std::string result;
    std::thread worker([&] { result = ReplayHalftoneOnThisThread(c, nullptr, calls, kernels); });
    worker.join();
    return result.empty() ? "" : Where(c) + result;
}

// Runs of this on one thread can depend on their order, because the band mode carries on from the
// state the previous one left.
std::string ReplayHalftoneCaseHere(const Json &c, std::string *transcript, ResourceCalls calls, Kernels kernels) {
    const std::string result = ReplayHalftoneOnThisThread(c, transcript, calls, kernels);
    return result.empty() ? "" : Where(c) + result;
}

}  // namespace tktest
