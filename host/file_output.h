#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dawn {

// Writes `bytes` as the file at `path`, all or nothing: into a temporary file
// in the same folder, flushed to the disk, then renamed over `path`. On any
// failure the temporary file is removed and `path` is left as it was. A path
// that names something other than a regular file (a pipe, a terminal,
// /dev/stdout) cannot be replaced and is written to directly.
// Returns the reason (strerror's wording) on failure.
std::optional<std::string> WriteFileAtomically(const std::string& path, std::string_view bytes);

// Writes all of `bytes` to a file descriptor; the reason on failure.
std::optional<std::string> WriteAllTo(int fd, std::string_view bytes);

}  // namespace dawn
