/*
 * Connects the player, the pauses and the program's end to one tone output, one clock and one
 * keyboard. Music goes to the player unchanged, while a pause is measured on the clock and waited
 * out on the keyboard. All of them present the screen through the same hook.
 */
#include "music/host_music_services.h"

#include "music/pause.h"
#include "music/program_end.h"
#include "music/sdl_tone_output.h"
#include "music/timer_tone_output.h"

namespace dawn {

std::unique_ptr<ToneOutput> OpenHostToneOutput() {
  if (auto sdl = SdlToneOutput::Open()) return sdl;
  return std::make_unique<TimerToneOutput>();
}

HostMusicServices::HostMusicServices(std::unique_ptr<ToneOutput> output, int input_fd,
                                     HostMusicHooks hooks)
    : output_(std::move(output)),
      hooks_(std::move(hooks)),
      player_(*output_, [this] { BeforeWait(); }),
      keyboard_(input_fd) {}

void HostMusicServices::PlayMusic(std::string_view music) { player_.PlayMusic(music); }

void HostMusicServices::SleepSeconds(std::int32_t seconds) {
  last_pause_ended_by_key_ = false;
  const std::int64_t now = clock_.NowCounts();
  const std::int64_t deadline = PauseDeadlineCounts(now, seconds);
  // No time to wait: return before presenting, with the key flag still false.
  if (deadline == now) return;
  BeforeWait();
  last_pause_ended_by_key_ = keyboard_.WaitForKeyUntil(clock_.TimeOf(deadline));
}

void HostMusicServices::EndProgram() {
  // Qualified, since the member of the same name hides the free function.
  dawn::EndProgram(ProgramEndSteps{
      .present = [this] { BeforeWait(); },
      .stop_sound = [this] { StopSound(); },
      .restore_terminal = hooks_.at_end,
      .exit = hooks_.exit,
  });
}

}  // namespace dawn
