/*
 * Tintkern: colour and screening engine for ink-jet printer drivers.
 *
 * The host (a printer driver) drives two kinds of context through eight
 * entry points:
 *   colour:   CmNew, CmSetResource (until it answers -1), CmGetLut, CmDelete
 *   halftone: HalftoneNew, HalftoneSetResource (until -1), Halftone,
 *             HalftoneDelete
 *
 * Documented extensions stand beside them: CmSetResourceSized and
 * HalftoneSetResourceSized, the resource calls with the resource's byte
 * count (see "Sized resource calls" below), and TkStatusName (see "Status
 * names").
 *
 * Records are little-endian 32-bit words on a 32-bit target, where their
 * layouts are exact (checked below).  On a 64-bit target every pointer word
 * is a native pointer in its place, naturally aligned.
 *
 * This header compiles as C99 and as C++.
 */
#ifndef TINTKERN_TINTKERN_H
#define TINTKERN_TINTKERN_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define TK_CALL __stdcall
#else
#define TK_CALL
#endif

#if defined(_WIN32)
#if defined(TINTKERN_BUILDING) || defined(TINTKERN_STATIC)
/* The DLL's export table comes from its module definition: each entry
 * point under its plain name and its "_A_" alias. */
#define TK_API
#else
#define TK_API __declspec(dllimport)
#endif
#else
#if defined(TINTKERN_BUILDING)
#define TK_API __attribute__((visibility("default")))
#else
#define TK_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Status codes ------------------------------------------------------ */

typedef uint32_t TkStatus;

enum {
    TK_OK = 0,
    TK_ERR_ALLOC = 257,         /* allocation failed */
    TK_ERR_LOCK = 258,          /* locking an allocated block failed */
    TK_ERR_UNLOCK = 259,        /* unlocking a block failed */
    TK_ERR_FREE = 260,          /* freeing a block failed */
    TK_ERR_UNSUPPORTED = 512,   /* unsupported settings, or call out of sequence */
    TK_ERR_PARAM = 513,         /* invalid parameter value */
    TK_ERR_INPUT = 514,         /* missing input, or input value out of range */
    TK_ERR_RESERVED = 515,      /* nonzero reserved argument, or missing output */
    TK_ERR_RANGE = 518,         /* pixel range ends beyond the row */
    TK_ERR_ROW_COUNT = 520,     /* wrong number of rows for the kernel */
    TK_ERR_DOT_BITS = 522,      /* wrong dot depth for the kernel */
    TK_ERR_OPTION = 523,        /* nonzero option argument */
    TK_ERR_RESOURCE = 768       /* resource missing, malformed or not expected */
};

/* ---- Colour records ---------------------------------------------------- */

/* Host parameter block of CmNew: 15 words, 60 bytes on a 32-bit target. */
typedef struct ColourParams {
    uint32_t reserved0;
    int32_t brightness;
    int32_t contrast;
    int32_t saturation;
    int32_t redOffset;
    int32_t greenOffset;
    int32_t blueOffset;
    int32_t key8;
    int32_t key4;
    uint32_t mode;
    uint32_t tableSelect;
    uint32_t greyStyle;
    uint32_t spare12;
    uint32_t spare13;
    const struct OptionList *options;
} ColourParams;

/* Host selection block of CmNew: 13 words, 52 bytes. */
typedef struct ColourSelect {
    uint32_t key3;
    int32_t limitSelect;
    uint32_t pixelLayout;
    uint32_t greyLimit;
    int32_t key5;
    int32_t key6;
    int32_t key9;
    uint32_t spare7;
    uint32_t spare8;
    uint32_t spare9;
    uint32_t spare10;
    uint32_t spare11;
    uint32_t spare12;
} ColourSelect;

/* One tagged value of an OptionList; every value the library reads is a
 * pointer, and 0 (null) counts as absent. */
typedef struct OptionPair {
    int32_t tag;
    const void *value;
} OptionPair;

/* The host's option list: `count` pairs follow the count word (zero or a
 * negative count is an empty list).  `pairs` is declared with one element;
 * a host allocates room for `count`. */
typedef struct OptionList {
    int32_t count;
    OptionPair pairs[1];
} OptionList;

