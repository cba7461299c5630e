// The host side of the library's two negotiations: a colour session that
// turns the store's colour resources into a LutRecord, and a halftone session
// that feeds the screening resources of one mode.  Each owns its library
// context and releases it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "status.h"
#include "store.h"
#include "tintkern/tintkern.h"

namespace tktool {

enum class Half { Colour, Halftone };

// Owns a library context: deleted by its half's delete call, also when the
// session's constructor fails after the New call.
struct ColourContextDeleter {
    void operator()(void *handle) const;
};
struct HalftoneContextDeleter {
    void operator()(void *handle) const;
};
using ColourHandle = std::unique_ptr<void, ColourContextDeleter>;
using HalftoneHandle = std::unique_ptr<void, HalftoneContextDeleter>;

// The one place where resource bytes reach the library.
TkStatus FeedResource(Half half, void *handle, const Bytes &resource, int32_t *nextId);

// What the host puts into ColourParams, ColourSelect and its option list.
struct ColourSettings {
    int32_t brightness = 0, contrast = 0, saturation = 0;
    int32_t redOffset = 0, greenOffset = 0, blueOffset = 0;
    int32_t gamma = 0;  // 0: no gamma option
    int32_t key4 = 1, key8 = 0;
    uint32_t mode = 0, tableSelect = 2, greyStyle = 0;
    uint32_t key3 = 0;
    int32_t limitSelect = 0;
    uint32_t pixelLayout = 1, greyLimit = 0;
    int32_t key5 = 7, key6 = 0, key9 = 0;
    bool calibrate = false;  // pass the store's ink-code record
};

// The records a host passes to CmNew for these settings (the option list
// aside: the session keeps it).
ColourParams ColourParamsOf(const ColourSettings &s);
ColourSelect ColourSelectOf(const ColourSettings &s);

// One resource call of a negotiation, for reports.
struct NegotiationStep {
    std::string call;     // "CmSetResource 1", "HalftoneSetResource 3"
    int32_t resourceId;   // the resource fed
    std::string file;
    TkStatus status;
    int32_t nextId;
};

class ColourSession {
public:
    // Runs CmNew and the CmSetResource calls until the library answers -1.
    // Throws LibraryError (status and the file being fed) or StoreError.
    ColourSession(const ResourceStore &store, const ColourSettings &settings);
    ColourSession(const ColourSession &) = delete;
    ColourSession &operator=(const ColourSession &) = delete;

    const LutRecord &Lut() const { return *lut_; }
    const std::vector<NegotiationStep> &Steps() const { return steps_; }
    int32_t TableResourceId() const { return tableId_; }
    // Length of the screening header copy the record points to (0 for none).
    uint32_t ScreenHeaderLength() const { return headerLength_; }
    uint32_t TableBytes() const;

private:
    // Kept alive for the whole negotiation: the context reads them in later
    // calls.  Declared before the context, so that they outlive it.
    int32_t gammaValue_ = 0;
    Bytes inkCodes_;
    std::unique_ptr<unsigned char[]> optionStorage_;
    ColourHandle handle_;
    const LutRecord *lut_ = nullptr;
    std::vector<NegotiationStep> steps_;
    int32_t tableId_ = -1;
    uint32_t headerLength_ = 0;
};

// The screening modes a host can ask for, by the parameters it passes.
struct ScreeningMode {
    std::string name;       // "3", "6", "8-mono", "8-colour", "7"
    std::string title;      // "3", "6", "8 mono", "8 colour", "7"
    uint32_t dotBits;
    uint32_t colourMode;    // 0 monochrome, 4 colour
    uint32_t pixelFormat;
    int32_t xExpand;
    uint32_t extSelect;
    uint32_t planes;        // output planes per row: 1 or 7
    bool bandPairs;         // mode 7 screens row pairs
};
const std::vector<ScreeningMode> &ScreeningModes();
// The parameter block a host passes to HalftoneNew for a mode.
HalftoneParams HalftoneParamsOf(const ScreeningMode &mode, uint32_t xdpi, uint32_t ydpi, uint32_t maxPixels);
const ScreeningMode *FindMode(const std::string &name);

class HalftoneSession {
public:
    // HalftoneNew and the HalftoneSetResource calls of the mode; throws as
    // ColourSession does.
    HalftoneSession(const ResourceStore &store, const ScreeningMode &mode, uint32_t xdpi, uint32_t ydpi,
                    uint32_t maxPixels, const LutRecord *lut);
    HalftoneSession(const HalftoneSession &) = delete;
    HalftoneSession &operator=(const HalftoneSession &) = delete;

    void *Handle() const { return handle_.get(); }
    uint32_t OutValue() const { return outValue_; }
    const std::vector<NegotiationStep> &Steps() const { return steps_; }

private:
    HalftoneHandle handle_;
    uint32_t outValue_ = 0;
    std::vector<NegotiationStep> steps_;
};

Json StepsToJson(const std::vector<NegotiationStep> &steps);
// The LutRecord in readable form; the table as entries when `withTable`.
Json LutToJson(const ColourSession &session, bool withTable);

}  // namespace tktool
