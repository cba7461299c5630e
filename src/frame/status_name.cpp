// Names of the status codes, for a host's messages.
#include "tintkern/tintkern.h"

// The names are string literals, so they stay valid for the life of the library and must not be
// freed. A value outside the listed codes gives null, not a placeholder text, so a host must test
// the result before printing it.
extern "C" TK_API const char *TK_CALL TkStatusName(TkStatus status) {
    switch (status) {
        case TK_OK: return "TK_OK";
        case TK_ERR_ALLOC: return "TK_ERR_ALLOC";
        case TK_ERR_LOCK: return "TK_ERR_LOCK";
        case TK_ERR_UNLOCK: return "TK_ERR_UNLOCK";
        case TK_ERR_FREE: return "TK_ERR_FREE";
        case TK_ERR_UNSUPPORTED: return "TK_ERR_UNSUPPORTED";
        case TK_ERR_PARAM: return "TK_ERR_PARAM";
        case TK_ERR_INPUT: return "TK_ERR_INPUT";
        case TK_ERR_RESERVED: return "TK_ERR_RESERVED";
        case TK_ERR_RANGE: return "TK_ERR_RANGE";
        case TK_ERR_ROW_COUNT: return "TK_ERR_ROW_COUNT";
        case TK_ERR_DOT_BITS: return "TK_ERR_DOT_BITS";
        case TK_ERR_OPTION: return "TK_ERR_OPTION";
        case TK_ERR_RESOURCE: return "TK_ERR_RESOURCE";
        default: return nullptr;
    }
}
