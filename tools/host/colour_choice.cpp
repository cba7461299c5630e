/*
 * Turns the colour options a user typed into the numbers a colour negotiation takes. ResolveColour
 * asks ResolveColourNames for a full set of names, looks each up as a key in the store, and then
 * lets raw settings replace the results. Gaps in the names are filled from the print resolution,
 * the mode and the defaults in the store's manifest, in the end from fixed words. ParseResolution
 * stands apart and reads the resolution text.
 */
#include "colour_choice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tktool {

namespace {

// An unknown name is a usage error that lists the names the manifest holds for the group; the list
// is left out when the group is missing or empty.
int32_t NamedKey(const ResourceStore &store, const std::string &group, const std::string &name) {
    if (const auto v = store.Key(group, name)) return *v;
    std::string known;
    const auto keys = store.Manifest().find("keys");
    if (keys != store.Manifest().end() && keys->contains(group))
        for (auto it = (*keys)[group].begin(); it != (*keys)[group].end(); ++it)
            known += (known.empty() ? "" : ", ") + it.key();
    throw UsageError("unknown " + group + " \"" + name + "\"" + (known.empty() ? "" : " (the store knows: " + known + ")"));
}

// A default that is missing or not a string gives the fallback, so a store without defaults still
// works.
std::string DefaultOf(const ResourceStore &store, const std::string &what, const std::string &fallback) {
    const auto d = store.Manifest().find("defaults");
    if (d != store.Manifest().end() && d->contains(what) && (*d)[what].is_string()) return (*d)[what].get<std::string>();
    return fallback;
}

}  // namespace

std::optional<std::string> QualityForResolution(const ResourceStore &store, const Resolution &res) {
    const auto list = store.Manifest().find("qualityByResolution");
    if (list == store.Manifest().end() || !list->is_array()) return std::nullopt;
    // A dot's diameter follows the larger cell pitch, so the ink a pair lays
    // on a square inch goes with its dot positions times (1 / the smaller
    // resolution) squared: 360 x 720 lays as much as 1440 x 720.
    auto ink = [](double x, double y) { return x * y / (std::min(x, y) * std::min(x, y)); };
    // Ratios are compared by logarithm, so twice and half the ink are equally far off. For 360 x
    // 720 the ink is 259200 / 129600 = 2: an entry for 1440 x 720 is at distance 0, one for 720 x
    // 720 at ln 2, about 0.69. On a tie the entry listed first stays; an empty list gives no
    // quality.
    std::optional<std::string> best;
    double nearest = HUGE_VAL;
    for (const auto &q : *list) {
        const auto &r = q.at("resolution");
        const double ratio = std::abs(std::log(ink(res.x, res.y) / ink(r.at(0).get<double>(), r.at(1).get<double>())));
        if (ratio < nearest) {
            nearest = ratio;
            best = q.at("quality").get<std::string>();
        }
    }
    return best;
}

ColourNames ResolveColourNames(const ResourceStore &store, const ColourOptions &o, const ScreeningMode *mode,
                               std::optional<Resolution> res) {
    ColourNames n;
    // Without a mode the choice is made as for colour.
    const bool mono = mode && mode->colourMode == 0;
    const bool oneBitMono = mono && mode->dotBits == 1;
    n.media = o.media.empty() ? DefaultOf(store, "media", "Photo") : o.media;
    // The quality comes from the option, then from the entry nearest to the resolution, then from
    // the store's default. The list is not searched when a quality was given.
    std::optional<std::string> byResolution;
    if (o.quality.empty() && res) byResolution = QualityForResolution(store, *res);
    n.quality = !o.quality.empty() ? o.quality : byResolution ? *byResolution : DefaultOf(store, "quality", "Normal");
    n.style = o.style.empty() ? DefaultOf(store, "style", "Corrected") : o.style;
    n.flavour = o.flavour;
    if (n.flavour.empty())
        n.flavour = oneBitMono ? DefaultOf(store, "oneBitMonoFlavour", "weight")
                    : mono     ? DefaultOf(store, "monoFlavour", "gcr")
                               : DefaultOf(store, "flavour", "gcr");
    const auto list = store.Manifest().find("qualityByResolution");
    if (list != store.Manifest().end() && list->is_array())
        for (const auto &q : *list)
            if (q.value("quality", "") == n.quality && q.contains("resolution"))
                n.madeFor = Resolution{q.at("resolution").at(0).get<uint32_t>(), q.at("resolution").at(1).get<uint32_t>()};
    return n;
}

