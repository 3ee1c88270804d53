#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "screen/psf_font.h"

namespace dawn {

// The page's console font from its file's bytes; nullopt and why not when it
// cannot be used. The one place of the page's build that catches a throw.
std::optional<Cp437Font> ReadPageFont(std::span<const std::uint8_t> bytes, std::string& error);

}  // namespace dawn
