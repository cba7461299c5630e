/*
 * Turns typed colour choices into ones a negotiation can use, and explains in a UsageError why a
 * choice is refused. Two constant tables drive the checks: one of number ranges, one of names
 * bound to screening modes. A name goes first through the store's list, which puts it into the
 * store's spelling, and only then through the mode table, which compares spelling exactly. Once a
 * session exists, the warnings resolve the same options again with one choice left out and compare
 * the resulting tables.
 */
#include "colour_rules.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace tktool {

namespace {

// Taking each byte as unsigned char keeps values above 127 from reaching std::tolower as negative
// numbers, for which its behaviour is undefined.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string Joined(const std::vector<std::string> &names) {
    std::string out;
    for (const auto &n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

const ModeRule *RuleOf(const std::string &group, const std::string &name) {
    for (const auto &r : ColourModeRules())
        if (group == r.group && name == r.name) return &r;
    return nullptr;
}

// A row with an empty mode list fits no mode, unlike a missing row, which fits them all: cmyk is
// refused for any mode, while a flavour the table does not know passes.
bool Applies(const std::string &group, const std::string &name, const ScreeningMode &mode) {
    const ModeRule *rule = RuleOf(group, name);
    return !rule || std::any_of(rule->modes.begin(), rule->modes.end(), [&](const char *m) { return mode.name == m; });
}

// A name given for `group`, checked against the store and the mode, in the
// store's spelling; empty stays empty (the default is chosen later).
void CheckName(const ResourceStore &store, const std::string &group, std::string &value, const ScreeningMode *mode) {
    if (value.empty()) return;
    const std::vector<std::string> names = StoreNames(store, group);
    if (names.empty()) return;  // a store that names none: the library decides
    // The store's spelling has to be in place before Applies(), whose comparison is
    // case-sensitive: if the store writes gcr, a typed GCR becomes gcr here and then finds its
    // row.
    value = OneOf("--" + group, value, names);
    if (!mode || Applies(group, value, *mode)) return;
    std::vector<std::string> usable;
    for (const auto &n : names)
        if (Applies(group, n, *mode)) usable.push_back(n);
    throw UsageError("--" + group + " " + value + " does not apply to mode " + mode->title + " (it takes " +
                     Joined(usable) + ")");
}

}  // namespace

const std::vector<RangeRule> &ColourRangeRules() {
    // Gamma's unset value 0 lies outside its own range, so it needs the separate unset test in
    // CheckColourRanges(); for the other rows 0 is in range anyway.
    static const std::vector<RangeRule> rules = {
        {"--brightness", &ColourOptions::brightness, -50, 50, nullptr, 0},
        {"--contrast", &ColourOptions::contrast, -50, 50, nullptr, 0},
        {"--saturation", &ColourOptions::saturation, -50, 50, nullptr, 0},
        {"--red", &ColourOptions::redOffset, -50, 50, nullptr, 0},
        {"--green", &ColourOptions::greenOffset, -50, 50, nullptr, 0},
        {"--blue", &ColourOptions::blueOffset, -50, 50, nullptr, 0},
        {"--gamma", &ColourOptions::gamma, 100, 300, "150 neutral", 0},
    };
    return rules;
}

// The sample printer's flavours: the one-bit monochrome mode prints only
// through tables with a dot weight, and no other mode through them; a
// four-input table takes CMYK, and every picture reaches the library as
// sRGB; the monochrome modes' grey lines have no flavour "grey".  Its Mono
// style is the style of the monochrome modes.
const std::vector<ModeRule> &ColourModeRules() {
    static const std::vector<ModeRule> rules = {
        {"flavour", "gcr", {"3", "6", "8-colour", "7"}},
        {"flavour", "grey", {"8-colour", "7"}},
        {"flavour", "plain", {"3", "6", "8-colour", "7"}},
        {"flavour", "weight", {"8-mono"}},
        {"flavour", "cmyk", {}},
        {"style", "Mono", {"3", "6", "8-mono"}},
    };
    return rules;
}

std::string OneOf(const std::string &option, const std::string &value, const std::vector<std::string> &names) {
    for (const auto &n : names)
        if (Lower(n) == Lower(value)) return n;
    throw UsageError(option + " " + value + " is not one of " + Joined(names));
}

std::vector<std::string> StoreNames(const ResourceStore &store, const std::string &group) {
    std::vector<std::pair<int64_t, std::string>> keyed;
    const Json &manifest = store.Manifest();
    const auto keys = manifest.find("keys");
    // The group has to be known to exist before the const operator[] below, which must not be
    // given a missing key.
    if (keys == manifest.end() || !keys->contains(group)) return {};
    for (auto it = (*keys)[group].begin(); it != (*keys)[group].end(); ++it)
        if (it.value().is_number_integer()) keyed.emplace_back(it.value().get<int64_t>(), it.key());
    // Sorting the pairs compares the key first and the name second, so names that share a key come
    // out in name order. {"High": 3, "Draft": 1} gives Draft, High.
    std::stable_sort(keyed.begin(), keyed.end());
    std::vector<std::string> names;
    for (const auto &[key, name] : keyed) names.push_back(name);
    // A quality without tables would only be refused by the negotiation.
    const auto made = manifest.find("qualityByResolution");
    if (group == "quality" && made != manifest.end() && made->is_array() && !made->empty())
        std::erase_if(names, [&](const std::string &n) {
            return std::none_of(made->begin(), made->end(), [&](const Json &q) { return q.value("quality", "") == n; });
        });
    return names;
}

void CheckColourRanges(const ColourOptions &o) {
    for (const RangeRule &r : ColourRangeRules()) {
        const int32_t v = o.*r.field;
        // A gamma of 0 passes as unset, while 90 throws "--gamma 90 is out of range (100 to 300,
        // 150 neutral)".
        if (v == r.unset || (v >= r.min && v <= r.max)) continue;
        throw UsageError(std::string(r.option) + " " + std::to_string(v) + " is out of range (" +
                         std::to_string(r.min) + " to " + std::to_string(r.max) +
                         (r.note ? std::string(", ") + r.note : "") + ")");
    }
}

void CheckColourOptions(const ResourceStore &store, ColourOptions &o, const ScreeningMode *mode) {
    // Ranges come first since they need no store. The names are then rewritten in o one at a time,
    // so if a later one throws, the earlier ones already have the store's spelling.
    CheckColourRanges(o);
    CheckName(store, "media", o.media, mode);
    CheckName(store, "quality", o.quality, mode);
    CheckName(store, "style", o.style, mode);
    CheckName(store, "flavour", o.flavour, mode);
}

namespace {

// A colour table as it prints: the record without the identifiers of the
// resource it came from.
Json PrintedTable(const ColourSession &session) {
    // Without the two identifiers, equal tables that came from different resources compare as
    // equal.
    Json j = LutToJson(session, true);
    j.erase("resourceId");
    j.erase("tableCode");
    return j;
}

}  // namespace

std::vector<std::string> ColourWarnings(const ResourceStore &store, const ColourOptions &o, const ScreeningMode *mode,
                                        std::optional<Resolution> res, const ColourSession &session) {
    std::vector<std::string> warnings;
    const ColourNames names = ResolveColourNames(store, o, mode, res);
    const std::string where = mode ? " in mode " + mode->title : "";
    std::optional<Json> printed;
    for (std::string ColourOptions::*field : {&ColourOptions::style, &ColourOptions::flavour}) {
        if ((o.*field).empty()) continue;
        // Only the one choice is cleared; the other choices stay as asked, so the comparison shows
        // what this choice alone changes.
        ColourOptions byDefault = o;
        byDefault.*field = "";
        const ColourNames defaults = ResolveColourNames(store, byDefault, mode, res);
        const bool style = field == &ColourOptions::style;
        const std::string asked = style ? names.style : names.flavour;
        const std::string fallback = style ? defaults.style : defaults.flavour;
        if (asked == fallback) continue;
        try {
            const ColourSession other(store, ResolveColour(store, byDefault, mode, res));
            if (!printed) printed = PrintedTable(session);
            if (PrintedTable(other) != *printed) continue;
        } catch (const std::exception &) {
            continue;  // the default cannot be negotiated: nothing to compare
        }
        warnings.push_back(std::string(style ? "--style " : "--flavour ") + asked + " prints as " + fallback +
                           " does" + where + " (the store's tables for them are alike)");
    }
    // A warning needs a quality that was asked for, a known resolution and the store's pair for
    // that quality; if one is missing, nothing is compared.
    if (!o.quality.empty() && res && names.madeFor) {
        const std::optional<std::string> fitting = QualityForResolution(store, *res);
        if (fitting && *fitting != names.quality)
            warnings.push_back("--quality " + names.quality + " has tables made for " +
                               std::to_string(names.madeFor->x) + "x" + std::to_string(names.madeFor->y) + ", not " +
                               std::to_string(res->x) + "x" + std::to_string(res->y) + " (" + *fitting +
                               " is made for it)");
    }
    return warnings;
}

const ScreeningMode &ModeOption(const std::string &name) {
    // 8-MONO is lowered and found by name, 8C through FindMode()'s short forms. A bare 8 matches
    // neither and gets its own question, because two modes begin with it.
    if (const ScreeningMode *mode = FindMode(Lower(name))) return *mode;
    if (name == "8") throw UsageError("--mode 8: 8-mono or 8-colour?");
    std::string names;
    for (const auto &m : ScreeningModes()) names += (names.empty() ? "" : ", ") + m.name;
    throw UsageError("unknown mode \"" + name + "\" (modes: " + names + ")");
}

}  // namespace tktool
