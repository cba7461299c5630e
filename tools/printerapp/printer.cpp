// The sample printer as PAPPL describes it to clients, and a job's choices
// mapped onto the engine's modes, resolutions and store names.
#include <algorithm>
#include <cstring>

#include "printer_app.h"

namespace tkprinter {

namespace fs = std::filesystem;
using namespace tktool;

// The table is read in both directions: FillDriver offers the IPP names whose store name the store
// knows, and SettingsOf turns a job's IPP name back into the store's. The order matters too, as
// the first type found is the fallback default.
const MediaType kMediaTypes[5] = {{"stationery", "Plain"},
                                  {"photographic-matte", "Matte"},
                                  {"photographic", "Photo"},
                                  {"photographic-glossy", "Glossy"},
                                  {"transparency", "Film"}};

namespace {

// The resolution pair of each print quality; an explicit printer-resolution
// overrides it.
struct QualityPair {
    ipp_quality_t quality;
    const char *name;
    Resolution res;
};
// Index 1 is the default in both SettingsOf and FillDriver, so "normal" has to stay in the middle
// when entries are added or moved.
constexpr QualityPair kQualities[] = {{IPP_QUALITY_DRAFT, "draft", {720, 720}},
                                      {IPP_QUALITY_NORMAL, "normal", {1440, 720}},
                                      {IPP_QUALITY_HIGH, "high", {2880, 720}}};

// The first entry is also the size reported as loaded. The last two are no sizes of their own but
// the limits for custom ones, so a 2 x 3 inch page is accepted.
constexpr const char *kMedia[] = {"iso_a4_210x297mm", "na_letter_8.5x11in", "na_index-4x6_4x6in",
                                  "om_small-photo_100x150mm", "custom_min_1x1in",
                                  "custom_max_8.5x14in"};
// PAPPL counts lengths in hundredths of a millimetre, 2540 to the inch; 300 is a margin of 3 mm.
constexpr int kMarginHundredthsMm = 300;

constexpr const char *kIntentAttribute = "print-rendering-intent";
constexpr const char *kIntents[] = {"auto", "perceptual", "relative", "saturation", "absolute"};

const char *ContentName(pappl_content_t content) {
    switch (content) {
    case PAPPL_CONTENT_PHOTO: return "photo";
    case PAPPL_CONTENT_GRAPHIC: return "graphic";
    case PAPPL_CONTENT_TEXT: return "text";
    case PAPPL_CONTENT_TEXT_AND_GRAPHIC: return "text-and-graphic";
    default: return "auto";
    }
}

void Copy(char *to, size_t size, const std::string &from) {
    // strncpy writes no terminator when the text fills the space, hence the explicit zero. Longer
    // text is cut to size - 1 characters; size must be at least 1.
    std::strncpy(to, from.c_str(), size - 1);
    to[size - 1] = '\0';
}

void Identify(pappl_printer_t *printer, pappl_identify_actions_t, const char *message) {
    papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "Identify: %s", message ? message : "");
}

}  // namespace

fs::path OutputFolderOf(pappl_printer_t *printer) {
    const char *uri = papplPrinterGetDeviceURI(printer);
    char scheme[32], user[256], host[256], resource[1024];
    int port = 0;
    // Only negative results are errors; the positive ones are warnings and pass. A null URI ends
    // the condition first, so the scheme is compared only after it has been filled in.
    if (!uri || httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, user, sizeof user, host,
                                sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK ||
        std::strcmp(scheme, "file") != 0)
        throw std::runtime_error(std::string("the printer's device ") + (uri ? uri : "(none)") +
                                 " is not a file: URI of a folder");
    std::error_code ec;
    const fs::path path = resource;
    // A path that is not an existing directory is taken as a file name, and its parent becomes the
    // folder.
    return fs::is_directory(path, ec) ? path : path.parent_path();
}

