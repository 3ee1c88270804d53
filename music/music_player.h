#pragma once

#include <functional>
#include <string_view>

#include "music/mml.h"
#include "music/tone_output.h"

namespace dawn {

// PlayMusic: reads a music string against the player state and feeds the
// entries to the tone output, pacing the caller as the queue fills.
class MusicPlayer {
 public:
  // `before_wait` runs on the caller's thread before PlayMusic blocks.
  explicit MusicPlayer(ToneOutput& output, std::function<void()> before_wait = {})
      : output_(output), before_wait_(std::move(before_wait)) {}

  // Throws MusicStringError (nothing queued, state unchanged) for a malformed string.
  void PlayMusic(std::string_view music);

  const PlayerState& state() const { return state_; }

 private:
  ToneOutput& output_;
  std::function<void()> before_wait_;
  PlayerState state_;
};

}  // namespace dawn
