#pragma once

#include <cstdint>
#include <string_view>

#include "music/clock.h"
#include "music/mml.h"
#include "music/music_services.h"
#include "music/note_timer.h"

namespace dawn {

// What the services ask of the host they run on, on the show's thread.
class MusicHost {
 public:
  virtual ~MusicHost() = default;
  // Before any wait: present the screen.
  virtual void BeforeWait() = 0;
  // Before a request that starts the music queues it.
  virtual void BeforeStart() = 0;
  // After EndProgram has stopped the tone.
  virtual void AtEnd() = 0;
};

// The show's music, pause and end services on one clock and one note timer:
// the same code on the host (steady clock, sound device, keyboard) and under
// simulated time.
class ClockedMusicServices final : public MusicServices {
 public:
  // `host`: not owned; nullptr: none.
  ClockedMusicServices(Clock& clock, NoteTimer& timer, MusicHost* host = nullptr)
      : clock_(clock), timer_(timer), host_(host) {}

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
    if (host_ != nullptr) host_->BeforeWait();
  }

  Clock& clock_;
  NoteTimer& timer_;
  MusicHost* host_;
  PlayerState state_;
  bool last_pause_ended_by_key_ = false;
};

}  // namespace dawn
