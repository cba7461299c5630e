// The sample store: every resource decodes to the record it was built from,
// re-encodes to the same bytes, and `resources inspect` prints that record.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "blue_noise.h"
#include "chart.h"
#include "colour_choice.h"
#include "resources.h"
#include "sample_store.h"
#include "separation.h"
#include "tool_support.h"

namespace tktool {
namespace {

namespace fs = std::filesystem;

const BuiltStore &Sample() {
    static const BuiltStore store = BuildSampleStore();
    return store;
}

Bytes Reencode(ResourceKind kind, const Bytes &b) {
    switch (kind) {
    case ResourceKind::ColourDirectory: return Encode(DecodeColourDirectory(b));
    case ResourceKind::ColourTable: return Encode(DecodeColourTable(b));
    case ResourceKind::IdentifierList: return Encode(DecodeIdentifierList(b));
    case ResourceKind::DitherMatrix: return Encode(DecodeDitherMatrix(b));
    case ResourceKind::DotSplit:
    case ResourceKind::DotTable: return Encode(DecodeDotTriples(b));
    case ResourceKind::Grid: return Encode(DecodeGrid(b));
    case ResourceKind::SlotMap: return Encode(DecodeSlotMap(b));
    case ResourceKind::ReferenceCodes: return Encode(DecodeReferenceCodes(b));
    case ResourceKind::CalibrationCurves: return Encode(DecodeCalibrationCurves(b));
    case ResourceKind::InkCodes: return Encode(DecodeInkCodes(b));
    }
    return {};
}

TEST(SampleStore, EveryResourceRoundTrips) {
    std::set<ResourceKind> kinds;
    for (const auto &r : Sample().resources) {
        SCOPED_TRACE("resource " + std::to_string(r.id));
        kinds.insert(r.kind);
        EXPECT_EQ(DecodeToJson(r.kind, r.bytes), r.model);
        EXPECT_EQ(Reencode(r.kind, r.bytes), r.bytes);
        EXPECT_EQ(GuessKind(r.bytes).value_or(ResourceKind::InkCodes), r.kind);
    }
    // Every kind a store holds is present (the ink-code record lives in the manifest).
    EXPECT_EQ(kinds.size(), KindNames().size() - 1);
}

// `resources build` then `resources inspect` on every file: the files are the
// bytes built in this process (the store is the same on every run) and the
// printed JSON is the record the builder encoded.
TEST(SampleStore, BuildThenInspectMatchesTheBuilder) {
    const fs::path dir = testing::TestStore();
    for (const auto &r : Sample().resources) {
        SCOPED_TRACE("resource " + std::to_string(r.id));
        EXPECT_EQ(ReadFileBytes(dir / ResourceFileName(r.id)), r.bytes);
        const auto run = testing::RunTool("resources inspect " + (dir / ResourceFileName(r.id)).string());
        ASSERT_EQ(run.exitCode, 0) << run.out;
        EXPECT_EQ(Json::parse(run.out), r.model);
    }
    const ResourceStore store = ResourceStore::Open(dir);
    EXPECT_EQ(store.Inks().size(), 7u);
    EXPECT_TRUE(store.Has(store.ColourDirectoryId()));
    for (const char *mode : {"3", "6", "8-mono", "8-colour", "7"}) EXPECT_TRUE(store.Has(store.IdentifierListId(mode)));
}

// The manifest records the printer model the colour tables invert, from
// which the chart judges what the inks can print: not the light cyan-green
// at L* 92 and C* 30, but a mid skin tone and a dull mid blue.
TEST(SampleStore, RecordsItsPrinterModel) {
    const ResourceStore store = ResourceStore::Open(testing::TestStore());
    const auto model = PrinterModelFromJson(store.Manifest().at("printerModel"));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->Style().totalInkLimit, SeparationStyle{}.totalInkLimit);
    EXPECT_GT(model->Overlap(), 0.0);
    EXPECT_LT(model->Overlap(), 1.0);
    const Chart chart = ReferenceChart();
    const auto gamut = ClassifyChart(chart, store.Manifest());
    ASSERT_TRUE(gamut);
    std::map<std::string, double> distance;
    for (size_t i = 0; i < chart.patches.size(); ++i) distance[chart.patches[i].name] = gamut->distance[i];
    EXPECT_GT(distance.at("L92 C30 h180"), 5.0);
    EXPECT_LT(distance.at("skin 4"), kGamutTolerance);
    EXPECT_LT(distance.at("L45 C15 h270"), kGamutTolerance);
}

// What the library relies on when it reads the sample store.
TEST(SampleStore, HoldsWhatTheLibraryExpects) {
    std::map<int32_t, const BuiltResource *> byId;
    for (const auto &r : Sample().resources) byId[r.id] = &r;
    const Json &m = Sample().manifest;
    ASSERT_TRUE(byId.count(m["colourDirectory"].get<int32_t>()));
    for (const auto &[mode, id] : m["identifierLists"].items()) {
        SCOPED_TRACE("mode " + mode);
        ASSERT_TRUE(byId.count(id.get<int32_t>()));
        const IdentifierList list = DecodeIdentifierList(byId[id.get<int32_t>()]->bytes);
        ASSERT_EQ(list.ids.size(), 5u);  // positions 0 to 4 are used
        EXPECT_EQ(byId.at(list.ids[0])->kind, ResourceKind::Grid);
        for (size_t k = 1; k < 5; ++k) EXPECT_EQ(byId.at(list.ids[k])->kind, ResourceKind::DitherMatrix);
    }
    const ColourDirectory dir = DecodeColourDirectory(byId.at(m["colourDirectory"].get<int32_t>())->bytes);
    for (const auto &e : dir.entries) {
        SCOPED_TRACE("table " + std::to_string(e.resourceId));
        ASSERT_TRUE(byId.count(e.resourceId));
        const ColourTable t = DecodeColourTable(byId.at(e.resourceId)->bytes);
        for (int a = 0; a < (t.FourInputs() ? 4 : 3); ++a) {
            EXPECT_EQ(t.axes[a].front(), 0);
            EXPECT_EQ(t.axes[a].back(), 255);
            EXPECT_TRUE(std::adjacent_find(t.axes[a].begin(), t.axes[a].end(), std::greater_equal<>()) == t.axes[a].end());
        }
        EXPECT_EQ(t.channels, 8);  // seven inks and a pad byte: the screening reads 8-byte entries
        ASSERT_TRUE(t.screenHeader);
        EXPECT_EQ(t.screenHeader->Kind(), 2);
        EXPECT_EQ(byId.at(t.screenHeader->FirstId())->kind, ResourceKind::DotTable);
        EXPECT_EQ(byId.at(t.screenHeader->SecondId())->kind, ResourceKind::DotSplit);
        // The one-bit monochrome mode takes its dot weight from limitLight.
        if (e.value8 == 8) {
            EXPECT_TRUE(t.limitLight == 250 || t.limitLight == 350 || t.limitLight == 500);
        }
        // The black-only grey line falls to nothing at white.
        if (!t.FourInputs()) {
            EXPECT_EQ(t.greyLine.front(), 255);
            EXPECT_EQ(t.greyLine.back(), 0);
        }
    }
    for (const auto &r : Sample().resources) {
        if (r.kind != ResourceKind::DotSplit && r.kind != ResourceKind::DotTable) continue;
        const DotTriples d = DecodeDotTriples(r.bytes);
        EXPECT_EQ(d.triples.size(), r.kind == ResourceKind::DotTable ? 512u : 256u);
        for (const auto &t : d.triples) EXPECT_LE(t.small + t.medium + t.large, 255);
        EXPECT_EQ(d.triples.front(), (DotTriples::Triple{0, 0, 0}));
        EXPECT_EQ(d.triples.back(), (DotTriples::Triple{0, 0, 255}));
    }
}

// The corners of the RGB cube go to the inks that make them: red to magenta
// and yellow, blue to cyan and magenta, yellow to yellow alone, cyan to cyan
// and magenta to magenta, each with little of any other ink.
// (Read from the shared test store: no store is built for this test.)
TEST(SampleStore, CubeCornersPrintWithTheirInks) {
    const ColourTable t = DecodeColourTable(ReadFileBytes(fs::path(testing::TestStore()) / ResourceFileName(1001)));
    const int n = t.gridCount[0];
    auto entry = [&](int r, int g, int b) {
        return t.data.data() + ((static_cast<size_t>(r) * n + g) * n + b) * t.channels;
    };
    // Table channels: cyan, light cyan, magenta, light magenta, yellow, black, light black.
    struct Corner {
        int r, g, b;
        std::set<int> inks;  // dark and light channels that make it
    };
    const int e = n - 1;
    const Corner corners[] = {{e, 0, 0, {2, 3, 4}}, {0, e, 0, {0, 1, 4}}, {0, 0, e, {0, 1, 2, 3}},
                              {0, e, e, {0, 1}},    {e, 0, e, {2, 3}},    {e, e, 0, {4}}};
    for (const Corner &c : corners) {
        SCOPED_TRACE(std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b));
        const uint8_t *v = entry(c.r, c.g, c.b);
        int own = 0, other = 0;
        for (int ink = 0; ink < 7; ++ink) (c.inks.count(ink) ? own : other) += v[ink];
        EXPECT_GT(own, 160);
        EXPECT_LT(other, own / 4);
    }
}

