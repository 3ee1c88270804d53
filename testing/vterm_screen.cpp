/*
 * Runs a libvterm terminal in memory, so that what a program prints can be read back as cells,
 * colours and cursor position. Write hands bytes to the parser; while it runs, libvterm calls the
 * static callbacks, which find their object through the self pointer and update its flags,
 * counters and reply buffer. At reads one cell, and TextAt and RowText build on it. Positions are
 * 1-based outside and 0-based in libvterm, so they are converted at each crossing.
 */
#include "testing/vterm_screen.h"

#include <vterm.h>

#include <array>

#include "screen/cp437.h"

namespace dawn::testing {
namespace {

// The VGA text palette (00/AA/55/FF levels, brown AA5500), by VGA number.
constexpr std::array<std::array<std::uint8_t, 3>, 16> kVgaRgb{{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// ANSI colour index order (red is 1, blue 4) against VGA's (blue 1, red 4).
constexpr std::array<int, 16> kVgaOfAnsi{0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// The default flag is separate from the kind of colour: a default colour still carries an index or
// RGB value. VgaColorOf therefore has to test is_default before anything else.
VtColor ToVtColor(const VTermColor& c, bool foreground) {
  VtColor out;
  out.is_default = foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c);
  out.is_rgb = VTERM_COLOR_IS_RGB(&c);
  if (out.is_rgb) {
    out.red = c.rgb.red;
    out.green = c.rgb.green;
    out.blue = c.rgb.blue;
  } else {
    out.index = c.indexed.idx;
  }
  return out;
}

}  // namespace

// SGR 31 arrives as index 1 and gives VGA 4; RGB AA5500 matches the table's entry 6. RGB must
// match exactly, and palette indexes from 16 up give nullopt.
std::optional<int> VgaColorOf(const VtColor& color) {
  if (color.is_default) return std::nullopt;
  if (color.is_rgb) {
    for (int i = 0; i < 16; ++i) {
      if (kVgaRgb[i] == std::array<std::uint8_t, 3>{color.red, color.green, color.blue}) return i;
    }
    return std::nullopt;
  }
  if (color.index < 16) return kVgaOfAnsi[color.index];
  return std::nullopt;
}

VtermScreen::VtermScreen(int rows, int columns) : rows_(rows), columns_(columns) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &VtermScreen::OnOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  // libvterm keeps the pointer to this table, so it must outlive every screen; being static, one
  // table serves them all. The lambdas adapt libvterm's typed signatures to the plain int and void
  // pointers the header declares.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks cb{};
    cb.settermprop = [](VTermProp prop, VTermValue* value, void* self) {
      return OnTermProp(prop, value, self);
    };
    cb.sb_pushline = [](int cols, const VTermScreenCell* cells, void* self) {
      return OnPushLine(cols, cells, self);
    };
    cb.bell = &VtermScreen::OnBell;
    return cb;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  // Without this libvterm refuses the switch to the alternate buffer, and OnTermProp would not
  // hear of it.
  vterm_screen_enable_altscreen(screen_, 1);
  // A hard reset puts the new terminal in a defined state before the first byte. It follows the
  // callbacks' registration, so they see the properties it sets.
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() { vterm_free(vt_); }

void VtermScreen::Write(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

void VtermScreen::Resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
  vterm_screen_flush_damage(screen_);
}

VtCell VtermScreen::At(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  VtCell out;
  // A cell holds a base character and its combining marks; a zero ends the list unless the array
  // is full.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
    out.text += static_cast<char32_t>(cell.chars[i]);
  }
  out.foreground = ToVtColor(cell.fg, true);
  out.background = ToVtColor(cell.bg, false);
  out.blink = cell.attrs.blink != 0;
  out.bold = cell.attrs.bold != 0;
  out.reverse = cell.attrs.reverse != 0;
  out.underline = cell.attrs.underline != 0;
  return out;
}

std::string VtermScreen::TextAt(int row, int column) const {
  const VtCell cell = At(row, column);
  if (cell.text.empty()) return " ";
  std::string out;
  for (char32_t cp : cell.text) AppendUtf8(cp, out);
  return out;
}

std::string VtermScreen::RowText(int row) const {
  std::string out;
  for (int column = 1; column <= columns_; ++column) out += TextAt(row, column);
  return out;
}

int VtermScreen::cursor_row() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int VtermScreen::cursor_column() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

std::string VtermScreen::TakeReplies() {
  std::string out;
  out.swap(replies_);
  return out;
}

int VtermScreen::OnTermProp(int prop, void* value, void* self) {
  auto& me = *static_cast<VtermScreen*>(self);
  const auto& v = *static_cast<VTermValue*>(value);
  if (prop == VTERM_PROP_CURSORVISIBLE) me.cursor_visible_ = v.boolean != 0;
  if (prop == VTERM_PROP_ALTSCREEN) {
    me.alt_screen_active_ = v.boolean != 0;
    // Stays set after the program leaves the alternate screen, unlike alt_screen_active_.
    if (me.alt_screen_active_) me.alt_screen_entered_ = true;
  }
  return 1;
}

int VtermScreen::OnPushLine(int /*columns*/, const void* /*cells*/, void* self) {
  ++static_cast<VtermScreen*>(self)->lines_scrolled_off_;
  return 1;
}

int VtermScreen::OnBell(void* self) {
  ++static_cast<VtermScreen*>(self)->bells_;
  return 1;
}

void VtermScreen::OnOutput(const char* bytes, std::size_t length, void* self) {
  static_cast<VtermScreen*>(self)->replies_.append(bytes, length);
}

// Prints an X, which takes on whatever pen the program left, and inspects the cell. This
// overwrites the top left cell and moves the cursor.
bool PenIsDefault(VtermScreen& screen) {
  screen.Write("\x1b[1;1HX");  // CUP moves without touching the pen
  const VtCell cell = screen.At(1, 1);
  return cell.foreground.is_default && cell.background.is_default && !cell.blink && !cell.bold &&
         !cell.reverse && !cell.underline;
}

// At 80 columns, Y fills column 80 and leaves the wrap pending; Z then lands at row 2, column 1
// with autowrap on, or replaces Y with it off. The screen needs at least two rows.
bool AutowrapIsOn(VtermScreen& screen) {
  screen.Write("\x1b[1;" + std::to_string(screen.columns()) + "HYZ");
  return screen.TextAt(2, 1) == "Z";
}

}  // namespace dawn::testing