// Throws when the printer's device is no file: URI, by way of OutputFolderOf, so a caller reached
// from PAPPL's C code has to catch. The job's folder is only named here, not created.
JobSettings SettingsOf(const App &app, pappl_job_t *job, const pappl_pr_options_t *o,
                       std::optional<Resolution> res) {
    JobSettings s;
    const pappl_color_mode_t colour = o->print_color_mode;
    const bool mono = colour & (PAPPL_COLOR_MODE_MONOCHROME | PAPPL_COLOR_MODE_AUTO_MONOCHROME |
                                PAPPL_COLOR_MODE_PROCESS_MONOCHROME | PAPPL_COLOR_MODE_BI_LEVEL);
    // Bi-level also counts as mono, so it has to be tested first to keep its own name.
    s.colourMode = colour & PAPPL_COLOR_MODE_BI_LEVEL ? "bi-level" : mono ? "monochrome" : "color";
    s.content = ContentName(o->print_content_optimize);
    // Text and graphics take the one-bit modes' sharp edges; photos and the
    // rest the smoother two-bit modes.
    const bool sharp = colour & PAPPL_COLOR_MODE_BI_LEVEL || s.content == "text" || s.content == "graphic" ||
                       s.content == "text-and-graphic";
    // A colour photo gets "7" and colour text "8-colour"; a monochrome photo gets "6", but a
    // bi-level photo "8-mono", because bi-level is sharp whatever the content.
    s.mode = FindMode(mono ? (sharp ? "8-mono" : "6") : (sharp ? "8-colour" : "7"));

    // Starts at "normal", which remains when the job's quality matches no entry.
    const QualityPair *quality = &kQualities[1];
    for (const auto &q : kQualities)
        if (q.quality == o->print_quality) quality = &q;
    s.quality = quality->name;
    s.res = quality->res;
    // The resolution is settled in three steps, the later one winning: quality, then this
    // attribute, then the caller's res. High quality with an explicit 1440 x 720 dpi prints at
    // 1440 x 720 while s.quality stays "high". Values in dots per centimetre are passed over.
    if (ipp_attribute_t *attr = papplJobGetAttribute(job, "printer-resolution")) {
        ipp_res_t units;
        int y = 0;
        const int x = ippGetResolution(attr, 0, &y, &units);
        if (x > 0 && y > 0 && units == IPP_RES_PER_INCH) s.res = {static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
    }
    // A raster's pixels already lie on their own grid, so its resolution overrides whatever the
    // job asked for.
    if (res) s.res = *res;

    s.media = o->media.size_name;
    s.mediaType = o->media.type;
    // Without a match, s.colour.media keeps the default of ColourOptions.
    for (const auto &t : kMediaTypes)
        if (s.mediaType == t.ipp) s.colour.media = t.store;

    const char *intent = cupsGetOption(kIntentAttribute, o->num_vendor, o->vendor);
    s.intentName = intent ? intent : "auto";
    // A name that IntentFromName does not know prints as perceptual, while intentName keeps the
    // word as it came.
    s.intent = IntentFromName(s.intentName).value_or(Intent::Perceptual);

    s.outDir = OutputFolderOf(papplJobGetPrinter(job)) / ("job-" + std::to_string(papplJobGetID(job)));
    (void)app;
    return s;
}

bool FillDriver(const App &app, pappl_pr_driver_data_t *d, ipp_t **attrs) {
    // The driver data holds a plain pointer to the app, which must outlive every printer.
    d->extension = const_cast<App *>(&app);
    SetRasterCallbacks(d);
    d->identify_cb = Identify;
    d->identify_default = d->identify_supported = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
    d->format = "image/pwg-raster";
    Copy(d->make_and_model, sizeof d->make_and_model,
         app.store.Manifest().value("printer", std::string("Tintkern sample printer")));
    d->ppm = 4;
    d->ppm_color = 2;
    d->kind = PAPPL_KIND_DOCUMENT | PAPPL_KIND_PHOTO;
    d->orient_default = IPP_ORIENT_NONE;
    d->color_supported = PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_COLOR | PAPPL_COLOR_MODE_MONOCHROME |
                         PAPPL_COLOR_MODE_BI_LEVEL;
    d->color_default = PAPPL_COLOR_MODE_COLOR;
    d->content_default = PAPPL_CONTENT_AUTO;
    d->quality_default = IPP_QUALITY_NORMAL;
    d->scaling_default = PAPPL_SCALING_AUTO;
    d->raster_types = PAPPL_PWG_RASTER_TYPE_SRGB_8 | PAPPL_PWG_RASTER_TYPE_SGRAY_8 | PAPPL_PWG_RASTER_TYPE_BLACK_1 |
                      PAPPL_PWG_RASTER_TYPE_BLACK_8;
    d->force_raster_type = PAPPL_PWG_RASTER_TYPE_NONE;
    d->duplex = PAPPL_DUPLEX_NONE;
    d->sides_supported = d->sides_default = PAPPL_SIDES_ONE_SIDED;

    d->num_resolution = 0;
    for (const auto &q : kQualities) {
        // num_resolution is index and count at once: x uses the old value and y raises it, so the
        // two lines cannot change places.
        d->x_resolution[d->num_resolution] = static_cast<int>(q.res.x);
        d->y_resolution[d->num_resolution++] = static_cast<int>(q.res.y);
    }
    // The default pair has to be one of those listed above.
    d->x_default = static_cast<int>(kQualities[1].res.x);
    d->y_default = static_cast<int>(kQualities[1].res.y);

    d->borderless = true;
    d->left_right = d->bottom_top = kMarginHundredthsMm;
    d->num_media = 0;
    for (const char *m : kMedia) d->media[d->num_media++] = m;
    d->num_type = 0;
    // A manifest without "defaults" or without a "media" entry in it counts as "Photo".
    const std::string defaultMedia = app.store.Manifest().value("defaults", Json::object()).value("media", "Photo");
    const char *defaultType = nullptr;
    for (const auto &t : kMediaTypes)
        if (app.store.Key("media", t.store)) {
            d->type[d->num_type++] = t.ipp;
            // The first type found is a provisional default that the manifest's own choice
            // replaces. With "Photo" and a full store, Plain sets stationery, Matte changes
            // nothing, Photo sets photographic and Glossy leaves it. If the store lacks the
            // manifest's choice, the first type stays.
            if (defaultMedia == t.store || !defaultType) defaultType = t.ipp;
        }
    d->num_source = 1;
    d->source[0] = "main";
    pappl_media_col_t &ready = d->media_ready[0];
    ready = pappl_media_col_t{};
    Copy(ready.size_name, sizeof ready.size_name, kMedia[0]);
    // For A4 this gives 21000 x 29700; with no entry found, both sizes stay zero from the clearing
    // above.
    if (pwg_media_t *pwg = pwgMediaForPWG(kMedia[0])) {
        ready.size_width = pwg->width;
        ready.size_length = pwg->length;
    }
    ready.bottom_margin = ready.top_margin = ready.left_margin = ready.right_margin = kMarginHundredthsMm;
    Copy(ready.source, sizeof ready.source, "main");
    Copy(ready.type, sizeof ready.type, defaultType ? defaultType : "stationery");
    // A copy by value, so it has to follow the last change to ready.
    d->media_default = ready;

    d->num_vendor = 1;
    // The vendor name is the stem of the two attributes below, "-supported" and "-default", and
    // the key under which SettingsOf finds the client's choice; all of them must agree. The
    // attribute set is handed to the caller through attrs and not freed here.
    d->vendor[0] = kIntentAttribute;
    *attrs = ippNew();
    ippAddStrings(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-supported",
                  static_cast<int>(std::size(kIntents)), nullptr, kIntents);
    ippAddString(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-default", nullptr, "auto");
    return true;
}

}  // namespace tkprinter
