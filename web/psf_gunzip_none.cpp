// The page's build has no zlib: web.sh serves the console font uncompressed.
#include "screen/psf_gunzip.h"

namespace dawn {

std::vector<std::uint8_t> GunzipPsf(std::span<const std::uint8_t>) {
  throw PsfFontError("the font is gzip'd; the page reads it uncompressed, as web.sh writes it");
}

}  // namespace dawn
