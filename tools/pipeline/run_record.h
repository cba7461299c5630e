// What every record of a screened page (run.json) says alike, whichever
// front end wrote it: the tool and how it was called, the colour choices the
// negotiation used, the key of the dot codes, and the unit of each figure.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "colour_choice.h"
#include "host.h"
#include "json.h"

namespace tktool {

// How a run was started, as its front end knows it.
struct RunOrigin {
    std::string version;                   // the tool's
    std::vector<std::string> commandLine;  // as given, the program first
};

// {"name": "tintkern", "version": ...}
Json ToolJson(const RunOrigin &origin);

// The media, quality (with the resolution pair its tables were made for),
// style, flavour and colour table a negotiation used, and its steps.
Json ColourRecordJson(const ColourNames &names, const ColourSession &session);

// The same in a few words for the line printed for a page: "media Photo,
// quality Normal (tables for 720x720), style Standard, flavour gcr, table
// 1001".
std::string ColourRecordText(const ColourNames &names, const ColourSession &session);

// Each dot code of a plane of `bits` bits: the dot it stands for, its grey
// in a plane PNG (white where there is no dot) and its share of a cell's
// ink (a large dot's being whole).
Json DotKeyJson(int bits);

// Sets record["units"] to the unit of every figure the record holds.
void AddUnits(Json &record);

}  // namespace tktool
