/*
 * Tries the font paths in order; the first file that opens decides the result, whether it yields a
 * font or an error.
 */
#include "host/console_font.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace dawn {

std::vector<std::string> DefaultConsoleFontPaths() {
  return {"/usr/share/consolefonts/default8x16.psf.gz",
          "/usr/share/kbd/consolefonts/default8x16.psfu.gz"};
}

std::optional<Cp437Font> LoadConsoleFont(std::span<const std::string> paths, std::string& error) {
  for (const std::string& path : paths) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                               &std::fclose);
    if (!file) {
      // Only a missing file moves the search on. One that exists but cannot be opened, for lack of
      // permission say, ends it with its own reason.
      if (errno == ENOENT || errno == ENOTDIR) continue;
      error = path + ": " + std::strerror(errno);
      return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[1 << 14];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
      bytes.insert(bytes.end(), chunk, chunk + got);
      // Stops at most one 16 KiB chunk past the limit, so an endless file cannot fill memory.
      if (bytes.size() > kMaxPsfBytes) break;  // ParsePsf refuses it
    }
    if (std::ferror(file.get())) {
      error = path + ": " + std::strerror(errno);
      return std::nullopt;
    }
    std::optional<Cp437Font> font = ReadCp437Font(bytes, error);
    if (!font) error = path + ": " + error;
    return font;
  }
  error = "no 8x16 VGA console font";
  // An empty list has no front() to name.
  if (!paths.empty()) error += " (" + paths.front() + ")";
  error += "; install the package " + std::string(kConsoleFontPackage);
  return std::nullopt;
}

}  // namespace dawn
