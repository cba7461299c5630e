// The two plain types every layer above the host passes around: the bytes of
// a resource or file, and JSON as the tool writes it (keys in insertion order).
#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

namespace tktool {

using Bytes = std::vector<uint8_t>;
using Json = nlohmann::ordered_json;

}  // namespace tktool
