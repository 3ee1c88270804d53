#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace dawn::testing {

// A colour as libvterm holds it for a cell.
struct VtColor {
  bool is_default = false;
  bool is_rgb = false;
  std::uint8_t index = 0;                     // valid when !is_rgb
  std::uint8_t red = 0, green = 0, blue = 0;  // valid when is_rgb
};

struct VtCell {
  std::u32string text;  // the code points of the cell; empty for an erased cell
  VtColor foreground;
  VtColor background;
  bool blink = false;
  bool bold = false;
  bool reverse = false;
  bool underline = false;
};

// VGA text colour number (0-15) of a colour, whether it came as 16-colour
// SGR or as the VGA palette in 24-bit; nullopt for the terminal's default
// colour or anything else.
std::optional<int> VgaColorOf(const VtColor& color);

// A real terminal emulator (libvterm) that tests feed bytes into and read back.
// Rows and columns count from 1.
class VtermScreen {
 public:
  VtermScreen(int rows, int columns);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void Write(std::string_view bytes);
  void Resize(int rows, int columns);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  VtCell At(int row, int column) const;
  // The cell's text as UTF-8 (" " for an erased cell).
  std::string TextAt(int row, int column) const;
  std::string RowText(int row) const;

  int cursor_row() const;
  int cursor_column() const;
  bool cursor_visible() const { return cursor_visible_; }
  bool alternate_screen_entered() const { return alt_screen_entered_; }
  bool alternate_screen_active() const { return alt_screen_active_; }
  int lines_scrolled_off() const { return lines_scrolled_off_; }
  int bells() const { return bells_; }
  // What the terminal sent back (answers to queries); cleared by the call.
  std::string TakeReplies();

 private:
  static int OnTermProp(int prop, void* value, void* self);
  static int OnPushLine(int columns, const void* cells, void* self);
  static int OnBell(void* self);
  static void OnOutput(const char* bytes, std::size_t length, void* self);

  int rows_;
  int columns_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursor_visible_ = true;
  bool alt_screen_entered_ = false;
  bool alt_screen_active_ = false;
  int lines_scrolled_off_ = 0;
  int bells_ = 0;
  std::string replies_;
};

// Probes the live screen's pen and wrap mode by printing on it; use after the
// program has exited.
bool PenIsDefault(VtermScreen& screen);
bool AutowrapIsOn(VtermScreen& screen);

}  // namespace dawn::testing
