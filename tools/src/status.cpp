/*
 * Turns library status codes into text for messages. StatusName and StatusText search the same
 * table from the top, and a code it does not list still yields its number.
 */
#include "status.h"

namespace tktool {

namespace {
struct StatusInfo {
    TkStatus code;
    const char *name;
    const char *meaning;
};
// A new status code needs an entry here to be shown by name; both lookups stop at the first match,
// so a code listed twice would show its first entry only.
constexpr StatusInfo kStatuses[] = {
    {TK_OK, "TK_OK", "success"},
    {TK_ERR_ALLOC, "TK_ERR_ALLOC", "allocation failed"},
    {TK_ERR_LOCK, "TK_ERR_LOCK", "locking an allocated block failed"},
    {TK_ERR_UNLOCK, "TK_ERR_UNLOCK", "unlocking a block failed"},
    {TK_ERR_FREE, "TK_ERR_FREE", "freeing a block failed"},
    {TK_ERR_UNSUPPORTED, "TK_ERR_UNSUPPORTED", "unsupported settings, or call out of sequence"},
    {TK_ERR_PARAM, "TK_ERR_PARAM", "invalid parameter value"},
    {TK_ERR_INPUT, "TK_ERR_INPUT", "missing input, or input value out of range"},
    {TK_ERR_RESERVED, "TK_ERR_RESERVED", "nonzero reserved argument, or missing output"},
    {TK_ERR_RANGE, "TK_ERR_RANGE", "pixel range ends beyond the row"},
    {TK_ERR_ROW_COUNT, "TK_ERR_ROW_COUNT", "wrong number of rows for the kernel"},
    {TK_ERR_DOT_BITS, "TK_ERR_DOT_BITS", "wrong dot depth for the kernel"},
    {TK_ERR_OPTION, "TK_ERR_OPTION", "nonzero option argument"},
    {TK_ERR_RESOURCE, "TK_ERR_RESOURCE", "resource missing, malformed or not expected"},
};
}  // namespace

std::string StatusName(TkStatus status) {
    for (const auto &s : kStatuses)
        if (s.code == status) return s.name;
    return "status " + std::to_string(status);
}

// For a listed code the text joins name, number and meaning, in the form "TK_ERR_PARAM (number:
// invalid parameter value)".
std::string StatusText(TkStatus status) {
    for (const auto &s : kStatuses)
        if (s.code == status) return std::string(s.name) + " (" + std::to_string(status) + ": " + s.meaning + ")";
    return "unknown status " + std::to_string(status);
}

}  // namespace tktool
