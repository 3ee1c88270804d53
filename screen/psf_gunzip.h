#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "screen/psf_font.h"

namespace dawn {

// Inflates a gzip'd font file (as Debian ships them), at most kMaxPsfBytes.
// Throws PsfFontError when the data are corrupt or cannot be inflated. On its
// own so that a build without zlib (the web page's) can give its own.
std::vector<std::uint8_t> GunzipPsf(std::span<const std::uint8_t> bytes);

}  // namespace dawn