/* Bytes of an OptionList with room for n pairs (n >= 1), for the host's
 * allocation:  OptionList *list = malloc(TK_OPTION_LIST_BYTES(2)); */
#define TK_OPTION_LIST_BYTES(n) (offsetof(OptionList, pairs) + (size_t)(n) * sizeof(OptionPair))

enum {
    TK_OPTION_GAMMA = 1,        /* -> int32_t gamma, 100..300 (0 means 150) */
    TK_OPTION_CURVES = 256,     /* -> 768 bytes: red, green, blue curves */
    TK_OPTION_INK_CODES = 512   /* -> ink-code record beginning "CW:" */
};

/* The finished colour look-up table: 156 words, 624 bytes on a 32-bit
 * target.  Fields marked H are read by HalftoneNew.
 *
 * A host may make its own record for HalftoneNew instead of passing one from
 * CmGetLut.  The screening modes that read the table (mode 8, and mode 7)
 * read it as a cube, so such a record must satisfy:
 *   - gridCount[0] = gridCount[1] = gridCount[2] = N, at most 64, and
 *     gridCount[3] 1 (three inputs) or N (four inputs);
 *   - `table` non-null and holding N x N x N x gridCount[3] x `channels`
 *     bytes (entry (i, j, k) at byte ((i x N + j) x N + k) x `channels` of a
 *     three-input table);
 *   - `channels` at least 6 in mode 8 (monochrome and colour; at least 8 for
 *     the colour rows of Halftone) and at least 8 in mode 7; mode 7 and mode 8
 *     with colour input also need a non-null `tableHandle`;
 *   - `axis1` (the axis every table read uses) N positions starting at 0,
 *     rising strictly and ending at 255.
 * A record that breaks the grid, table or channel rules is refused with
 * TK_ERR_PARAM (513) by the HalftoneSetResource call that first reads the
 * table (call 2 of modes 7 and 8), before any of it is read; an axis that
 * is not walkable gets 513 from the call that walks it.  Modes 3 and 6 do
 * not read the table. */
typedef struct LutRecord {
    uint32_t reserved0;
    uint32_t tableKind;
    uint32_t channels;          /* H: bytes (inks) per entry */
    uint32_t compositeGrey;
    int32_t auxA[4];
    int32_t limitLight;         /* H */
    int32_t limitDark;          /* H */
    int32_t auxB[3];
    uint32_t gridCount[4];      /* H: N1..N4 */
    uint8_t axis1[64];          /* H */
    uint8_t axis2[64];          /* H */
    uint8_t axis3[64];          /* H */
    uint8_t reserved260[64];
    uint8_t blackTable[256];    /* H */
    uint8_t *table;             /* H */
    void *tableHandle;          /* H */
    uint32_t resourceId;
    int32_t tableCode;          /* H */
    uint32_t reserved149[2];
    uint8_t *screenHeader;      /* H */
    void *screenHeaderHandle;
    uint32_t reserved153[2];
    void *selfHandle;
} LutRecord;

/* ---- Halftone records -------------------------------------------------- */

/* Host parameter block of HalftoneNew: 13 words, 52 bytes. */
typedef struct HalftoneParams {
    uint32_t version;
    uint32_t reserved1;
    uint32_t pixelFormat;
    uint32_t colourMode;
    uint32_t xResolution;
    uint32_t yResolution;
    uint32_t dotBits;
    int32_t xExpand;
    uint32_t yExpand;
    /* Index of the last pixel of a row: rows have lastPixel + 1 pixels and
     * Halftone refuses a range that ends beyond them (TK_ERR_RANGE).  The
     * band mode (7) screens an odd pixelCount's last pixel as a pair with a
     * filler to its right, so there the range needs one pixel more:
     * firstColumn + pixelCount <= lastPixel, that is, lastPixel >= the page
     * width in pixels. */
    uint32_t lastPixel;
    uint32_t extSelect;
    uint32_t extMagic;
    uint32_t reserved12;
} HalftoneParams;

#define TK_EXT_MAGIC 0x300C8u

