#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace dawn {
namespace town_rows_internal {

// clang-format off
inline constexpr std::string_view kRows13To21[] = {
    "13|║                    ┌┴╖   ─────────────────────────────────────────────────── ║|",
    "14|║                   ┌┘ ╚╗       ─────────────────────────────────────────      ║|",
    "15|║  ┌────────╖      ┌┘ █ ╚╗             ──────────────────────────              ║|",
    "16|║ ┌┘        ╚╗     │     ║                 ──────────────    ╓─────────────┐   ║|",
    "17|║ │ █ █ █ █ █║     │ █ █ ║                                  ╔╝█ █ █ █ █ █ █└┐  ║|",
    "18|║ │          ║     │     ║                                 ╔╝               └┐ ║|",
    "19|║ │ █ █ █ █ █║     │ █ █ ║                                ╔╝█ █ █ █ █ █ █ █ █└┐║|",
    "20|║ │          ╚╗    │     ║   ┌╖    ┌───────────┬───╖     ╔╝                   └╢|",
    "21|║ │ █ █ █ █ █ ║    │ █ █ ║  ┌┘╚╗   │ ▄ ▄ ▄ ▄ ▄ │ ▄ ║     ║█ █ █ █ █ █ █ █ █ █ █║|",
};
// clang-format on

template <std::size_t N>
constexpr std::array<std::string_view, N + 1> WithLastRow(const std::string_view (&rows)[N],
                                                          std::string_view last) {
  std::array<std::string_view, N + 1> block{};
  for (std::size_t i = 0; i < N; ++i) block[i] = rows[i];
  block[N] = last;
  return block;
}

}  // namespace town_rows_internal

// The town below the horizon, rows 13-22, as a picture block of the pictures
// that show it whole: the opening and the first sunrise frame (early), the
// second sunrise frame and the finale (late), which have lost the piece of
// roof line at row 22, column 47. Their colours are each picture's own.
inline constexpr auto kTownPictureEarly = town_rows_internal::WithLastRow(
    town_rows_internal::kRows13To21,
    "22|║─┘ ▄ ▄ ▄ ▄ ▄ ╙────┘ ▄ ▄ ╙──┘ ▄╙───┘ ▄ ▄ ▄ ▄ ▄─┘ ▄ ╙─────╜▄ ▄ ▄ ▄ ▄ ▄ ▄ ▄ ▄ ▄ ▄║|");
inline constexpr auto kTownPictureLate = town_rows_internal::WithLastRow(
    town_rows_internal::kRows13To21,
    "22|║─┘ ▄ ▄ ▄ ▄ ▄ ╙────┘ ▄ ▄ ╙──┘ ▄╙───┘ ▄ ▄ ▄ ▄ ▄ ┘ ▄ ╙─────╜▄ ▄ ▄ ▄ ▄ ▄ ▄ ▄ ▄ ▄ ▄║|");

}  // namespace dawn
