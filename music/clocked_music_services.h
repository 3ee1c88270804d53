#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "music/clock.h"
#include "music/mml.h"
#include "music/music_services.h"
#include "music/note_timer.h"

namespace dawn {

// What the services do on the host they run on, on the show's thread. An
// unset step does nothing.
struct MusicHooks {
  // Before any wait: present the screen.
  std::function<void()> before_wait{};
  // Before a request that starts the music queues it.
  std::function<void()> before_start{};
  // After EndProgram has stopped the tone.
  std::function<void()> at_end{};
};

// The show's music, pause and end services on one clock and one note timer:
// the same code on the host (steady clock, sound device, keyboard) and under
// simulated time.
class ClockedMusicServices final : public MusicServices {
 public:
  ClockedMusicServices(Clock& clock, NoteTimer& timer, MusicHooks hooks = {})
      : clock_(clock), timer_(timer), hooks_(std::move(hooks)) {}

  // Reads the string against the player state, then queues its entries,
  // presenting once before the request first has to wait. Throws
  // MusicStringError (nothing queued, state unchanged) for a malformed string.
  void PlayMusic(std::string_view music) override;
  // Waits on the 18.2 Hz grid of the clock, or until a key.
  void SleepSeconds(std::int32_t seconds) override;
  // Presents, stops the tone and discards the queue, then tells the host.
  void EndProgram() override;

  const PlayerState& state() const { return state_; }
  bool last_pause_ended_by_key() const { return last_pause_ended_by_key_; }

 private:
  void BeforeWait() {
    if (hooks_.before_wait) hooks_.before_wait();
  }

  Clock& clock_;
  NoteTimer& timer_;
  MusicHooks hooks_;
  PlayerState state_;
  bool last_pause_ended_by_key_ = false;
};

}  // namespace dawn
