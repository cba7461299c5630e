// The extension behind the `tintkern` package: the host's store and
// negotiations, the page pipeline and the simulated print, with numpy arrays
// in and out.  Every long call runs with the interpreter's lock released;
// the pure-Python package gives the calls their documented signatures.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "colour_choice.h"
#include "default_store.h"
#include "host.h"
#include "input.h"
#include "job.h"
#include "preview.h"
#include "print_size.h"
#include "sample_store.h"
#include "screen.h"
#include "status.h"
#include "store.h"

namespace py = pybind11;

namespace tktool {
namespace {

// ---- errors -------------------------------------------------------------------------

// The package's exception classes (tintkern/_errors.py) for the tool's errors;
// the library's status travels with LibraryError as its name and number.
void RaiseAs(const char *cls, const py::tuple &args) {
    // The class is looked up at the moment of raising, so loading the extension does not import
    // the package's error module. This and the call below it use Python objects, so the
    // interpreter's lock must be held here.
    const py::object type = py::module_::import("tintkern._errors").attr(cls);
    // The tuple is spread into positional arguments: LibraryError is called with message, status
    // name and status number, the other classes with the message alone.
    const py::object error = type(*args);
    PyErr_SetObject(type.ptr(), error.ptr());
}

// Rethrows the exception to find its type by the matching catch clause, which sets the Python
// error. A type that no clause names leaves this function again, and pybind11 takes that as the
// sign to try its next translator.
void TranslateErrors(std::exception_ptr p) {
    try {
        if (p) std::rethrow_exception(p);
    } catch (const LibraryError &e) {
        RaiseAs("LibraryError", py::make_tuple(e.what(), StatusName(e.Status()), static_cast<int>(e.Status())));
    } catch (const StoreError &e) {
        RaiseAs("StoreError", py::make_tuple(e.what()));
    } catch (const ImageError &e) {
        RaiseAs("ImageError", py::make_tuple(e.what()));
    } catch (const UsageError &e) {
        PyErr_SetString(PyExc_ValueError, e.what());
    }
}

// Runs `work` on a thread started for it alone, as the command line screens
// each page: the band mode's generator lives per thread, so every call
// starts from the same state.  The caller has released the interpreter.
void OnFreshThread(const std::function<void()> &work) {
    // An exception that left the thread's own function would end the process. It is therefore
    // caught inside, carried over in this pointer and thrown again on the calling thread.
    std::exception_ptr error;
    std::thread([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
    }).join();
    // Reached only after the join, so `work` has ended and whatever it captured by reference was
    // alive throughout.
    if (error) std::rethrow_exception(error);
}

// ---- arrays -------------------------------------------------------------------------

// A numpy array that owns `values` without copying them.
template <typename T>
py::array_t<T> Owning(std::vector<T> values, std::vector<py::ssize_t> shape) {
    // The vector moves to the heap, where it can outlive this call. Moving hands over its buffer,
    // so even a large page is not copied.
    auto *held = new std::vector<T>(std::move(values));
    // The capsule becomes the array's base object: numpy keeps a reference to it, and its
    // destructor frees the vector when the last array or view using the memory is gone.
    const py::capsule owner(held, [](void *p) { delete static_cast<std::vector<T> *>(p); });
    return py::array_t<T>(shape, held->data(), owner);
}

// One plane's packed dots as one code a dot.
std::vector<uint8_t> Unpack(const DotPlanes &planes, uint32_t plane) {
    // The leftmost dot sits in a byte's highest bits. With 2 bits there are 4 dots a byte and the
    // mask is 3: dot 5 is in byte 1 at position 1, so the shift is 8 - 2 * 2 = 4 and bits 5 and 4
    // are read.
    const int bits = planes.bits, perByte = 8 / bits, mask = (1 << bits) - 1;
    // Widened before multiplying, since width times height of a large print can pass 32 bits.
    std::vector<uint8_t> codes(size_t{planes.width} * planes.height);
    for (uint32_t y = 0; y < planes.height; ++y) {
        const uint8_t *row = planes.Row(plane, y);
        uint8_t *out = codes.data() + size_t{y} * planes.width;
        for (uint32_t x = 0; x < planes.width; ++x)
            out[x] = (row[x / perByte] >> (8 - bits * (1 + static_cast<int>(x % perByte)))) & mask;
    }
    return codes;
}

// Codes back into a packed plane; a code beyond the depth is refused.
void Pack(const uint8_t *codes, DotPlanes &planes, uint32_t plane) {
    // The inverse of Unpack, with the same bit order: at 2 bits, code 3 at column 1 becomes 0x30.
    // Dots are merged in with OR, so the plane's rows have to start out as zeros.
    const int bits = planes.bits, perByte = 8 / bits, max = (1 << bits) - 1;
    for (uint32_t y = 0; y < planes.height; ++y) {
        uint8_t *row = planes.Row(plane, y);
        const uint8_t *in = codes + size_t{y} * planes.width;
        for (uint32_t x = 0; x < planes.width; ++x) {
            // Checked before the shift because an oversized code would spill into its neighbour:
            // at 1 bit, code 2 in column 1 would be shifted by 6 to 0x80, which is the dot of
            // column 0.
            if (in[x] > max)
                throw UsageError("dot code " + std::to_string(in[x]) + " at row " + std::to_string(y) + ", column " +
                                 std::to_string(x) + " does not fit " + std::to_string(bits) + " bit(s)");
            row[x / perByte] |= static_cast<uint8_t>(in[x] << (8 - bits * (1 + static_cast<int>(x % perByte))));
        }
    }
}

// ---- store and settings -------------------------------------------------------------

using StorePtr = std::shared_ptr<ResourceStore>;

// The store is opened into an optional declared outside the inner block, so that the lock can be
// taken back at the block's end while the store lives on.
StorePtr OpenStorePy(const std::string &dir) {
    std::optional<ResourceStore> store;
    {
        py::gil_scoped_release release;
        store.emplace(ResourceStore::Open(dir));
    }
    // Shared ownership lets a HalftoneContext keep the store alive after Python has dropped its
    // own handle.
    return std::make_shared<ResourceStore>(std::move(*store));
}

// Building and writing both run without the lock, which is possible because the directory is
// already a C++ string and no Python object is touched.
void BuildStorePy(const std::string &dir) {
    py::gil_scoped_release release;
    WriteStore(BuildSampleStore(), dir);
}

// HalftoneContext stores the returned reference, so the mode that FindMode points to has to
// outlive every context. An unknown name ends in a ValueError through TranslateErrors.
const ScreeningMode &ModeOf(const std::string &name) {
    const ScreeningMode *mode = FindMode(name);
    if (!mode) throw UsageError("unknown mode \"" + name + "\" (modes: 3, 6, 8-mono, 8-colour, 7)");
    return *mode;
}

// Takes signed 64-bit numbers so that a negative or huge value from Python reaches the range check
// as it is, instead of wrapping into a plausible unsigned one.
Resolution ResolutionOf(const std::pair<int64_t, int64_t> &res) {
    if (res.first < 1 || res.second < 1 || res.first > 11520 || res.second > 11520)
        throw UsageError("resolution " + std::to_string(res.first) + " x " + std::to_string(res.second) +
                         " out of range (1 to 11520 dpi)");
    return {static_cast<uint32_t>(res.first), static_cast<uint32_t>(res.second)};
}

// A preview pixel gathers the print cells whose centres fall in it: one finer
// than the cells would have pixels without any.
void CheckPreviewDpi(double dpi, const Resolution &res) {
    // The smaller number is the coarser axis: a print of 1440 x 720 dpi allows a preview of up to
    // 720 dpi.
    const uint32_t finest = std::min(res.x, res.y);
    char given[32];
    std::snprintf(given, sizeof given, "%g", dpi);
    // Written as a negated condition so that NaN, which fails every comparison, is refused along
    // with zero, negative and too large values.
    if (!(dpi > 0 && dpi <= finest))
        throw UsageError(std::string("preview resolution ") + given + " dpi: give more than 0 and at most " +
                         std::to_string(finest) + " (the print's coarser axis)");
}

// The colour options of `tintkern screen`, by their Python names.
ColourOptions ColourOptionsOf(const py::dict &d) {
    // Reads Python objects throughout, so callers run it before they release the lock. Fields that
    // the dictionary does not set keep the defaults of ColourOptions.
    ColourOptions o;
    for (const auto &item : d) {
        const std::string k = py::str(item.first);
        const py::handle value = item.second;
        // None means "not given". The entry is skipped before its name is compared with the known
        // ones.
        if (value.is_none()) continue;
        // These helpers convert only when called, so a value is cast to the type of the one field
        // its name selects. A value that does not fit that type throws from the cast.
        auto text = [&] { return value.cast<std::string>(); };
        auto number = [&] { return value.cast<int32_t>(); };
        auto raw = [&] { return std::optional<int64_t>(value.cast<int64_t>()); };
        // Some Python names differ from the field they fill, such as "colour_mode" for `mode` and
        // "red" for `redOffset`. A new option needs its own branch here, or it ends in the
        // TypeError at the bottom.
        if (k == "media") o.media = text();
        else if (k == "quality") o.quality = text();
        else if (k == "style") o.style = text();
        else if (k == "flavour") o.flavour = text();
        else if (k == "brightness") o.brightness = number();
        else if (k == "contrast") o.contrast = number();
        else if (k == "saturation") o.saturation = number();
        else if (k == "red") o.redOffset = number();
        else if (k == "green") o.greenOffset = number();
        else if (k == "blue") o.blueOffset = number();
        else if (k == "gamma") o.gamma = number();
        else if (k == "calibrate") o.calibrate = value.cast<bool>();
        else if (k == "key3") o.key3 = raw();
        else if (k == "key4") o.key4 = raw();
        else if (k == "key5") o.key5 = raw();
        else if (k == "key6") o.key6 = raw();
        else if (k == "key8") o.key8 = raw();
        else if (k == "key9") o.key9 = raw();
        else if (k == "table_select") o.tableSelect = raw();
        else if (k == "colour_mode") o.mode = raw();
        else if (k == "grey_style") o.greyStyle = raw();
        else if (k == "pixel_layout") o.pixelLayout = raw();
        else if (k == "limit_select") o.limitSelect = raw();
        else if (k == "grey_limit") o.greyLimit = raw();
        else throw py::type_error("unknown option \"" + k + "\"");
    }
    return o;
}

// The inks of a mode's planes, in plane order: (plane, name, symbol, sRGB).
struct PlaneInk {
    // The plane number is the index to hand to Unpack. It need not equal the entry's place in the
    // list.
    uint32_t plane;
    std::string name, symbol;
    std::array<uint8_t, 3> rgb;
};

// The order of this list is what ties things together later: Screen and HalftoneContext keep
// codes[i], and Screen also the coverage figures, in step with inks[i].
std::vector<PlaneInk> PlaneInks(const ResourceStore &store, const ScreeningMode &mode) {
    std::vector<PlaneInk> out;
    // A single-plane mode prints with the store's black ink, and its dots are in plane 0 whatever
    // plane number that ink has among the others.
    if (mode.planes == 1) {
        const InkInfo &k = store.BlackInk();
        out.push_back({0, k.name, k.symbol, k.rgb});
        return out;
    }
    for (const auto &ink : store.Inks())
        out.push_back({static_cast<uint32_t>(ink.plane), ink.name, ink.symbol, ink.rgb});
    // The store's list is not assumed to be in plane order, so it is sorted here.
    std::sort(out.begin(), out.end(), [](const PlaneInk &a, const PlaneInk &b) { return a.plane < b.plane; });
    return out;
}

// Expects one code buffer for each ink, in the same order. The buffers come in by value and are
// moved into the arrays, and the dictionary is keyed by ink name. Creates Python objects, so the
// lock must be held.
py::dict PlanesToDict(const std::vector<PlaneInk> &inks, std::vector<std::vector<uint8_t>> codes, uint32_t width,
                      uint32_t height) {
    py::dict planes;
    for (size_t i = 0; i < inks.size(); ++i)
        planes[py::str(inks[i].name)] = Owning(std::move(codes[i]), {height, width});
    return planes;
}

// ---- pictures -----------------------------------------------------------------------

// A picture array copied out of Python's hands, so that the screening needs
// neither the interpreter nor the array.
struct HeldPicture {
    // `picture.samples` points into this vector's buffer. Moving the struct keeps that pointer
    // good, because the buffer moves along; a copy would still point into the original.
    std::vector<uint8_t> samples;
    PictureInMemory picture;
};

HeldPicture HoldPicture(const py::array &array, const std::optional<py::bytes> &profile) {
    // Only unsigned integers of one or two bytes pass. Booleans, signed integers and floats have
    // other kind letters and are refused rather than converted.
    const py::dtype dtype = array.dtype();
    if (dtype.kind() != 'u' || (dtype.itemsize() != 1 && dtype.itemsize() != 2))
        throw py::type_error("picture of dtype " + py::str(py::object(dtype)).cast<std::string>() +
                             ": give uint8 or uint16 samples (scale floating-point pictures first)");
    if (array.ndim() != 2 && array.ndim() != 3)
        throw py::value_error("picture of " + std::to_string(array.ndim()) +
                              " dimensions: give height x width x 3 (RGB), x 4 (RGBA), x 2 or height x width (grey)");
    // A two-dimensional array has no third axis to ask for, and counts as one grey sample a pixel.
    const py::ssize_t bands = array.ndim() == 3 ? array.shape(2) : 1;
    if (bands < 1 || bands > 4)
        throw py::value_error("picture of " + std::to_string(bands) +
                              " samples a pixel: give 1 (grey), 2 (grey, alpha), 3 (RGB) or 4 (RGBA)");
    if (array.shape(0) < 1 || array.shape(1) < 1) throw py::value_error("picture without pixels");
    // The limit also keeps both sides well inside the 32-bit fields they are cast to below.
    if (array.shape(0) > 1000000 || array.shape(1) > 1000000) throw py::value_error("picture too large");
    HeldPicture held;
    // A view with gaps, such as every second column of a picture, is first turned into a gapless
    // row-by-row array. Without that the single memcpy below would read the wrong bytes.
    const py::array contiguous = py::array::ensure(array, py::array::c_style);
    held.samples.resize(static_cast<size_t>(contiguous.nbytes()));
    std::memcpy(held.samples.data(), contiguous.data(), held.samples.size());
    // Taken after the resize, since resizing could move the buffer. The vector must not change
    // size from here on.
    held.picture.samples = held.samples.data();
    held.picture.height = static_cast<uint32_t>(array.shape(0));
    held.picture.width = static_cast<uint32_t>(array.shape(1));
    held.picture.bands = static_cast<int>(bands);
    held.picture.bitsPerSample = dtype.itemsize() == 2 ? 16 : 8;
    if (profile) {
        // The copy goes by length and not up to a zero byte, so a binary profile arrives complete.
        const std::string bytes = *profile;
        held.picture.profile.assign(bytes.begin(), bytes.end());
    }
    return held;
}

// ---- screen -------------------------------------------------------------------------

struct ScreenRequest {
    // These values apply to whatever Python leaves unset. An empty optional means that the caller
    // gave no value, which PrintSizeOf receives as such.
    std::string mode = "7";
    std::pair<int64_t, int64_t> res{720, 720};
    std::optional<double> width, height, dpi;
    std::optional<std::pair<double, double>> size;
    bool stretch = false;
    std::string intent = "perceptual";
    std::optional<std::string> inputProfile;
    bool preview = true;
    double previewDpi = 180;
    int page = 0;
};

py::dict Screen(const StorePtr &store, const py::object &picture, const ScreenRequest &r, const py::dict &colour,
                const std::optional<py::bytes> &profile) {
    // Names, ranges and options are checked first, while the lock is held and before any picture
    // is read, so a wrong argument fails without the cost of loading or screening.
    const ScreeningMode &mode = ModeOf(r.mode);
    const Resolution res = ResolutionOf(r.res);
    ColourIntake intake;
    const auto intent = IntentFromName(r.intent);
    if (!intent) throw UsageError("unknown intent \"" + r.intent + "\" (perceptual, relative, saturation, absolute)");
    intake.intent = *intent;
    if (r.inputProfile) {
        CheckProfile(*r.inputProfile);
        intake.inputProfile = *r.inputProfile;
    }
    CheckPreviewDpi(r.previewDpi, res);
    const ColourOptions colourOptions = ColourOptionsOf(colour);

    // Declared out here because the page source reads from this buffer while the screening runs.
    // It stays empty when the picture is a file, and that later decides which PageSource is built.
    std::optional<HeldPicture> held;
    PageInfo page;
    if (py::isinstance<py::str>(picture)) {
        const std::string file = picture.cast<std::string>();
        std::vector<PageInfo> pages;
        {
            py::gil_scoped_release release;
            pages = ListPages(file);
        }
        // Pages count from zero: a file of three pages accepts 0 to 2. The page number plays no
        // part when the picture is an array.
        if (r.page < 0 || static_cast<size_t>(r.page) >= pages.size())
            throw UsageError(file + ": no page " + std::to_string(r.page) + " (the file has " +
                             std::to_string(pages.size()) + ")");
        page = pages[static_cast<size_t>(r.page)];
    } else {
        // `ensure` gives back an empty object instead of throwing when the conversion fails, hence
        // the test that follows.
        const py::array array = py::array::ensure(picture);
        if (!array) throw py::type_error("picture: give a numpy array or a file path");
        held = HoldPicture(array, profile);
        page = PageOf(held->picture);
    }
    const PrintSize size = PrintSizeOf(page, SizeRequest{r.width, r.height, r.dpi, r.size, r.stretch}, res.x, res.y, page.file.string());

    // Result, inks and code buffers are declared before the lock is released, so that they are
    // still there when the Python objects are built from them afterwards.
    MemoryResult result;
    std::vector<PlaneInk> inks = PlaneInks(*store, mode);
    std::vector<std::vector<uint8_t>> codes(inks.size());
    {
        // Nothing in this block may touch a Python object. The picture, the request and the
        // options are all C++ values by now.
        py::gil_scoped_release release;
        // Lives outside the thread's function because the halftone session inside is given the
        // address of its table and must not outlive it.
        const ColourSession colourSession(*store, ResolveColour(*store, colourOptions, &mode, res));
        OnFreshThread([&] {
            // The band mode screens an odd last pixel with a white neighbour,
            // which needs one column more.
            const HalftoneSession session(*store, mode, res.x, res.y, mode.bandPairs ? size.width + 1 : size.width,
                                          &colourSession.Lut());
            std::unique_ptr<PageSource> source =
                held ? std::make_unique<PageSource>(held->picture, intake, size.width, size.height)
                     : std::make_unique<PageSource>(page, intake, size.width, size.height);
            result = ScreenIntoMemory(*store, mode, session, *source, res.x, res.y,
                                      MemoryOutputs{r.preview, r.previewDpi});
        });
        // Unpacking is also a pass over every dot, so it is done before the lock is taken back.
        for (size_t i = 0; i < inks.size(); ++i) codes[i] = Unpack(result.planes, inks[i].plane);
        // Drops the packed dots as soon as the codes exist, so that both forms are not held while
        // the arrays are built.
        result.planes = DotPlanes();
    }

    py::dict out;
    out["planes"] = PlanesToDict(inks, std::move(codes), size.width, size.height);
    py::dict coverage;
    // Matched by position: the coverage list has to be in the plane order that PlaneInks produces.
    // `at` throws if it is shorter than the ink list.
    for (size_t i = 0; i < inks.size(); ++i) coverage[py::str(inks[i].name)] = result.coverage.at(i).second;
    out["coverage"] = coverage;
    out["halftone_seconds"] = result.stream.halftoneSeconds;
    out["wall_seconds"] = result.stream.wallSeconds;
    out["calls"] = result.stream.calls;
    out["mode"] = mode.name;
    out["res"] = py::make_tuple(res.x, res.y);
    out["bits"] = mode.dotBits;
    out["print_inches"] = py::make_tuple(size.w, size.h);
    out["print_size"] = size.how;
    // The key is left out when there are no figures, so the Python side has to test for it.
    if (result.figures) out["fidelity_json"] = FiguresToJson(*result.figures).dump();
    if (r.preview) {
        const uint32_t w = result.preview.width, h = result.preview.height;
        out["preview"] = Owning(std::move(result.preview.pixels), {h, w, 3});
    }
    return out;
}

// ---- simulate -----------------------------------------------------------------------

py::array Simulate(const StorePtr &store, const py::dict &planes, std::pair<int64_t, int64_t> resPair, int bits,
                   double dpi, bool linear) {
    // The way back from dots to a picture: the codes are checked and packed again, then fed row by
    // row through a PreviewStream that fills one output buffer.
    const Resolution res = ResolutionOf(resPair);
    if (bits != 1 && bits != 2) throw UsageError("bits must be 1 or 2");
    CheckPreviewDpi(dpi, res);
    if (planes.empty()) throw UsageError("no planes to print");
    if (planes.size() > 8) throw UsageError("at most eight inks");
    std::vector<py::array_t<uint8_t, py::array::c_style>> arrays;
    std::vector<PreviewInk> inks;
    uint32_t width = 0, height = 0;
    for (const auto &[key, value] : planes) {
        const std::string name = py::str(key);
        // An ink may be given by its name or its symbol. The loop does not stop at a match, so the
        // last matching entry in the store would count.
        const InkInfo *ink = nullptr;
        for (const auto &i : store->Inks())
            if (i.name == name || i.symbol == name) ink = &i;
        if (!ink) throw UsageError("no ink \"" + name + "\" in the store");
        // The type is tested on the array as given, because the conversion to uint8 below would
        // quietly accept other types, such as booleans.
        const py::array given = py::array::ensure(value);
        if (!given || given.dtype().kind() != 'u' || given.dtype().itemsize() != 1 || given.ndim() != 2)
            throw py::type_error("plane \"" + name + "\": give a height x width uint8 array of dot codes");
        const auto codes = py::array_t<uint8_t, py::array::c_style>::ensure(given);
        const auto h = static_cast<uint32_t>(codes.shape(0)), w = static_cast<uint32_t>(codes.shape(1));
        // The first plane sets the size that all later ones must share.
        if (arrays.empty()) {
            width = w;
            height = h;
        } else if (w != width || h != height) {
            throw py::value_error("plane \"" + name + "\" is " + std::to_string(h) + " x " + std::to_string(w) +
                                  ", the first " + std::to_string(height) + " x " + std::to_string(width));
        }
        if (w == 0 || h == 0) throw py::value_error("plane \"" + name + "\" has no dots");
        // Planes are numbered in the order of the dictionary, not by the store's plane numbers.
        // The count is read before the array is added, so the first ink gets 0 and matches the
        // index used for packing below.
        inks.push_back({static_cast<uint32_t>(arrays.size()), ink->rgb});
        arrays.push_back(codes);
    }
    DotPlanes packed(width, height, bits, static_cast<uint32_t>(arrays.size()));
    for (size_t i = 0; i < arrays.size(); ++i) Pack(arrays[i].data(), packed, static_cast<uint32_t>(i));
    const uint32_t w = PreviewSize(width, res.x, dpi), h = PreviewSize(height, res.y, dpi);
    // Only one of the two buffers is given a size, depending on `linear`; the other stays empty.
    std::vector<float> light;
    std::vector<uint8_t> srgb;
    {
        py::gil_scoped_release release;
        (linear ? light.resize(size_t{w} * h * 3) : srgb.resize(size_t{w} * h * 3));
        PreviewStream stream(width, height, bits, res.x, res.y, inks);
        stream.AddOutput(w, h, [&](const PreviewRow &row) {
            // Each row is written at its own offset, three values a pixel: row 2 of a preview 100
            // pixels wide starts at value 600. The first factor is widened so that the product
            // cannot wrap at 32 bits.
            const size_t at = size_t{row.y} * w * 3, n = size_t{row.width} * 3;
            if (linear) std::copy(row.linear, row.linear + n, light.data() + at);
            else std::copy(row.srgb, row.srgb + n, srgb.data() + at);
        }, !linear);
        // Print rows go in from top to bottom. Only plane 0's row is passed, and the plane stride
        // goes with it for the other inks.
        for (uint32_t y = 0; y < height; ++y) stream.AddRow(packed.Row(0, y), packed.planeStride);
        stream.Finish();
    }
    // Back under the lock, which creating the numpy array needs. The buffer is moved, not copied.
    if (linear) return Owning(std::move(light), {h, w, 3});
    return Owning(std::move(srgb), {h, w, 3});
}

// ---- lut ----------------------------------------------------------------------------

py::dict Lut(const StorePtr &store, const std::optional<std::string> &modeName,
             const std::optional<std::pair<int64_t, int64_t>> &resPair, const py::dict &colour) {
    // Without a mode name the pointer stays null, and the resolution likewise stays empty; both
    // are passed to ResolveColour in that form.
    const ScreeningMode *mode = modeName ? &ModeOf(*modeName) : nullptr;
    std::optional<Resolution> res;
    if (resPair) res = ResolutionOf(*resPair);
    const ColourOptions options = ColourOptionsOf(colour);
    // An optional lets the session be built without the lock and still outlive that block, which
    // matters because `lut` below refers into it.
    std::optional<ColourSession> session;
    {
        py::gil_scoped_release release;
        session.emplace(*store, ResolveColour(*store, options, mode, res));
    }
    const LutRecord &lut = session->Lut();
    py::dict out;
    out["record_json"] = LutToJson(*session, false).dump();
    // Grid axes with a count of zero are left out. Counts of 17, 17, 17 and 0 with 4 channels give
    // the shape 17 x 17 x 17 x 4, or 19652 bytes, and the table's byte count has to agree with
    // that product.
    std::vector<py::ssize_t> shape;
    for (int a = 0; a < 4; ++a)
        if (lut.gridCount[a]) shape.push_back(lut.gridCount[a]);
    shape.push_back(lut.channels);
    const uint32_t bytes = lut.table ? session->TableBytes() : 0;
    // The table is copied because the session ends with this call while the array lives on. If
    // there is no table, Python gets an empty one-dimensional array.
    out["table"] = bytes ? Owning(std::vector<uint8_t>(lut.table, lut.table + bytes), shape)
                         : py::array_t<uint8_t>(std::vector<py::ssize_t>{0});
    py::dict channels;
    // Inks whose channel lies beyond the table are left out: with 4 channels, an ink on channel 5
    // gets no entry.
    for (const auto &ink : store->Inks())
        if (ink.tableChannel < static_cast<int>(lut.channels)) channels[py::str(ink.name)] = ink.tableChannel;
    out["channels"] = channels;
    return out;
}

// ---- Halftone -------------------------------------------------------------------------

// A halftone context driven call by call: rows of sRGB in, their dots out.
class HalftoneContext {
public:
    // Keeps one colour session and one halftone session open across calls, so that a page can be
    // fed in pieces and each piece continues at the row where the last one stopped.
    HalftoneContext(StorePtr store, const std::string &modeName, std::pair<int64_t, int64_t> resPair, int64_t width,
                    const py::dict &colour)
        : store_(std::move(store)), mode_(ModeOf(modeName)), res_(ResolutionOf(resPair)) {
        if (width < 1 || width > 1000000) throw UsageError("width out of range (1 to 1000000 pixels)");
        width_ = static_cast<uint32_t>(width);
        const ColourOptions options = ColourOptionsOf(colour);
        // The lock stays released until the constructor ends, so the options had to be read from
        // their dictionary before this line.
        py::gil_scoped_release release;
        // The colour session comes first because the halftone session is given a pointer to its
        // table.
        colour_ = std::make_unique<ColourSession>(*store_, ResolveColour(*store_, options, &mode_, res_));
        // As in Screen, modes that work in pairs get one column more than the page has: a width of
        // 101 opens a session of 102.
        session_ = std::make_unique<HalftoneSession>(*store_, mode_, res_.x, res_.y,
                                                     mode_.bandPairs ? width_ + 1 : width_, &colour_->Lut());
        inks_ = PlaneInks(*store_, mode_);
    }

