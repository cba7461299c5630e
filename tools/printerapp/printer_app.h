// tintkern-printer: the sample printer as a printer application of the
// print system.  PAPPL serves it over IPP with its web interface; a job's
// pages stream through the tool's pipeline into the folder of the printer's
// device URI, as `tintkern screen` writes a page.
#pragma once

#include <pappl/pappl.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "colour_choice.h"
#include "host.h"
#include "input.h"
#include "store.h"

namespace tkprinter {

// What every printer of the application shares: the resource store, every
// resource read at start-up (the store's cache fills on first use and is not
// to be filled from two jobs at once).
struct App {
    std::filesystem::path storeDir;
    tktool::ResourceStore store;
};

// The printer's choices, by their IPP names, and what they become.
struct MediaType {
    const char *ipp;    // "photographic-glossy"
    const char *store;  // the store's media name, "Glossy"
};
extern const MediaType kMediaTypes[5];

// What a job asked for, mapped onto the engine.
struct JobSettings {
    const tktool::ScreeningMode *mode = nullptr;
    tktool::Resolution res;
    tktool::ColourOptions colour;  // media and quality names of the store
    tktool::Intent intent = tktool::Intent::Perceptual;
    std::string colourMode, quality, media, mediaType, content, intentName;
    std::filesystem::path outDir;  // the job's folder
};

// The job's settings from its print options; `res` is the resolution pair
// the pages arrive at (a raster's own) when known.
JobSettings SettingsOf(const App &app, pappl_job_t *job, const pappl_pr_options_t *options,
                       std::optional<tktool::Resolution> res = std::nullopt);

// The folder a printer writes into: the path of its file: device URI.
std::filesystem::path OutputFolderOf(pappl_printer_t *printer);

// Fills the driver data of the sample printer (its choices from the store).
bool FillDriver(const App &app, pappl_pr_driver_data_t *data, ipp_t **attrs);

// The raster callbacks: a page streams through the pipeline as its lines
// arrive.
void SetRasterCallbacks(pappl_pr_driver_data_t *data);

// The PDF filter: every page of the document drawn at the job's resolution
// through the image path of `tintkern screen`.
bool PrintDocument(pappl_job_t *job, pappl_device_t *device, void *data);

// The web page of finished jobs and the images it shows.
void AddJobPages(pappl_system_t *system, App &app);

}  // namespace tkprinter
