/* Compiled for a 32-bit target: the header's layout assertions must hold. */
#include "tintkern/tintkern.h"

#if UINTPTR_MAX != 0xFFFFFFFFu
#error "this check is meant for a 32-bit target"
#endif

int tintkern_layout_checked(void) { return (int)sizeof(LutRecord); }