// Grid points of modest chroma the inks cannot reach print, by the printer
// model the store records, as near to their request as the model's nearest
// colour: beyond the gamut (blue-green, light blue) and just past its edge
// (violet), where a clip at constant hue gave up more chroma than it must.
// (Read from the shared test store: no store is built for this test.)
TEST(SampleStore, GridPointsOutOfReachPrintTheNearestColour) {
    const ResourceStore store = ResourceStore::Open(testing::TestStore());
    const auto model = PrinterModelFromJson(store.Manifest().at("printerModel"));
    ASSERT_TRUE(model);
    const PrinterGamut gamut(*model);
    const ColourTable t = DecodeColourTable(store.Get(1001));
    const int n = t.gridCount[0];
    const std::array<std::array<int, 3>, 5> points{{{7, 12, 11}, {7, 13, 11}, {8, 13, 12}, {9, 7, 10}, {9, 7, 11}}};
    for (const auto &p : points) {
        std::array<uint8_t, 3> rgb{};
        for (int c = 0; c < 3; ++c) rgb[c] = static_cast<uint8_t>(t.axes[c][p[c]]);
        SCOPED_TRACE(std::to_string(rgb[0]) + "," + std::to_string(rgb[1]) + "," + std::to_string(rgb[2]));
        const Lab asked = SrgbToLab(rgb);
        const uint8_t *v = t.data.data() + ((static_cast<size_t>(p[0]) * n + p[1]) * n + p[2]) * t.channels;
        std::array<double, kInkChannels> values{};
        for (int ink = 0; ink < kInkChannels; ++ink) values[ink] = v[ink];
        const double reach = gamut.NearestTo(asked).deltaE;
        EXPECT_GT(reach, 1.0);
        // Lightness is scaled onto the printer's black (L* 0.3) before the
        // search, and the entry is rounded to whole table values.
        EXPECT_LT(DeltaE00(LinearToLab(model->PrintValues(values)), asked), reach + 0.6);
    }
}