    // Screens the next rows of the page (height x width x 3, uint8 sRGB).
    py::dict Rows(const py::array &given) {
        // The session is gone after Close, and this test keeps ScreenRows from using the null
        // pointer.
        if (!session_) throw py::value_error("the context is closed");
        const auto rows = py::array_t<uint8_t, py::array::c_style>::ensure(given);
        // The type test looks at the array as passed in, since `rows` may already be a converted
        // copy of something else.
        if (!rows || given.dtype().kind() != 'u' || given.dtype().itemsize() != 1)
            throw py::type_error("rows: give a uint8 array of sRGB, rows x width x 3");
        if (rows.ndim() != 3 || rows.shape(2) != 3 || rows.shape(1) != static_cast<py::ssize_t>(width_))
            throw py::value_error("rows: give rows x " + std::to_string(width_) + " x 3");
        const auto count = static_cast<uint32_t>(rows.shape(0));
        // An odd number of rows left the last pair half filled, so in a pair mode only the final
        // call of a page may have an odd count.
        if (pairOpen_) throw py::value_error("rows after an odd number of rows: the band mode screens row pairs");
        // Copied because other Python threads can run, and change the array, while the lock is
        // released below.
        std::vector<uint8_t> pixels(rows.data(), rows.data() + rows.nbytes());
        DotPlanes planes(width_, count, static_cast<int>(mode_.dotBits), mode_.planes);
        std::vector<std::vector<uint8_t>> codes(inks_.size());
        {
            py::gil_scoped_release release;
            ScreenRows(pixels.data(), count, planes);
            for (size_t i = 0; i < inks_.size(); ++i) codes[i] = Unpack(planes, inks_[i].plane);
        }
        return PlanesToDict(inks_, std::move(codes), width_, count);
    }