ColourSettings ResolveColour(const ResourceStore &store, const ColourOptions &o, const ScreeningMode *mode,
                             std::optional<Resolution> res) {
    ColourSettings s;
    const bool mono = mode && mode->colourMode == 0;
    const ColourNames names = ResolveColourNames(store, o, mode, res);
    const std::string &media = names.media, &quality = names.quality, &style = names.style, &flavour = names.flavour;
    // The names are looked up before the raw settings apply, so an unknown media name fails even
    // when --key3 would replace its number.
    s.key3 = static_cast<uint32_t>(NamedKey(store, "media", media));
    s.key4 = NamedKey(store, "quality", quality);
    s.tableSelect = static_cast<uint32_t>(NamedKey(store, "style", style));
    s.key8 = NamedKey(store, "flavour", flavour);
    if (const auto n = store.Key("inks", "count")) s.key5 = *n;
    // A monochrome host gives no pixel layout: the table's grey line is then
    // printed with black ink alone, and the directory's selection picks key 7.
    s.pixelLayout = mono ? 0 : 1;
    s.brightness = o.brightness;
    s.contrast = o.contrast;
    s.saturation = o.saturation;
    s.redOffset = o.redOffset;
    s.greenOffset = o.greenOffset;
    s.blueOffset = o.blueOffset;
    s.gamma = o.gamma;
    s.calibrate = o.calibrate;
    auto u32 = [](int64_t v) { return static_cast<uint32_t>(v); };
    auto i32 = [](int64_t v) { return static_cast<int32_t>(v); };
    // These come last so that they override both the named keys and the pixel layout derived from
    // the mode.
    if (o.key3) s.key3 = u32(*o.key3);
    if (o.key4) s.key4 = i32(*o.key4);
    if (o.key5) s.key5 = i32(*o.key5);
    if (o.key6) s.key6 = i32(*o.key6);
    if (o.key8) s.key8 = i32(*o.key8);
    if (o.key9) s.key9 = i32(*o.key9);
    if (o.tableSelect) s.tableSelect = u32(*o.tableSelect);
    if (o.mode) s.mode = u32(*o.mode);
    if (o.greyStyle) s.greyStyle = u32(*o.greyStyle);
    if (o.pixelLayout) s.pixelLayout = u32(*o.pixelLayout);
    if (o.limitSelect) s.limitSelect = i32(*o.limitSelect);
    if (o.greyLimit) s.greyLimit = u32(*o.greyLimit);
    return s;
}

Resolution ParseResolution(const std::string &text) {
    Resolution r;
    unsigned x = 0, y = 0;
    char sep = 0, extra = 0;
    // The count of converted items tells the forms apart: "720" gives 1 and serves for both axes,
    // "1440x720" gives 3. "1440x" gives 2 and "1440x720dpi" gives 4, where `extra` catches the
    // trailing text; both are refused.
    const int n = std::sscanf(text.c_str(), "%u%c%u%c", &x, &sep, &y, &extra);
    if (n == 1) y = x;
    else if (n != 3 || (sep != 'x' && sep != 'X'))
        throw UsageError("resolution \"" + text + "\" is not of the form 1440x720");
    // Refusing zero also protects QualityForResolution, which divides by the smaller of the two.
    if (x < 1 || y < 1 || x > 11520 || y > 11520) throw UsageError("resolution \"" + text + "\" out of range");
    r.x = x;
    r.y = y;
    return r;
}

}  // namespace tktool