// A dot's size follows the larger cell pitch, so 1440 and 2880 x 720 lay two
// and four times the ink of 720 x 720 for the same table values, and so does
// 360 x 720 twice: each pair is printed with the tables of the quality that
// lays its ink, chosen by the resolution unless a quality is asked for, and
// those lay less ink a position.
TEST(SampleStore, EachResolutionPrintsWithItsOwnTables) {
    const ResourceStore store = ResourceStore::Open(testing::TestStore());
    const ScreeningMode &colour = *FindMode("7"), &mono = *FindMode("6");
    struct Case {
        const ScreeningMode *mode;
        Resolution res;
        std::string quality;  // asked for; empty: by the resolution
        int32_t table;
    };
    const Case cases[] = {{&colour, {720, 720}, "", 1001},      {&colour, {360, 720}, "", 1101},
                          {&colour, {1440, 720}, "", 1101},     {&colour, {2880, 720}, "", 1201},
                          {&colour, {1440, 720}, "Normal", 1001}, {&mono, {360, 720}, "", 1101}};
    std::map<int32_t, int> solidBlack;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode->title + " at " + std::to_string(c.res.x) + "x" + std::to_string(c.res.y) + " " + c.quality);
        ColourOptions o;
        o.quality = c.quality;
        const ColourSession session(store, ResolveColour(store, o, c.mode, c.res));
        EXPECT_EQ(session.TableResourceId(), c.table);
        const ColourTable t = DecodeColourTable(store.Get(c.table));
        solidBlack[c.table] = t.data[5];  // RGB black, black ink
    }
    EXPECT_EQ(solidBlack[1001], 255);
    EXPECT_LT(solidBlack[1101], 200);
    EXPECT_LT(solidBlack[1201], solidBlack[1101]);
}