/* ---- Entry points ------------------------------------------------------
 *
 * CmNew and HalftoneNew store the new context's handle in *outHandle.  When
 * they fail no context exists, but *outHandle may have been written (with
 * the address of the released context, for some refusals of HalftoneNew):
 * ignore it, never pass it to another call or to a delete call.
 *
 * CmGetLut returns the context's LutRecord at any time after CmNew; the
 * record is complete once CmSetResource has answered -1.  Given a null
 * handle it returns null. */

TK_API TkStatus TK_CALL CmNew(const ColourParams *params, const ColourSelect *select,
                              uint32_t reserved, uint32_t *outValue, void **outHandle);
TK_API TkStatus TK_CALL CmSetResource(void *handle, const void *data, int32_t *nextId);
TK_API TkStatus TK_CALL CmDelete(void *handle);
TK_API LutRecord *TK_CALL CmGetLut(void *handle);

TK_API TkStatus TK_CALL HalftoneNew(const HalftoneParams *params,
                                    const LutRecord *const *lutRecords, uint32_t reserved,
                                    uint32_t *outValue, void **outHandle);
TK_API TkStatus TK_CALL HalftoneSetResource(void *handle, const void *data, int32_t *nextId);
TK_API TkStatus TK_CALL Halftone(void *handle, const uint8_t *const *inputPlanes,
                                 uint8_t *const *outputRows, uint32_t planeStride,
                                 uint32_t dotOffset, uint32_t pixelCount, uint32_t firstColumn,
                                 uint32_t rowCount, uint32_t rowIndex, uint32_t reserved,
                                 uint32_t option);
TK_API TkStatus TK_CALL HalftoneDelete(void *handle);

/* ---- Sized resource calls (extensions) ---------------------------------
 *
 * The same calls as CmSetResource and HalftoneSetResource, given the
 * resource's byte count.  Every read of the resource is checked against
 * `size`: a resource shorter than its fields claim, or otherwise malformed
 * where its format admits no reading, is refused with TK_ERR_RESOURCE (768)
 * and nothing past its end is read.  A colour directory text ends at its
 * first NUL byte or after `size` bytes, whichever comes first.  `data` may
 * be null when `size` is 0 (a call whose resource is not read).  Well-formed
 * resources give exactly the results of the unsized calls.
 *
 * These are extensions of the library, not entry points: the 32-bit Windows
 * DLL exports only the eight entry points (and their aliases); the shared
 * library for other platforms and the static library also offer these. */
TK_API TkStatus TK_CALL CmSetResourceSized(void *handle, const void *data, uint32_t size,
                                           int32_t *nextId);
TK_API TkStatus TK_CALL HalftoneSetResourceSized(void *handle, const void *data, uint32_t size,
                                                 int32_t *nextId);

/* ---- Kernel choice (extension) ------------------------------------------
 *
 * A halftone context screens with the fastest kernels of its resolution
 * pair that the machine runs.  Every kernel has a plain sibling that gives
 * exactly the same dots; HalftonePlainKernels(handle, 1) makes the context
 * screen with the plain kernels from the next Halftone call on, (handle, 0)
 * goes back to the fastest.  Tests and benchmarks compare the two; a host
 * has no reason to call it.  Refuses a null handle with TK_ERR_INPUT (514).
 *
 * HalftoneScalarKernels(handle, 1) makes the context screen with the fastest
 * kernels that need no newer instruction set (those of a processor without
 * AVX2), again from the next Halftone call on; (handle, 0) goes back to the
 * fastest.  The later of the two calls decides.  Same refusal. */
TK_API TkStatus TK_CALL HalftonePlainKernels(void *handle, uint32_t plain);
TK_API TkStatus TK_CALL HalftoneScalarKernels(void *handle, uint32_t scalar);

/* ---- Status names (extension) -----------------------------------------
 *
 * The name of a status code as written in this header ("TK_ERR_RESOURCE"
 * for 768), a static string; null for a code the library never returns.
 * Like the sized calls, exported by the shared library for other platforms
 * and by the static library, not by the 32-bit Windows DLL. */
TK_API const char *TK_CALL TkStatusName(TkStatus status);

#ifdef __cplusplus
}
#endif

/* ---- Exact layouts on 32-bit targets ----------------------------------- */

