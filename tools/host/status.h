// Names of the library's status codes, for messages.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "tintkern/tintkern.h"

namespace tktool {

// "TK_ERR_RESOURCE" for 768; "status 1234" for a code the header does not name.
std::string StatusName(TkStatus status);
// "TK_ERR_RESOURCE (768: resource missing, malformed or not expected)".
std::string StatusText(TkStatus status);

// A call into the library that failed: where, and the status it returned.
class LibraryError : public std::runtime_error {
public:
    LibraryError(const std::string &where, TkStatus status)
        : std::runtime_error(where + " failed: " + StatusText(status)), where_(where), status_(status) {}
    TkStatus Status() const { return status_; }
    const std::string &Where() const { return where_; }

private:
    std::string where_;
    TkStatus status_;
};

}  // namespace tktool
