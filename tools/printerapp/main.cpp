// tintkern-printer: the sample printer as an IPP Everywhere printer
// application.  PAPPL's main loop gives the usual command line (server, add,
// submit, status, ...); the server keeps its printers in a state file and
// listens on the loopback interface unless told otherwise.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "default_store.h"
#include "printer_app.h"
#include "sample_store.h"

using namespace tkprinter;
namespace fs = std::filesystem;

namespace {

// An unset "server-port" option takes this value, passed through OptionOr as text and read back
// with atoi.
constexpr int kDefaultPort = 8631;
// The name ties several places together: the entry in kDrivers, the answer of AutoAdd, the check
// in DriverCallback and the first printer in SystemCallback. Printers kept in a state file are
// also stored under it, so a changed name leaves them without a driver.
constexpr const char *kDriverName = "tintkern_tk7";
constexpr const char *kDeviceId = "MFG:Tintkern;MDL:TK7;CMD:PWGRaster,URF,PDF;";

pappl_pr_driver_t kDrivers[] = {
    {const_cast<char *>(kDriverName), const_cast<char *>("Tintkern sample printer TK7"), const_cast<char *>(kDeviceId),
     nullptr}};

// One static object in main serves every callback. It owns the App and the state file's name, to
// both of which the system keeps raw pointers, so neither may be replaced while the system runs.
struct Context {
    std::unique_ptr<App> app;
    std::string stateFile;
};

// An option given as empty text counts as not given. The result is not a copy: it points into the
// options or is the fallback itself, so a fallback taken from a temporary string must be used or
// copied within the same full expression.
const char *OptionOr(const char *name, int count, cups_option_t *options, const char *fallback) {
    const char *v = cupsGetOption(name, count, options);
    return v && *v ? v : fallback;
}

std::string DefaultStateFile() {
    fs::path dir = ".";
    if (const char *x = std::getenv("XDG_CONFIG_HOME"); x && *x) dir = x;
    else if (const char *home = std::getenv("HOME"); home && *home) dir = fs::path(home) / ".config";
    std::error_code ec;
    fs::create_directories(dir, ec);
    return (dir / "tintkern-printer.state").string();
}

// A name not listed here, "warn" included, gives the warning level.
pappl_loglevel_t LogLevelOf(const std::string &name) {
    if (name == "debug") return PAPPL_LOGLEVEL_DEBUG;
    if (name == "info") return PAPPL_LOGLEVEL_INFO;
    if (name == "error") return PAPPL_LOGLEVEL_ERROR;
    if (name == "fatal") return PAPPL_LOGLEVEL_FATAL;
    return PAPPL_LOGLEVEL_WARN;
}

bool DriverCallback(pappl_system_t *, const char *driver, const char *, const char *, pappl_pr_driver_data_t *data,
                    ipp_t **attrs, void *cbdata) {
    auto *c = static_cast<Context *>(cbdata);
    // The app is empty until SystemCallback has opened the store, and FillDriver reads its choices
    // from that store.
    if (!c->app || std::string(driver) != kDriverName) return false;
    return FillDriver(*c->app, data, attrs);
}

const char *AutoAdd(const char *, const char *, const char *deviceId, void *) {
    // The semicolon is part of the match: "MDL:TK7;" is found in kDeviceId, while "MDL:TK70;" is
    // not taken for this printer.
    return deviceId && std::string(deviceId).find("MDL:TK7;") != std::string::npos ? kDriverName : nullptr;
}

// The server's system: the store, the listeners, the PDF filter, the page of
// printed jobs, and a first printer when the state has none.
pappl_system_t *SystemCallback(int count, cups_option_t *options, void *cbdata) {
    auto *c = static_cast<Context *>(cbdata);
    try {
        auto app = std::make_unique<App>();
        app->storeDir = OptionOr("store", count, options, tktool::DefaultStoreDir().c_str());
        app->store = tktool::OpenStore(app->storeDir, true);
        // Every resource read now: the jobs of several printers run at once
        // and the store's cache then only answers.
        for (const auto &r : app->store.Manifest().at("resources")) app->store.Get(r.at("id").get<int32_t>());
        tktool::StartImageLibrary();
        // The context takes the app only once the store has opened and every resource has been
        // read; an exception before this leaves it empty.
        c->app = std::move(app);
    } catch (const std::exception &e) {
        std::cerr << "tintkern-printer: " << e.what() << "\n";
        return nullptr;
    }
    c->stateFile = OptionOr("state-file", count, options, DefaultStateFile().c_str());
    const int port = std::atoi(OptionOr("server-port", count, options, std::to_string(kDefaultPort).c_str()));
    pappl_system_t *system = papplSystemCreate(
        PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE | PAPPL_SOPTIONS_WEB_LOG | PAPPL_SOPTIONS_NO_TLS,
        "Tintkern", port, "_print,_universal", cupsGetOption("spool-directory", count, options),
        OptionOr("log-file", count, options, "-"), LogLevelOf(OptionOr("log-level", count, options, "warn")),
        cupsGetOption("auth-service", count, options), false);
    if (!system) return nullptr;
    papplSystemAddListeners(system, OptionOr("listen-hostname", count, options, "localhost"));
    papplSystemSetPrinterDrivers(system, static_cast<int>(std::size(kDrivers)), kDrivers, AutoAdd, nullptr,
                                 DriverCallback, c);
    // The target type has to equal the format that FillDriver sets, since PAPPL looks for a filter
    // from the document's type to the driver's format.
    papplSystemAddMIMEFilter(system, "application/pdf", "image/pwg-raster", PrintDocument, c->app.get());
    AddJobPages(system, *c->app);
    papplSystemSetFooterHTML(system, "Tintkern sample printer: separations and a simulated print of every job.");
    // The callback data is the text inside c->stateFile, which therefore has to stay unchanged for
    // as long as the system may save.
    papplSystemSetSaveCallback(system, reinterpret_cast<pappl_save_cb_t>(papplSystemSaveState),
                               const_cast<char *>(c->stateFile.c_str()));
    // Loading recreates the saved printers through DriverCallback, so the drivers must be
    // registered before this call.
    if (!papplSystemLoadState(system, c->stateFile.c_str())) {
        // A first start: one printer writing into a folder here.
        std::error_code ec;
        const fs::path out = fs::absolute(OptionOr("output", count, options, "tintkern-out"), ec);
        fs::create_directories(out, ec);
        const std::string uri = "file://" + out.string();
        pappl_printer_t *printer = papplPrinterCreate(system, 0, "tintkern", kDriverName, kDeviceId, uri.c_str());
        if (printer) papplSystemSetDefaultPrinterID(system, papplPrinterGetID(printer));
    }
    return system;
}

}  // namespace

int main(int argc, char *argv[]) {
    // Static, so that the pointers handed to PAPPL stay valid for the whole run.
    static Context context;
    return papplMainloop(argc, argv, TINTKERN_VERSION, nullptr, static_cast<int>(std::size(kDrivers)), kDrivers,
                         AutoAdd, DriverCallback, nullptr, nullptr, SystemCallback, nullptr, &context);
}
