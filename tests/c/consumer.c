/* A C99 host: resolves every entry point through the public header. */
#include <stdio.h>

#include "tintkern/tintkern.h"

int main(void) {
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
    return 0;
}
