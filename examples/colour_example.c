/*
 * A small host: it builds a colour directory and a colour table resource in
 * memory, negotiates them with the library and prints the finished table.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tintkern/tintkern.h"

#define GRID 5          /* grid points per axis */
#define CHANNELS 4      /* cyan, magenta, yellow, black */
#define TABLE_ID 4100   /* identifier of the table resource */

/* Only the 4100 line pairs PLAIN with Q1, the choice main makes, and its identifier must agree
   with TABLE_ID. PLAIN is at position 3 of its name line, counted from 0, as in key3. */
static const char directory[] =
    "Colour tables of the example printer\r\n"
    "//310\r\n"
    "id code media quality v5 v6 style v8 v9\r\n"
    "4000 300 PLAIN Q0 0 0 VIVID 0 0\r\n"
    "4100 310 PLAIN Q1 0 0 VIVID 0 0\r\n"
    "4200 320 GLOSSY Q1 0 0 VIVID 0 0\r\n"
    "/ end of entries\r\n"
    "NONE MATTE SATIN PLAIN GLOSSY\r\n"
    "0 Q0 Q1\r\n"
    "NATURAL VIVID\r\n"
    "VIVID\r\n";

/* High byte first, unlike PutLe32; the resource mixes both orders. 150 becomes 0x00, 0x96. */
static void PutBe16(unsigned char *p, int value) {
    p[0] = (unsigned char)((unsigned)value >> 8);
    p[1] = (unsigned char)value;
}

/* Shifting makes the bytes independent of the host's order, and exactly four are written even
   where unsigned long is wider. */
static void PutLe32(unsigned char *p, unsigned long value) {
    int i;
    for (i = 0; i < 4; ++i) p[i] = (unsigned char)(value >> (8 * i));
}

/* A three-input table of kind 1: inks as the complements of red, green and
 * blue, black from their darkest, and a grey line for the black-only grey. */
static unsigned char *TableResource(size_t *size) {
    /* The parts follow one another: axes at 76, entries at 91, the grey line at 591 and the
       screening header at 596, for 604 bytes in all. Each offset is derived from the one before,
       so a new GRID moves them together. */
    const size_t axes = 0x4C;
    const size_t data = axes + 3 * GRID;
    const size_t entries = (size_t)GRID * GRID * GRID;
    const size_t header = data + entries * CHANNELS + GRID;
    const size_t headerLength = 8;
    unsigned char *r;
    size_t i, j, k, a;

    *size = header + headerLength;
    /* Cleared memory leaves every field not set below at zero. The caller owns the block and frees
       it. */
    r = (unsigned char *)calloc(*size, 1);
    if (r == NULL) return NULL;
    r[0x0F] = 0;  /* plain three-input table */
    PutLe32(r + 0x10, (unsigned long)header);
    PutLe32(r + 0x14, (unsigned long)headerLength);
    r[0x18] = 1;  /* kind 1 */
    PutBe16(r + 0x30, 150);  /* ink limit at the light end, percent */
    PutBe16(r + 0x32, 120);  /* and at the dark end */
    r[0x48] = r[0x49] = r[0x4A] = GRID;
    r[0x4B] = CHANNELS;
    /* Multiplying before dividing gives the axis points 0, 63, 127, 191 and 255, so both ends are
       exact. */
    for (a = 0; a < 3; ++a)
        for (i = 0; i < GRID; ++i) r[axes + a * GRID + i] = (unsigned char)(i * 255 / (GRID - 1));
    for (i = 0; i < GRID; ++i)
        for (j = 0; j < GRID; ++j)
            for (k = 0; k < GRID; ++k) {
                /* The first axis varies slowest and the third fastest: point (2, 2, 2) is entry
                   62, at offset 91 + 248 = 339. */
                unsigned char *e = r + data + ((i * GRID + j) * GRID + k) * CHANNELS;
                const int c = 255 - r[axes + i], m = 255 - r[axes + j], y = 255 - r[axes + k];
                /* The smallest complement becomes black and is taken out of the other three. The
                   middle point has complements of 128 each and stores 0, 0, 0, 128; point (0, 2,
                   4) stores 255, 128, 0, 0. */
                int black = c < m ? c : m;
                if (y < black) black = y;
                e[0] = (unsigned char)(c - black);
                e[1] = (unsigned char)(m - black);
                e[2] = (unsigned char)(y - black);
                e[3] = (unsigned char)black;
            }
    /* Runs against the axis, 255, 192, 128, 64, 0, because it holds ink and not light. */
    for (i = 0; i < GRID; ++i) r[data + entries * CHANNELS + i] = (unsigned char)(255 - i * 255 / (GRID - 1));
    for (i = 0; i < headerLength; ++i) r[header + i] = (unsigned char)(0xA0 + i);
    return r;
}

