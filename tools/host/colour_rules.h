// The checks a person's colour choices get before anything is negotiated:
// the range of each adjustment, the names the store knows (in any case),
// and which flavours and styles a screening mode can use.  Each is a row of
// a table, so that a new option is a new row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "colour_choice.h"
#include "host.h"

namespace tktool {

// An adjustment and the values the library takes for it.
struct RangeRule {
    const char *option;  // "--brightness"
    int32_t ColourOptions::*field;
    int32_t min, max;
    const char *note;   // said after the range ("150 neutral"), or nullptr
    int32_t unset;      // the value that means "not asked for"
};
const std::vector<RangeRule> &ColourRangeRules();

// A name of the store's and the screening modes it applies to.  Names no
// row mentions apply to every mode.
struct ModeRule {
    const char *group;  // "flavour", "style"
    const char *name;
    std::vector<const char *> modes;  // by ScreeningMode::name
};
const std::vector<ModeRule> &ColourModeRules();

// The one name of `names` that `value` spells, in any case.  Throws
// UsageError "--<option> <value> is not one of <names>".
std::string OneOf(const std::string &option, const std::string &value, const std::vector<std::string> &names);

// The names of a group of the store's keys ("media", "quality", ...) in the
// order of their keys; for "quality", only those with tables when the store
// says which.
std::vector<std::string> StoreNames(const ResourceStore &store, const std::string &group);

// Checks every adjustment's range, and the names against the store (and,
// with a mode, against the modes they apply to), before a negotiation:
// throws UsageError naming the option, the value and what it may be.  The
// names are set to the store's spelling.
void CheckColourOptions(const ResourceStore &store, ColourOptions &o, const ScreeningMode *mode);

// Throws UsageError unless every adjustment is in its range (no store
// needed).
void CheckColourRanges(const ColourOptions &o);

// What a negotiated choice is warned about: a style or flavour asked for
// that prints exactly as the mode's default does (their tables are alike),
// and a quality asked for whose tables were made for another resolution
// pair than `res`.  Negotiates once more for each style or flavour asked for.
std::vector<std::string> ColourWarnings(const ResourceStore &store, const ColourOptions &o, const ScreeningMode *mode,
                                        std::optional<Resolution> res, const ColourSession &session);

// The screening mode a person names, in any case and either spelling of
// colour; "8" is asked back.  Throws UsageError.
const ScreeningMode &ModeOption(const std::string &name);

}  // namespace tktool
