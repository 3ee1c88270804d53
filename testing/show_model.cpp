/*
 * Builds the reference pictures of the show and checks terminal snapshots and raw output against
 * them. PresentShow supplies the pictures, timeline and music; BuildModel adds the names, and
 * TheShowModel keeps the result for the rest of the process. The search for pictures asks
 * LooksLike about one snapshot after another, while StrayText works on the output bytes and
 * compares their text with rows rebuilt from the same pictures.
 */
#include "testing/show_model.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "music/mml.h"
#include "screen/cp437.h"

namespace dawn::testing {
namespace {

// Paired by index with the pictures PresentShow returns, so the order here must be the order of
// presentation.
constexpr std::array<std::string_view, 15> kPictureNames{
    "OpeningScene",  "SunriseFrame1", "SunriseFrame2", "SunriseFrame3", "SunriseFrame4",
    "SunriseFrame5", "SunriseFrame6", "SunriseFrame7", "SunriseFrame8", "FinalePause1",
    "FinalePause2",  "FinalePause3",  "FinalePause4",  "FinalePause5",  "FinaleScene"};

ShowModel BuildModel() {
  PresentedShow show = PresentShow();
  // The loop below indexes both lists together, so a different count would misname pictures or run
  // past the end.
  if (show.pictures.size() != kPictureNames.size()) {
    throw std::logic_error("the show presented " + std::to_string(show.pictures.size()) +
                           " different pictures, not 15");
  }
  ShowModel model;
  for (std::size_t i = 0; i < kPictureNames.size(); ++i) {
    model.pictures.push_back({show.pictures[i], std::string(kPictureNames[i])});
  }
  model.timeline = std::move(show.timeline);
  model.music = std::move(show.music);
  return model;
}

}  // namespace

const ShowModel& TheShowModel() {
  // Built on the first call, by one thread even if several ask at once; if BuildModel throws, the
  // next call tries again.
  static const ShowModel model = BuildModel();
  return model;
}

std::string DescribeDifference(const ScreenSnapshot& shown, const TextScreen& model,
                               ColorForm form) {
  ScreenComparison how;
  how.form = form;
  return DescribeDifference(shown, model, how);
}

bool LooksLike(const ScreenSnapshot& shown, const TextScreen& model, ColorForm form) {
  ScreenComparison how;
  how.form = form;
  return ShowsModel(shown, model, how);
}

std::vector<std::optional<std::size_t>> FindPicturesInOrder(
    const std::vector<ScreenSnapshot>& snapshots, const std::vector<ExpectedPicture>& pictures,
    ColorForm form) {
  std::vector<std::optional<std::size_t>> found(pictures.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    while (next < snapshots.size() && !LooksLike(snapshots[next], pictures[i].screen, form)) ++next;
    if (next == snapshots.size()) break;
    // Stepping past the match keeps one snapshot from serving two pictures: snapshots A, A, B
    // searched for A, B give 0 and 2.
    found[i] = next++;
  }
  return found;
}

// Every run of printable text on the terminal is a piece of a row of some
// picture of the show: no message of SDL, ALSA or anyone else got in.
std::string StrayText(std::string_view output) {
  std::vector<std::string> rows;
  for (const auto& picture : TheShowModel().pictures) {
    for (int row = 1; row <= TextScreen::kRows; ++row) {
      std::string text;
      for (int column = 1; column <= TextScreen::kColumns; ++column) {
        AppendCp437Glyph(picture.screen.At(row, column).glyph, text);
      }
      rows.push_back(text);
    }
  }
  auto is_piece = [&](const std::string& run) {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const std::string& row) { return row.find(run) != std::string::npos; });
  };
  std::string run;
  // Closes the current run and returns it if no row contains it. Escapes and control bytes split
  // runs, so AB and CD with a colour change between them are looked up separately and may come
  // from different rows.
  auto flush = [&]() -> std::string {
    std::string bad;
    if (!run.empty() && !is_piece(run)) bad = run;
    run.clear();
    return bad;
  };
  for (std::size_t i = 0; i < output.size();) {
    const auto byte = static_cast<unsigned char>(output[i]);
    if (byte == 0x1b) {
      if (auto bad = flush(); !bad.empty()) return bad;
      const char kind = i + 1 < output.size() ? output[i + 1] : '\0';
      // An escape of a kind not handled below counts as just these two bytes.
      i += 2;
      if (kind == '[') {  // CSI: parameters, then a final byte 0x40-0x7E
        while (i < output.size() && (output[i] < 0x40 || output[i] > 0x7e)) ++i;
        ++i;
      } else if (kind == ']' || kind == 'P' || kind == '_') {  // strings end in BEL or ST
        while (i < output.size() && output[i] != '\a' &&
               !(output[i] == 0x1b && i + 1 < output.size() && output[i + 1] == '\\')) {
          ++i;
        }
        i += output[i] == '\a' ? 1 : 2;
      }
      continue;
    }
    if (byte < 0x20 || byte == 0x7f) {
      if (auto bad = flush(); !bad.empty()) return bad;
      // CR, LF, BS and CAN (0x18) only end a run; another control byte, such as a tab, is itself
      // reported, as "control byte 9".
      if (byte != '\r' && byte != '\n' && byte != '\b' && byte != 0x18) {
        return "control byte " + std::to_string(byte);
      }
      ++i;
      continue;
    }
    run += output[i++];
  }
  return flush();
}

}  // namespace dawn::testing
