/*
 * Parses the bytes, then converts them; a PsfFontError from either step becomes nullopt.
 */
#include "web/web_font.h"

namespace dawn {

std::optional<Cp437Font> ReadPageFont(std::span<const std::uint8_t> bytes, std::string& error) {
  try {
    return MakeCp437Font(ParsePsf(bytes));
  } catch (const PsfFontError& e) {
    // Copies the text, which may not outlive e.
    error = e.what();
    return std::nullopt;
  }
}

}  // namespace dawn
