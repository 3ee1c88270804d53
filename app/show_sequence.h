#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "music/music_services.h"
#include "scenes/scene.h"
#include "screen/text_screen.h"

namespace dawn {

// One step of the show, one kind of step a type, each holding only its own
// constant arguments. Scenes and music strings are referred to, never copied:
// the same ones recur.
struct LocateCue {
  std::optional<int> cursor;        // 0 hides, 1 shows
  std::optional<int> cursor_start;  // first scan line
  std::optional<int> cursor_stop;   // last scan line
};
struct ClearScreenCue {};
struct DrawSceneCue {
  using SceneRef = const Scene& (*)();
  SceneRef scene = nullptr;
};
struct PlayMusicCue {
  // A pointer, not a copy: the strings are constants of another file, and a
  // constant initializer may take their address but not their value.
  const std::string_view* music = nullptr;
};
struct SleepSecondsCue {
  std::int32_t seconds = 0;
};
struct SetColorCue {
  int foreground = 7;
  int background = 0;
};
struct EndProgramCue {};

using Cue = std::variant<LocateCue, ClearScreenCue, DrawSceneCue, PlayMusicCue, SleepSecondsCue,
                         SetColorCue, EndProgramCue>;

inline constexpr std::size_t kShowCueCount = 40;

// The whole show, cue 1 first.
extern const std::array<Cue, kShowCueCount> ShowSequence;

void RunCue(const Cue& cue, TextScreen& screen, MusicServices& services);

// Builds every scene the cues draw, once, so that none is built between two
// music cues. The data are constants, so an error is a programming error;
// this reports it (the first one) before anything else happens.
std::optional<std::string> BuildScenes(std::span<const Cue> cues = ShowSequence);

// Runs every cue in order, each to completion; the last one ends the program.
// Builds the scenes first: scene data that do not build throw SceneDataError
// before the first cue.
void RunShowSequence(TextScreen& screen, MusicServices& services);

}  // namespace dawn