    // The halftone session goes before the colour session whose table it was given. Calling this
    // twice does no harm, and width, next row and mode can still be read afterwards.
    void Close() {
        session_.reset();
        colour_.reset();
    }
    uint32_t Width() const { return width_; }
    // The count of rows screened so far, which is also the page row at which the next call begins.
    uint32_t NextRow() const { return nextRow_; }
    std::string Mode() const { return mode_.name; }

private:
    // Screens `count` rows into `planes`, where row 0 is the first row of this call. The position
    // on the page is tracked separately through nextRow_.
    void ScreenRows(const uint8_t *rgb, uint32_t count, DotPlanes &planes) {
        const uint32_t w = width_, inBytes = mode_.colourMode == 0 ? 1 : 3, step = mode_.bandPairs ? 2 : 1;
        std::vector<uint8_t> in0(size_t{w} * inBytes + 8), in1(in0.size()), ones(size_t{w} + 8, 1);
        std::vector<uint8_t> spare(planes.rowPitch + 16, 0);
        for (uint32_t y = 0; y < count; y += step) {
            // In a pair mode, five rows give steps of 2, 2 and 1. The lone last row has no second
            // input, and its second output points at `spare` because `planes` has no row for it.
            const uint32_t n = std::min(step, count - y);
            ConvertRow(mode_, rgb + size_t{y} * w * 3, w, in0.data());
            if (n == 2) ConvertRow(mode_, rgb + size_t{y + 1} * w * 3, w, in1.data());
            const uint8_t *inputs[4] = {in0.data(), n == 2 ? in1.data() : nullptr, ones.data(), ones.data()};
            uint8_t *outputs[2] = {planes.Row(0, y), n == 2 ? planes.Row(0, y + 1) : spare.data()};
            // The library is told the position on the page, not within this call. Pair modes count
            // in pairs, so page rows 6 and 7 are pair 3; nextRow_ is even here, because Rows
            // refuses to go on after an odd count.
            const uint32_t page = nextRow_ + y;
            const TkStatus st = Halftone(session_->Handle(), inputs, outputs, static_cast<uint32_t>(planes.planeStride),
                                         0, w, 0, n, mode_.bandPairs ? page / 2 : page, 0, 0);
            // Throwing here leaves nextRow_ where it was before the call.
            if (st != TK_OK) throw LibraryError("Halftone (mode " + mode_.title + ", row " + std::to_string(page) + ")", st);
            // Remembered so that the next call to Rows is refused. Modes without pairs also have n
            // equal to 1, hence the second condition.
            if (n == 1 && mode_.bandPairs) pairOpen_ = true;
        }
        nextRow_ += count;
    }

