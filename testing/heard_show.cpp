/*
 * Works out when each tone of the tune is due, fits the tones heard in a recording to those times,
 * and measures how far each picture came from its note. DueTones turns the music strings into
 * tones with their ticks. The other functions pair heard[i] with due[i] by index, over the length
 * of the shorter span, so a missed or extra tone shifts the pairs after it.
 * SunriseCuesAgainstHeard finds its moments through HeardAtTick.
 */
#include "testing/heard_show.h"

#include <algorithm>
#include <cmath>

#include "testing/show_model.h"

namespace dawn::testing {

std::vector<DueTone> DueTones(std::span<const std::string_view> music) {
  std::vector<DueTone> tones;
  std::int64_t tick = 0;
  PlayerState state;
  for (std::string_view string : music) {
    const ParsedMusic parsed = ParseMusicString(string, state);
    // The state one string leaves is what the next is parsed with, so the strings must come in
    // playing order.
    state = parsed.state;
    for (const NoteEntry& entry : parsed.entries) {
      // An entry without a frequency gives no tone, yet its ticks still delay the ones after it.
      if (entry.frequency_hz > 0) tones.push_back({tick, entry});
      tick += entry.duration_ticks;
    }
  }
  return tones;
}

OnsetFit FitOnsets(std::span<const HeardTone> heard, std::span<const DueTone> due) {
  OnsetFit fit;
  const std::size_t count = std::min(heard.size(), due.size());
  if (count == 0) return fit;
  double sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    sum += heard[i].onset_seconds - TicksToSeconds(due[i].tick);
  }
  // The mean difference is the least-squares offset: differences of 1.00 and 1.02 s give 1.01,
  // with errors of -0.01 and +0.01.
  fit.offset_seconds = sum / static_cast<double>(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double error =
        heard[i].onset_seconds - (fit.offset_seconds + TicksToSeconds(due[i].tick));
    fit.errors_seconds.push_back(error);
    if (std::fabs(error) > fit.worst_error_seconds) {
      fit.worst_error_seconds = std::fabs(error);
      fit.worst_tone = i;
    }
  }
  return fit;
}

OnsetLine FitOnsetLine(std::span<const HeardTone> heard, std::span<const DueTone> due) {
  const std::size_t count = std::min(heard.size(), due.size());
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double x = TicksToSeconds(due[i].tick);
    const double y = heard[i].onset_seconds;
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double n = static_cast<double>(count);
  // Needs tones at two different ticks, or the divisor is zero. Points (0, 1) and (1, 3) give a
  // rate of (2*3 - 1*4) / (2*1 - 1*1) = 2 and an offset of (4 - 2*1) / 2 = 1.
  const double rate = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  return {rate, (sy - rate * sx) / n};
}

std::optional<double> HeardAtTick(std::span<const HeardTone> heard, std::span<const DueTone> due,
                                  std::int64_t tick) {
  const std::size_t count = std::min(heard.size(), due.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (due[i].tick == tick) return heard[i].onset_seconds;
  }
  // Ends count only when no tone starts at the tick; where one tone ends as the next begins, the
  // onset above is the answer.
  for (std::size_t i = 0; i < count; ++i) {
    if (due[i].tick + due[i].entry.duration_ticks == tick) return heard[i].end_seconds;
  }
  return std::nullopt;
}

std::vector<CueAgainstHeard> SunriseCuesAgainstHeard(const std::vector<ScreenSnapshot>& snapshots,
                                                     const MonitorRecording& recording,
                                                     std::span<const HeardTone> heard,
                                                     std::span<const DueTone> due,
                                                     std::string& problem,
                                                     bool with_opening) {
  const auto& pictures = TheShowModel().pictures;
  const auto found = FindPicturesInOrder(snapshots, pictures, ColorForm::kAny);
  const double rate = recording.sample_rate_hz();
  std::vector<CueAgainstHeard> cues;
  for (std::size_t i = with_opening ? 0 : 1; i <= 8; ++i) {
    const ExpectedPicture& picture = pictures[i];
    if (!found[i]) {
      problem = picture.name + " never appeared";
      return {};
    }
    const std::optional<double> heard_seconds = HeardAtTick(heard, due, picture.due_tick);
    if (!heard_seconds) {
      problem = "no heard tone starts or ends at " + picture.name + "'s tick " +
                std::to_string(picture.due_tick);
      return {};
    }
    // SampleAt puts the snapshot's time on the recording's clock, so both moments are in its
    // seconds.
    const double shown_seconds = recording.SampleAt(snapshots[*found[i]].first_byte) / rate;
    cues.push_back({picture.name, (shown_seconds - *heard_seconds) * 1000});
  }
  return cues;
}

}  // namespace dawn::testing
