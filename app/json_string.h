#pragma once

#include <string>
#include <string_view>

namespace dawn {

// `bytes` as a JSON string with its quotes. UTF-8 passes through as it is,
// control characters, quote and backslash are escaped; a byte that is not
// part of well-formed UTF-8 becomes U+FFFD, so the text is always valid JSON.
std::string JsonString(std::string_view bytes);

}  // namespace dawn