// Truncated or damaged resources are refused with a FormatError, whatever
// their kind; decoding never reads past the end.
TEST(ResourceDecoding, RefusesTruncatedResources) {
    for (const auto &r : Sample().resources) {
        SCOPED_TRACE("resource " + std::to_string(r.id));
        if (r.kind == ResourceKind::ReferenceCodes || r.kind == ResourceKind::ColourDirectory) continue;
        const Bytes half(r.bytes.begin(), r.bytes.begin() + static_cast<ptrdiff_t>(r.bytes.size() / 2));
        EXPECT_THROW(DecodeToJson(r.kind, half), FormatError);
    }
    EXPECT_THROW(DecodeToJson(ResourceKind::ColourDirectory, Bytes{'n', 'o', ' ', 's', 'l', 'a', 's', 'h'}),
                 FormatError);
    Bytes block = Encode(DotTriples{{{1, 2, 3}}});
    block[4] = 0;  // magic
    EXPECT_THROW(DecodeDotTriples(block), FormatError);
    EXPECT_THROW(DecodeIdentifierList(Bytes(32, 1)), FormatError);  // no end mark in 15 values
    EXPECT_THROW(Encode(IdentifierList{std::vector<uint16_t>(15, 7)}), FormatError);
}

// Void-and-cluster: a permutation of the ranks whose sparse thresholds keep
// their points apart (a random pattern of the same density would not).
TEST(BlueNoise, RanksAreAPermutationWithSpreadPoints) {
    constexpr uint32_t kSide = 64;
    const std::vector<uint16_t> ranks = VoidAndCluster(kSide, kSide, 7);
    std::vector<uint16_t> sorted = ranks;
    std::sort(sorted.begin(), sorted.end());
    for (uint32_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(sorted[i], i);
    // At a sixteenth the points keep at least two cells apart.
    const uint32_t sparse = kSide * kSide / 16;
    int minDist2 = 1 << 30;
    for (uint32_t p = 0; p < ranks.size(); ++p) {
        if (ranks[p] >= sparse) continue;
        for (uint32_t q = p + 1; q < ranks.size(); ++q) {
            if (ranks[q] >= sparse) continue;
            int dx = std::abs(int(p % kSide) - int(q % kSide)), dy = std::abs(int(p / kSide) - int(q / kSide));
            dx = std::min<int>(dx, kSide - dx);
            dy = std::min<int>(dy, kSide - dy);
            minDist2 = std::min(minDist2, dx * dx + dy * dy);
        }
    }
    EXPECT_GE(minDist2, 4);
    // At a quarter fewer than two in five points touch another side by side;
    // about two thirds would in a random pattern.
    const uint32_t quarter = kSide * kSide / 4;
    auto set = [&](int x, int y) { return ranks[((y + kSide) % kSide) * kSide + (x + kSide) % kSide] < quarter; };
    int touching = 0;
    for (int y = 0; y < int(kSide); ++y)
        for (int x = 0; x < int(kSide); ++x)
            if (set(x, y) && (set(x + 1, y) || set(x - 1, y) || set(x, y + 1) || set(x, y - 1))) ++touching;
    EXPECT_LT(touching, int(quarter * 2 / 5));
}

}  // namespace
}  // namespace tktool

namespace tktool {
namespace {

// The pages of a job negotiate their contexts on threads of their own, all
// reading one store: each resource is read once and every thread gets it.
TEST(ResourceStoreThreads, ManyThreadsReadOneStore) {
    const ResourceStore store = ResourceStore::Open(testing::TestStore());
    std::vector<int32_t> ids;
    for (const auto &r : store.Manifest().at("resources")) ids.push_back(r.at("id").get<int32_t>());
    ASSERT_GT(ids.size(), 20u);
    constexpr int kThreads = 8;
    std::vector<std::vector<const Bytes *>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::vector<int32_t> order = ids;
            std::rotate(order.begin(), order.begin() + static_cast<long>(t * order.size() / kThreads), order.end());
            std::map<int32_t, const Bytes *> got;
            for (const int32_t id : order) got[id] = &store.Get(id);
            for (const int32_t id : ids) seen[t].push_back(got[id]);
        });
    for (auto &t : threads) t.join();
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(*seen[0][i], ReadFileBytes(store.PathOf(ids[i]))) << ids[i];
        for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t][i], seen[0][i]) << ids[i];
    }
}

}  // namespace
}  // namespace tktool