/* Needs a finished record with all four grid counts at least 1, since the last entry is found as
   entries - 1. */
static void PrintLut(const LutRecord *lut) {
    unsigned i;
    const unsigned entries = lut->gridCount[0] * lut->gridCount[1] * lut->gridCount[2] * lut->gridCount[3];
    printf("LutRecord: resource %lu, table code %ld, kind %lu, %lu channels, composite grey %lu\n",
           (unsigned long)lut->resourceId, (long)lut->tableCode, (unsigned long)lut->tableKind,
           (unsigned long)lut->channels, (unsigned long)lut->compositeGrey);
    printf("  grid %lu x %lu x %lu x %lu, axis 1:", (unsigned long)lut->gridCount[0],
           (unsigned long)lut->gridCount[1], (unsigned long)lut->gridCount[2],
           (unsigned long)lut->gridCount[3]);
    for (i = 0; i < lut->gridCount[0]; ++i) printf(" %u", lut->axis1[i]);
    printf("\n  ink limit %ld%% light, %ld%% dark; screening header %s\n", (long)lut->limitLight,
           (long)lut->limitDark, lut->screenHeader != NULL ? "copied" : "none");
    printf("  black table:");
    for (i = 0; i < 256; i += 32) printf(" [%u]=%u", i, lut->blackTable[i]);
    /* The loop stops at 224, so the end of the table is printed separately. */
    printf(" [255]=%u\n", lut->blackTable[255]);
    printf("  entries (first, grey diagonal middle, last):");
    for (i = 0; i < 3; ++i) {
        const unsigned n = lut->gridCount[0];
        /* The middle index takes three equal axes and a fourth count of 1; a grid of 5 gives
           entries 0, 62 and 124. */
        const unsigned index = i == 0 ? 0 : i == 1 ? ((n / 2) * n + n / 2) * n + n / 2 : entries - 1;
        unsigned c;
        printf(" (");
        for (c = 0; c < lut->channels; ++c) printf(c ? " %u" : "%u", lut->table[index * lut->channels + c]);
        printf(")");
    }
    printf("\n");
}

int main(void) {
    ColourParams params;
    ColourSelect select;
    uint32_t value = 0;
    void *cm = NULL;
    int32_t next = 0;
    size_t size = 0;
    unsigned char *table;
    TkStatus status;
    int calls = 0;

    /* Clearing both structures first leaves the fields not named below at zero. */
    memset(&params, 0, sizeof params);
    memset(&select, 0, sizeof select);
    params.key4 = 1;      /* quality Q1 */
    params.mode = 4;      /* the table as given, no ink-space corrections */
    select.key3 = 3;      /* media PLAIN; with table codes 300 to 399 the ink limit runs */
    select.pixelLayout = 0;

    status = CmNew(&params, &select, 0, &value, &cm);
    if (status != TK_OK) {
        fprintf(stderr, "CmNew failed: %lu\n", (unsigned long)status);
        return 1;
    }
    table = TableResource(&size);
    if (table == NULL) {
        CmDelete(cm);
        return 1;
    }

    /* Each call reports through `next` which resource is wanted now; -1 means that the negotiation
       is finished. */
    status = CmSetResource(cm, directory, &next);
    ++calls;
    printf("call %d (directory): status %lu, next resource %ld\n", calls, (unsigned long)status, (long)next);
    /* The table is handed over only if the directory search asked for it. Any other identifier
       skips the second call and ends in exit code 1. */
    if (status == TK_OK && next == TABLE_ID) {
        status = CmSetResource(cm, table, &next);
        ++calls;
        printf("call %d (table, %lu bytes): status %lu, next resource %ld\n", calls, (unsigned long)size,
               (unsigned long)status, (long)next);
    }
    /* Printing comes before CmDelete because the record is obtained from the context. */
    if (status == TK_OK && next == -1) PrintLut(CmGetLut(cm));

    free(table);
    if (CmDelete(cm) != TK_OK) return 1;
    /* Success needs both a good status and a finished negotiation; a good status with a resource
       still wanted returns 1. */
    return status == TK_OK && next == -1 ? 0 : 1;
}
