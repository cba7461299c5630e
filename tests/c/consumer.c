/* A C99 host: resolves every entry point through the public header and
 * uses the extensions and helpers the header gives a C host. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tintkern/formats.h"
#include "tintkern/tintkern.h"

int main(void) {
    /* Each entry point is assigned to a pointer with its full signature and calling convention
       written out, so a header declaration that drifts from this contract draws a compiler
       diagnostic here. */
    TkStatus(TK_CALL * cmNew)(const ColourParams *, const ColourSelect *, uint32_t, uint32_t *,
                              void **) = CmNew;
    TkStatus(TK_CALL * cmSet)(void *, const void *, int32_t *) = CmSetResource;
    TkStatus(TK_CALL * cmDelete)(void *) = CmDelete;
    LutRecord *(TK_CALL * cmGetLut)(void *) = CmGetLut;
    TkStatus(TK_CALL * htNew)(const HalftoneParams *, const LutRecord *const *, uint32_t,
                              uint32_t *, void **) = HalftoneNew;
    TkStatus(TK_CALL * htSet)(void *, const void *, int32_t *) = HalftoneSetResource;
    TkStatus(TK_CALL * ht)(void *, const uint8_t *const *, uint8_t *const *, uint32_t, uint32_t,
                           uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) = Halftone;
    TkStatus(TK_CALL * htDelete)(void *) = HalftoneDelete;
    if (!cmNew || !cmSet || !cmDelete || !cmGetLut || !htNew || !htSet || !ht || !htDelete) {
        printf("an entry point is missing\n");
        return 1;
    }
    /* The null test on the name comes before strcmp, which must not be given a null pointer. A
       number that is no status, such as 1, has to answer NULL. */
    if (CmGetLut(NULL) != NULL || TkStatusName(TK_ERR_RESOURCE) == NULL ||
        strcmp(TkStatusName(TK_ERR_RESOURCE), "TK_ERR_RESOURCE") != 0 || TkStatusName(1) != NULL) {
        printf("CmGetLut or TkStatusName answers wrongly\n");
        return 1;
    }
    if (sizeof TK_FMT_INK_CODE_TAG != 4 || TK_FMT_SCREENING_MAGIC != 0xDCF769FBu) {
        printf("the formats header does not compile to its values\n");
        return 1;
    }
    {
        /* The size macro covers the list's head and its pairs, here three, so index 2 is the last
           pair that may be written. */
        OptionList *list = (OptionList *)malloc(TK_OPTION_LIST_BYTES(3));
        int32_t gamma = 180;
        if (list == NULL) return 1;
        list->count = 3;
        list->pairs[0].tag = TK_OPTION_GAMMA;
        list->pairs[0].value = &gamma;
        list->pairs[2].tag = 0; /* within the allocation (the sanitizer build checks) */
        list->pairs[2].value = NULL;
        /* The list holds just the address of gamma, a local variable, so the list is the one
           allocation to free. */
        free(list);
    }
    return 0;
}
