/*
 * Inflates a gzip'd font with zlib in chunks of 16 KiB, collecting them until the stream reports
 * its end, and closes the stream before throwing on bad or oversized data.
 */
#include "screen/psf_gunzip.h"

#include <zlib.h>

#include <string>

namespace dawn {

std::vector<std::uint8_t> GunzipPsf(std::span<const std::uint8_t> bytes) {
  z_stream stream{};
  // 16 + MAX_WBITS: a gzip header and trailer around the deflate data.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) throw PsfFontError("cannot start gzip");
  std::vector<std::uint8_t> out;
  std::uint8_t chunk[1 << 14];
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) {
      inflateEnd(&stream);
      throw PsfFontError(status == Z_BUF_ERROR ? "gzip data ends early" : "gzip data is corrupt");
    }
    // avail_out is the room inflate left unused: with 384 left, 16384 - 384 = 16000 bytes are
    // appended.
    out.insert(out.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
    // Checked after each chunk, so a small file that inflates enormously is stopped early.
    if (out.size() > kMaxPsfBytes) {
      inflateEnd(&stream);
      throw PsfFontError("gzip data inflates past " + std::to_string(kMaxPsfBytes >> 20) + " MiB");
    }
  }
  inflateEnd(&stream);
  return out;
}

}  // namespace dawn
