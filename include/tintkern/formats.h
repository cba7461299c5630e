/*
 * Tintkern resource formats: the marks, sizes and offsets of the resources a
 * host hands to CmSetResource and HalftoneSetResource.  The library's parsers
 * read them from here, and a host that writes or inspects resources can use
 * the same names.  Offsets are in bytes from the start of the resource;
 * multi-byte values are little-endian unless marked big-endian.
 *
 * This header compiles as C99 and as C++ and declares no functions.
 */
#ifndef TINTKERN_FORMATS_H
#define TINTKERN_FORMATS_H

/* ---- Identifier list ----------------------------------------------------
 * 16-bit resource identifiers, ended by this value. */
#define TK_FMT_ID_LIST_END 0xFFFFu

/* ---- Colour table ------------------------------------------------------- */
#define TK_FMT_TABLE_TYPE 0x0Fu               /* u8: table type */
#define TK_FMT_TABLE_HEADER_OFFSET 0x10u      /* u32: offset of the screening header */
#define TK_FMT_TABLE_HEADER_LENGTH 0x14u      /* u32: its length, 0 for none */
#define TK_FMT_TABLE_KIND 0x18u               /* u8: table kind */
#define TK_FMT_TABLE_PRIMARY_CUT 0x20u        /* 4 x u8 */
#define TK_FMT_TABLE_HUE_SHIFT 0x24u          /* 3 x s8 */
#define TK_FMT_TABLE_SATURATION_BOOST 0x27u   /* s8 */
#define TK_FMT_TABLE_SECONDARY_CUT 0x2Au      /* 3 x s8 */
#define TK_FMT_TABLE_LIMIT_LIGHT 0x30u        /* big-endian 16-bit */
#define TK_FMT_TABLE_LIMIT_DARK 0x32u         /* big-endian 16-bit */
#define TK_FMT_TABLE_AUX_B 0x34u              /* 3 x big-endian 16-bit */
#define TK_FMT_TABLE_AUX_A 0x40u              /* 4 x big-endian 16-bit */
#define TK_FMT_TABLE_GRID_COUNT 0x48u         /* grid point counts, then the axes */

/* ---- Screening header (kind 1 and kind 2) -------------------------------
 * Both begin with the word 4; kind 1 follows it with the bytes FE FF, kind 2
 * carries the screening magic at offset 8. */
#define TK_FMT_HEADER_LEAD 4u                  /* u32 at offset 0 */
#define TK_FMT_HEADER_KIND1_MARK 4u            /* the two mark bytes of kind 1 */
#define TK_FMT_HEADER_KIND1_MARK0 0xFEu
#define TK_FMT_HEADER_KIND1_MARK1 0xFFu
#define TK_FMT_HEADER_VARIANT 4u               /* s16 (kind 2) */
#define TK_FMT_HEADER_MAGIC 8u                 /* u32 TK_FMT_SCREENING_MAGIC (kind 2) */
#define TK_FMT_HEADER_FIRST_ID 16u             /* s16 (kind 2) */
#define TK_FMT_HEADER_SECOND_ID 18u            /* s16 (kind 2) */

/* ---- Screening data block (dot tables, dot splits) ----------------------
 * u32 total size, the magic, a zero word, a zero word, s16 format 3, s16
 * entry count N, then N byte triples from offset 32.  The total size is at
 * least 3 x (N + 14). */
#define TK_FMT_SCREENING_MAGIC 0xDCF769FBu     /* bytes FB 69 F7 DC */
#define TK_FMT_BLOCK_SIZE 0u
#define TK_FMT_BLOCK_MAGIC 4u
#define TK_FMT_BLOCK_ZERO 8u
#define TK_FMT_BLOCK_FORMAT 16u
#define TK_FMT_BLOCK_FORMAT_TRIPLES 3
#define TK_FMT_BLOCK_COUNT 18u
#define TK_FMT_BLOCK_ENTRIES 32u
#define TK_FMT_BLOCK_ENTRY_BYTES 3u

/* ---- Dither matrix ------------------------------------------------------
 * u8 width, u8 height (255 means 256), two bytes, then width x height
 * 16-bit values. */
#define TK_FMT_MATRIX_VALUES 4u

/* ---- Calibration resources ----------------------------------------------
 * The slot map and the reference codes are found under fixed identifiers;
 * the ink-code record (option TK_OPTION_INK_CODES) begins with "CW:", its
 * code-set byte, then the codes.  Records close with 0xFE, a sequence of
 * records ends with 0xFF. */
#define TK_FMT_SLOT_MAP_ID 980
#define TK_FMT_REFERENCE_CODES_ID 990
#define TK_FMT_INK_CODE_TAG "CW:"
#define TK_FMT_INK_CODE_SET 3u
#define TK_FMT_INK_CODE_FIRST 4u
#define TK_FMT_RECORD_END 0xFEu
#define TK_FMT_SEQUENCE_END 0xFFu

#endif /* TINTKERN_FORMATS_H */
