#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scenes/scene.h"
#include "screen/text_screen.h"

namespace dawn {

// One cell as a scene paints it: foreground 0-31 (16-31 blinking), background 0-7.
struct SceneCell {
  std::uint8_t glyph = 0x20;
  int foreground = 7;
  int background = 0;
  friend bool operator==(const SceneCell&, const SceneCell&) = default;
};

using SceneRow = std::array<SceneCell, TextScreen::kColumns>;

// The cells of a scene's span, written the way the scenes are drawn up: a
// picture block of glyphs and a colour block of foregrounds, one line per row
// ("07|<80 cells>|"), rows taken over from another scene, and the blinking
// cells and backgrounds listed after the blocks. Every method throws
// SceneDataError on data that do not fit.
class SceneSheet {
 public:
  explicit SceneSheet(RowSpan rows);

  // Picture lines hold the cells as the Unicode characters of their code page
  // 437 glyphs, in UTF-8; colour lines one lowercase hex digit per cell.
  // Both blocks list the same rows in the same order.
  SceneSheet& Rows(std::span<const std::string_view> picture,
                   std::span<const std::string_view> colours);
  // Rows first-last are the other scene's rows in every respect.
  SceneSheet& RowsAsIn(int first, int last, const SceneSheet& other);
  // Applies to rows given in this sheet's own blocks only.
  SceneSheet& Blinking(int row, int first_column, int last_column);
  SceneSheet& Background(int row, int first_column, int last_column, int background);

  RowSpan rows() const { return rows_; }
  bool has_row(int row) const;
  // Throws SceneDataError for a row outside the span or not yet given.
  const SceneRow& Row(int row) const;
  const SceneCell& At(int row, int column) const { return Row(row)[column - 1]; }

 private:
  enum class Origin : std::uint8_t { kMissing, kOwnBlocks, kOtherScene };
  std::size_t IndexOf(int row) const;
  SceneRow& OwnRow(int row, int first_column, int last_column);

  RowSpan rows_;
  std::vector<SceneRow> cells_;
  std::vector<Origin> origins_;
};

// The scene of a complete sheet: its runs are the maximal stretches of cells
// with equal foreground and background, read row by row from the span's first
// cell, with a one-second pause after each cell of pause_after (which must
// end a run).
// Throws SceneDataError when a row is missing or the result breaks a rule of
// Scene.
Scene SceneFromSheet(std::string name, const SceneSheet& sheet, std::optional<CursorPosition> start,
                     std::span<const CursorPosition> pause_after = {});

// The code page 437 byte of a glyph that the scenes use (the legend of the
// scene pictures: printable ASCII, the sky light, shades, blocks and box
// lines); nullopt for any other character.
std::optional<std::uint8_t> Cp437FromGlyph(char32_t glyph);

}  // namespace dawn
