#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "screen/psf_font.h"

namespace dawn {

// The Debian package that ships the font the window uses.
inline constexpr std::string_view kConsoleFontPackage = "console-data";

// Where an 8x16 code page 437 VGA font is installed: Debian's console-data,
// then kbd's own layout (other distributions).
std::vector<std::string> DefaultConsoleFontPaths();

// Reads the first of `paths` that exists. Without a usable font, nullopt and
// one line in `error` saying why (which package to install when none exists).
std::optional<Cp437Font> LoadConsoleFont(std::span<const std::string> paths, std::string& error);

}  // namespace dawn
