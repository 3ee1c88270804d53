#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "music/clock.h"
#include "music/keyboard.h"
#include "music/music_player.h"
#include "music/music_services.h"
#include "music/tone_output.h"

namespace dawn {

// What main gives the services. Each runs on the show's thread.
struct HostMusicHooks {
  std::function<void()> before_wait;        // before any blocking wait: present the screen
  std::function<void()> at_end;             // after the sound has stopped: restore the terminal
  std::function<void(int exit_code)> exit;  // defaults to QuickExit (no static destructors)
};

// The audio device if one opens, else the steady-clock timer: same pacing.
std::unique_ptr<ToneOutput> OpenHostToneOutput();

// The show's music, pause and end services on the host: the player on a tone
// output, pauses on the steady clock's 18.2 Hz grid (from construction) with
// the keyboard on `input_fd`. Wiring, in main:
//
//   // Block the signals the terminal's signal thread waits for first: the
//   // audio threads inherit the mask.
//   dawn::HostMusicServices music(dawn::OpenHostToneOutput(), STDIN_FILENO,
//                                 {.before_wait = [&] { /* present the screen */ },
//                                  .at_end = [&] { /* restore the terminal */ }});
//   // signal path, on its own thread, before dying by the signal: music.StopSound();
//   // run the show; its last cue calls music.EndProgram(), which does not return.
class HostMusicServices final : public MusicServices {
 public:
  HostMusicServices(std::unique_ptr<ToneOutput> output, int input_fd, HostMusicHooks hooks);

  void PlayMusic(std::string_view music) override;
  void SleepSeconds(std::int32_t seconds) override;
  // Presents, stops the sound, runs at_end, then exits with code 0.
  void EndProgram() override;

  // Stops the tone at once, discards the queue, closes the device and wakes
  // any waiter. Safe from any thread, any number of times (the signal path's
  // thread); not from inside a signal handler, as it takes locks.
  void StopSound() { output_->StopSound(); }

  // A key pressed in a window: ends the pause in progress. Safe from any thread.
  void PressKey() { keyboard_.PressKey(); }

  // For tests: whether the last pause was ended by a key.
  bool last_pause_ended_by_key() const { return last_pause_ended_by_key_; }

 private:
  void BeforeWait() {
    if (hooks_.before_wait) hooks_.before_wait();
  }

  std::unique_ptr<ToneOutput> output_;
  HostMusicHooks hooks_;
  MusicPlayer player_;
  SteadyPitClock clock_;
  Keyboard keyboard_;
  bool last_pause_ended_by_key_ = false;
};

}  // namespace dawn
