/*
 * Turns status codes into text for messages. The name comes from the library's own TkStatusName,
 * while the explanation comes from the table here, looked up by code.
 */
#include "status.h"

namespace tktool {

namespace {
struct StatusMeaning {
    TkStatus code;
    const char *meaning;
};
// Searched from start to end, so the order of entries is free, but each code should appear once:
// StatusText appends the meaning of every match.
constexpr StatusMeaning kMeanings[] = {
    {TK_OK, "success"},
    {TK_ERR_ALLOC, "allocation failed"},
    {TK_ERR_LOCK, "locking an allocated block failed"},
    {TK_ERR_UNLOCK, "unlocking a block failed"},
    {TK_ERR_FREE, "freeing a block failed"},
    {TK_ERR_UNSUPPORTED, "unsupported settings, or call out of sequence"},
    {TK_ERR_PARAM, "invalid parameter value"},
    {TK_ERR_INPUT, "missing input, or input value out of range"},
    {TK_ERR_RESERVED, "nonzero reserved argument, or missing output"},
    {TK_ERR_RANGE, "pixel range ends beyond the row"},
    {TK_ERR_ROW_COUNT, "wrong number of rows for the kernel"},
    {TK_ERR_DOT_BITS, "wrong dot depth for the kernel"},
    {TK_ERR_OPTION, "nonzero option argument"},
    {TK_ERR_RESOURCE, "resource missing, malformed or not expected"},
};
}  // namespace

// TkStatusName signals a code it has no name for with null, which must be caught before a string
// is built from it.
std::string StatusName(TkStatus status) {
    const char *name = TkStatusName(status);
    return name != nullptr ? name : "status " + std::to_string(status);
}

std::string StatusText(TkStatus status) {
    const char *name = TkStatusName(status);
    if (name == nullptr) return "unknown status " + std::to_string(status);
    std::string text = std::string(name) + " (" + std::to_string(status);
    // A named code without a table entry still gets its name and number, just no meaning.
    for (const auto &m : kMeanings)
        if (m.code == status) text += std::string(": ") + m.meaning;
    return text + ")";
}

}  // namespace tktool
