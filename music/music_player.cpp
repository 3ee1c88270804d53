#include "music/music_player.h"

namespace dawn {

void MusicPlayer::PlayMusic(std::string_view music) {
  ParsedMusic parsed = ParseMusicString(music, state_);
  state_ = parsed.state;

  // The screen does not change while a request runs: one present before its
  // first wait is enough.
  bool presented = false;
  auto before_wait = [&] {
    if (!presented && before_wait_) before_wait_();
    presented = true;
  };

  for (const NoteEntry& entry : parsed.entries) {
    if (output_.Full()) before_wait();
    output_.Add(entry);
  }
  if (!parsed.entries.empty()) output_.Start();
  if (state_.mode == PlayMode::kForeground && output_.Playing()) {
    before_wait();
    output_.WaitUntilPlayedOut();
  }
}

}  // namespace dawn