#if UINTPTR_MAX == 0xFFFFFFFFu
#if defined(__cplusplus)
#define TK_STATIC_ASSERT(c, m) static_assert(c, m)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define TK_STATIC_ASSERT(c, m) _Static_assert(c, m)
#else
#define TK_CHECK_NAME_(line) tk_layout_check_##line
#define TK_CHECK_NAME(line) TK_CHECK_NAME_(line)
#define TK_STATIC_ASSERT(c, m) typedef char TK_CHECK_NAME(__LINE__)[(c) ? 1 : -1]
#endif
TK_STATIC_ASSERT(sizeof(ColourParams) == 60, "ColourParams size");
TK_STATIC_ASSERT(offsetof(ColourParams, brightness) == 4, "ColourParams.brightness");
TK_STATIC_ASSERT(offsetof(ColourParams, contrast) == 8, "ColourParams.contrast");
TK_STATIC_ASSERT(offsetof(ColourParams, saturation) == 12, "ColourParams.saturation");
TK_STATIC_ASSERT(offsetof(ColourParams, redOffset) == 16, "ColourParams.redOffset");
TK_STATIC_ASSERT(offsetof(ColourParams, greenOffset) == 20, "ColourParams.greenOffset");
TK_STATIC_ASSERT(offsetof(ColourParams, blueOffset) == 24, "ColourParams.blueOffset");
TK_STATIC_ASSERT(offsetof(ColourParams, key8) == 28, "ColourParams.key8");
TK_STATIC_ASSERT(offsetof(ColourParams, key4) == 32, "ColourParams.key4");
TK_STATIC_ASSERT(offsetof(ColourParams, mode) == 36, "ColourParams.mode");
TK_STATIC_ASSERT(offsetof(ColourParams, tableSelect) == 40, "ColourParams.tableSelect");
TK_STATIC_ASSERT(offsetof(ColourParams, greyStyle) == 44, "ColourParams.greyStyle");
TK_STATIC_ASSERT(offsetof(ColourParams, spare12) == 48, "ColourParams.spare12");
TK_STATIC_ASSERT(offsetof(ColourParams, spare13) == 52, "ColourParams.spare13");
TK_STATIC_ASSERT(offsetof(ColourParams, options) == 56, "ColourParams.options");
TK_STATIC_ASSERT(sizeof(ColourSelect) == 52, "ColourSelect size");
TK_STATIC_ASSERT(offsetof(ColourSelect, limitSelect) == 4, "ColourSelect.limitSelect");
TK_STATIC_ASSERT(offsetof(ColourSelect, pixelLayout) == 8, "ColourSelect.pixelLayout");
TK_STATIC_ASSERT(offsetof(ColourSelect, greyLimit) == 12, "ColourSelect.greyLimit");
TK_STATIC_ASSERT(offsetof(ColourSelect, key5) == 16, "ColourSelect.key5");
TK_STATIC_ASSERT(offsetof(ColourSelect, key6) == 20, "ColourSelect.key6");
TK_STATIC_ASSERT(offsetof(ColourSelect, key9) == 24, "ColourSelect.key9");
TK_STATIC_ASSERT(offsetof(ColourSelect, spare7) == 28, "ColourSelect.spare7");
TK_STATIC_ASSERT(offsetof(ColourSelect, spare8) == 32, "ColourSelect.spare8");
TK_STATIC_ASSERT(offsetof(ColourSelect, spare9) == 36, "ColourSelect.spare9");
TK_STATIC_ASSERT(offsetof(ColourSelect, spare10) == 40, "ColourSelect.spare10");
TK_STATIC_ASSERT(offsetof(ColourSelect, spare11) == 44, "ColourSelect.spare11");
TK_STATIC_ASSERT(offsetof(ColourSelect, spare12) == 48, "ColourSelect.spare12");
TK_STATIC_ASSERT(sizeof(OptionPair) == 8, "OptionPair size");
TK_STATIC_ASSERT(offsetof(OptionPair, value) == 4, "OptionPair.value");
TK_STATIC_ASSERT(offsetof(OptionList, pairs) == 4, "OptionList.pairs");
TK_STATIC_ASSERT(sizeof(LutRecord) == 624, "LutRecord size");
TK_STATIC_ASSERT(offsetof(LutRecord, tableKind) == 4, "LutRecord.tableKind");
TK_STATIC_ASSERT(offsetof(LutRecord, channels) == 8, "LutRecord.channels");
TK_STATIC_ASSERT(offsetof(LutRecord, compositeGrey) == 12, "LutRecord.compositeGrey");
TK_STATIC_ASSERT(offsetof(LutRecord, auxA) == 16, "LutRecord.auxA");
TK_STATIC_ASSERT(offsetof(LutRecord, limitLight) == 32, "LutRecord.limitLight");
TK_STATIC_ASSERT(offsetof(LutRecord, limitDark) == 36, "LutRecord.limitDark");
TK_STATIC_ASSERT(offsetof(LutRecord, auxB) == 40, "LutRecord.auxB");
TK_STATIC_ASSERT(offsetof(LutRecord, gridCount) == 52, "LutRecord.gridCount");
TK_STATIC_ASSERT(offsetof(LutRecord, axis1) == 68, "LutRecord.axis1");
TK_STATIC_ASSERT(offsetof(LutRecord, axis2) == 132, "LutRecord.axis2");
TK_STATIC_ASSERT(offsetof(LutRecord, axis3) == 196, "LutRecord.axis3");
TK_STATIC_ASSERT(offsetof(LutRecord, reserved260) == 260, "LutRecord.reserved260");
TK_STATIC_ASSERT(offsetof(LutRecord, blackTable) == 324, "LutRecord.blackTable");
TK_STATIC_ASSERT(offsetof(LutRecord, table) == 580, "LutRecord.table");
TK_STATIC_ASSERT(offsetof(LutRecord, tableHandle) == 584, "LutRecord.tableHandle");
TK_STATIC_ASSERT(offsetof(LutRecord, resourceId) == 588, "LutRecord.resourceId");
TK_STATIC_ASSERT(offsetof(LutRecord, tableCode) == 592, "LutRecord.tableCode");
TK_STATIC_ASSERT(offsetof(LutRecord, reserved149) == 596, "LutRecord.reserved149");
TK_STATIC_ASSERT(offsetof(LutRecord, screenHeader) == 604, "LutRecord.screenHeader");
TK_STATIC_ASSERT(offsetof(LutRecord, screenHeaderHandle) == 608, "LutRecord.screenHeaderHandle");
TK_STATIC_ASSERT(offsetof(LutRecord, reserved153) == 612, "LutRecord.reserved153");
TK_STATIC_ASSERT(offsetof(LutRecord, selfHandle) == 620, "LutRecord.selfHandle");
TK_STATIC_ASSERT(sizeof(HalftoneParams) == 52, "HalftoneParams size");
TK_STATIC_ASSERT(offsetof(HalftoneParams, reserved1) == 4, "HalftoneParams.reserved1");
TK_STATIC_ASSERT(offsetof(HalftoneParams, pixelFormat) == 8, "HalftoneParams.pixelFormat");
TK_STATIC_ASSERT(offsetof(HalftoneParams, colourMode) == 12, "HalftoneParams.colourMode");
TK_STATIC_ASSERT(offsetof(HalftoneParams, xResolution) == 16, "HalftoneParams.xResolution");
TK_STATIC_ASSERT(offsetof(HalftoneParams, yResolution) == 20, "HalftoneParams.yResolution");
TK_STATIC_ASSERT(offsetof(HalftoneParams, dotBits) == 24, "HalftoneParams.dotBits");
TK_STATIC_ASSERT(offsetof(HalftoneParams, xExpand) == 28, "HalftoneParams.xExpand");
TK_STATIC_ASSERT(offsetof(HalftoneParams, yExpand) == 32, "HalftoneParams.yExpand");
TK_STATIC_ASSERT(offsetof(HalftoneParams, lastPixel) == 36, "HalftoneParams.lastPixel");
TK_STATIC_ASSERT(offsetof(HalftoneParams, extSelect) == 40, "HalftoneParams.extSelect");
TK_STATIC_ASSERT(offsetof(HalftoneParams, extMagic) == 44, "HalftoneParams.extMagic");
TK_STATIC_ASSERT(offsetof(HalftoneParams, reserved12) == 48, "HalftoneParams.reserved12");
#undef TK_STATIC_ASSERT
#undef TK_CHECK_NAME
#undef TK_CHECK_NAME_
#endif

#endif /* TINTKERN_TINTKERN_H */
