// Names of the library's status codes, for messages, and the errors of the
// tool that are not about a file.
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

// A request the tool cannot carry out as asked (unknown name, bad size).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace tktool