    // Members are destroyed in reverse order, so the store declared first outlives both sessions
    // that were built from it.
    StorePtr store_;
    const ScreeningMode &mode_;
    Resolution res_;
    uint32_t width_ = 0;
    // Has to stay above `session_`: that way the halftone session is destroyed before the table it
    // points to.
    std::unique_ptr<ColourSession> colour_;
    std::unique_ptr<HalftoneSession> session_;
    std::vector<PlaneInk> inks_;
    uint32_t nextRow_ = 0;
    bool pairOpen_ = false;
};

}  // namespace
}  // namespace tktool

// The name given here must match the extension's file name, because Python looks for an
// initialising function named after the module.
PYBIND11_MODULE(_tintkern, m) {
    using namespace tktool;
    m.doc() = "Tintkern's engine, sample printer and print simulation (use the tintkern package)";
    // Lets the functions below simply throw the tool's own exceptions and have them arrive as the
    // package's classes.
    py::register_exception_translator(&TranslateErrors);

    // The holder has to be a shared_ptr, since the functions below take the store in that form. No
    // constructor is exposed, so Python obtains a store through open_store.
    py::class_<ResourceStore, std::shared_ptr<ResourceStore>>(m, "_Store")
        .def_property_readonly("path", [](const ResourceStore &s) { return s.Dir().string(); })
        .def_property_readonly("manifest_json", [](const ResourceStore &s) { return s.Manifest().dump(); })
        .def_property_readonly("inks", [](const ResourceStore &s) {
            // A new list is built on each access, so changing it in Python does not affect the
            // store.
            py::list inks;
            for (const auto &i : s.Inks())
                inks.append(py::dict(py::arg("name") = i.name, py::arg("symbol") = i.symbol,
                                     py::arg("plane") = i.plane, py::arg("table_channel") = i.tableChannel,
                                     py::arg("rgb") = py::make_tuple(i.rgb[0], i.rgb[1], i.rgb[2])));
            return inks;
        });
    m.def("open_store", [](const std::string &dir) {
        return OpenStorePy(dir);
    });
    m.def("build_store", &BuildStorePy);
    m.def("default_store_dir", [] { return DefaultStoreDir().string(); });
    m.def("modes", [] {
        py::list names;
        for (const auto &mode : ScreeningModes()) names.append(mode.name);
        return names;
    });

    // Python creates a request with the defaults and then sets attributes. The optional fields
    // accept None, which stands for "not given".
    py::class_<ScreenRequest>(m, "_ScreenRequest")
        .def(py::init<>())
        .def_readwrite("mode", &ScreenRequest::mode)
        .def_readwrite("res", &ScreenRequest::res)
        .def_readwrite("width", &ScreenRequest::width)
        .def_readwrite("height", &ScreenRequest::height)
        .def_readwrite("dpi", &ScreenRequest::dpi)
        .def_readwrite("size", &ScreenRequest::size)
        .def_readwrite("stretch", &ScreenRequest::stretch)
        .def_readwrite("intent", &ScreenRequest::intent)
        .def_readwrite("input_profile", &ScreenRequest::inputProfile)
        .def_readwrite("preview", &ScreenRequest::preview)
        .def_readwrite("preview_dpi", &ScreenRequest::previewDpi)
        .def_readwrite("page", &ScreenRequest::page);
    m.def("screen", [](const std::shared_ptr<ResourceStore> &store, const py::object &picture,
                       const ScreenRequest &request, const py::dict &colour, const std::optional<py::bytes> &profile) {
        return Screen(store, picture, request, colour, profile);
    });
    m.def("simulate", [](const std::shared_ptr<ResourceStore> &store, const py::dict &planes,
                         std::pair<int64_t, int64_t> res, int bits, double dpi, bool linear) {
        return Simulate(store, planes, res, bits, dpi, linear);
    });
    m.def("lut", [](const std::shared_ptr<ResourceStore> &store, const std::optional<std::string> &mode,
                    const std::optional<std::pair<int64_t, int64_t>> &res, const py::dict &colour) {
        return Lut(store, mode, res, colour);
    });

    // The constructor goes through a factory that returns a unique_ptr, so Python owns the
    // context, and the sessions are freed with the object if close was never called.
    py::class_<HalftoneContext>(m, "_Halftone")
        .def(py::init([](const std::shared_ptr<ResourceStore> &store, const std::string &mode,
                         std::pair<int64_t, int64_t> res, int64_t width, const py::dict &colour) {
            return std::make_unique<HalftoneContext>(store, mode, res, width, colour);
        }))
        .def("rows", &HalftoneContext::Rows)
        .def("close", &HalftoneContext::Close)
        .def_property_readonly("width", &HalftoneContext::Width)
        .def_property_readonly("next_row", &HalftoneContext::NextRow)
        .def_property_readonly("mode", &HalftoneContext::Mode);
}
