/*
 * Turns music strings into timer entries and pauses into waits on the clock. The player state
 * carries over from one request to the next, and the screen is presented ahead of the waits.
 */
#include "music/clocked_music_services.h"

#include "music/pause.h"

namespace dawn {

void ClockedMusicServices::PlayMusic(std::string_view music) {
  ParsedMusic parsed = ParseMusicString(music, state_);
  state_ = parsed.state;
  if (!parsed.entries.empty() && hooks_.before_start && !timer_.Playing()) hooks_.before_start();

  // The screen does not change while a request runs: one present before its
  // first wait is enough.
  bool presented = false;
  auto before_wait = [&] {
    if (!presented) BeforeWait();
    presented = true;
  };

  for (const NoteEntry& entry : parsed.entries) {
    if (timer_.Full()) before_wait();
    timer_.Add(entry);
  }
  if (!parsed.entries.empty()) timer_.Start();
  // Background music returns here with its notes still queued; foreground music holds the show
  // until they have played.
  if (state_.mode == PlayMode::kForeground && timer_.Playing()) {
    before_wait();
    timer_.WaitUntilPlayedOut();
  }
}

void ClockedMusicServices::SleepSeconds(std::int32_t seconds) {
  // Cleared first, so that a pause that returns early does not report an earlier key.
  last_pause_ended_by_key_ = false;
  timer_.WaitForeverIfFrozen();
  const ShowTime now = clock_.Now();
  const ShowTime deadline = PauseDeadline(now, seconds);
  // No time to wait: nothing is presented and no key is looked for.
  if (deadline == now) return;
  BeforeWait();
  last_pause_ended_by_key_ = clock_.WaitForKeyUntil(deadline);
  timer_.WaitForeverIfFrozen();
}

void ClockedMusicServices::EndProgram() {
  timer_.WaitForeverIfFrozen();
  BeforeWait();
  timer_.StopSound();
  if (hooks_.at_end) hooks_.at_end();
}

}  // namespace dawn
