#pragma once

// The show's tune as a recording of it should sound, and the show's pictures
// against the moments their notes were heard.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "music/mml.h"
#include "testing/pty_session.h"
#include "testing/sound_server.h"
#include "testing/tone_analysis.h"

namespace dawn::testing {

// A sounding entry of the tune and the tick, from the start of the music, at
// which the music strings start it.
struct DueTone {
  std::int64_t tick = 0;
  NoteEntry entry;
};

// Every sounding entry of the music strings in order. Once the first note
// sounds the queue never runs dry, so every entry starts where the one before
// it ends.
std::vector<DueTone> DueTones(std::span<const std::string_view> music);

// Where in a recording the tune reaches `tick`, in its seconds: the onset of
// the tone that starts there, or the end of the one that ends there (heard[i]
// being due[i]). nullopt when no heard tone starts or ends at that tick.
std::optional<double> HeardAtTick(std::span<const HeardTone> heard, std::span<const DueTone> due,
                                  std::int64_t tick);

// The heard onsets against the tune through the one offset that fits them all
// best (least squares), so that no single tone, the first included, sets the
// clock of the others. Offset: where in the recording tick 0 was heard.
struct OnsetFit {
  double offset_seconds = 0;
  double worst_error_seconds = 0;  // |heard - (offset + due)|
  std::size_t worst_tone = 0;
  std::vector<double> errors_seconds;  // heard[i] - (offset + due[i]), signed
};
OnsetFit FitOnsets(std::span<const HeardTone> heard, std::span<const DueTone> due);

// The line through the heard onsets that fits them best (least squares), for
// a player whose clock may run at a rate of its own (a browser's): onset =
// offset + rate * due, over the tones both spans hold (heard[i] being due[i]).
struct OnsetLine {
  double rate = 1;
  double offset_seconds = 0;  // where in the recording tick 0 was heard
};
OnsetLine FitOnsetLine(std::span<const HeardTone> heard, std::span<const DueTone> due);

struct CueAgainstHeard {
  std::string name;
  double picture_minus_heard_ms = 0;  // negative: the picture came first
};

// SunriseFrame1-8, and the opening first where `with_opening`: when the
// terminal first showed each (the first byte of its update, on the
// recording's clock) minus when the tick it is due at was heard in the
// recording. Empty, with the reason in `problem`, when a picture never
// appeared or its tick was not heard.
std::vector<CueAgainstHeard> SunriseCuesAgainstHeard(const std::vector<ScreenSnapshot>& snapshots,
                                                     const MonitorRecording& recording,
                                                     std::span<const HeardTone> heard,
                                                     std::span<const DueTone> due,
                                                     std::string& problem,
                                                     bool with_opening = false);

}  // namespace dawn::testing
