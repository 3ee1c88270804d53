#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "music/music_services.h"
#include "scenes/scene.h"
#include "screen/text_screen.h"

namespace dawn {

enum class CueKind : std::uint8_t {
  kLocate,
  kClearScreen,
  kDrawScene,
  kPlayMusic,
  kSleepSeconds,
  kSetColor,
  kEndProgram,
};

// One step of the show: a kind and its constant arguments. Only the fields of
// its kind mean anything. Scenes and music strings are referred to, never
// copied: the same ones recur.
struct Cue {
  using SceneRef = const Scene& (*)();

  CueKind kind = CueKind::kEndProgram;
  SceneRef scene = nullptr;                 // kDrawScene
  const std::string_view* music = nullptr;  // kPlayMusic
  std::int32_t seconds = 0;                 // kSleepSeconds
  int foreground = 7;                       // kSetColor
  int background = 0;                       // kSetColor
  std::optional<int> cursor;                // kLocate: 0 hides, 1 shows
  std::optional<int> cursor_start;          // kLocate: first scan line
  std::optional<int> cursor_stop;           // kLocate: last scan line
};

inline constexpr std::size_t kShowCueCount = 40;

// The whole show, cue 1 first.
extern const std::array<Cue, kShowCueCount> ShowSequence;

void RunCue(const Cue& cue, TextScreen& screen, MusicServices& services);

// Builds every scene the cues draw, once, so that none is built between two
// music cues. The data are constants, so an error is a programming error;
// this reports it (the first one) before anything else happens.
std::optional<std::string> BuildScenes(std::span<const Cue> cues = ShowSequence);

// Runs every cue in order, each to completion; the last one ends the program.
void RunShowSequence(TextScreen& screen, MusicServices& services);

}  // namespace dawn
