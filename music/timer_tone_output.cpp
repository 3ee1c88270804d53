/*
 * A thread runs the steady timer from construction until StopSound, which stops the queue first so
 * that the join can end.
 */
#include "music/timer_tone_output.h"

namespace dawn {

TimerToneOutput::TimerToneOutput() : thread_([this] { RunSteadyTimer(clock_); }) {}

TimerToneOutput::~TimerToneOutput() { StopSound(); }

void TimerToneOutput::StopSound() {
  std::scoped_lock stop(stop_mutex_);
  StopQueue();
  if (thread_.joinable()) thread_.join();
}

std::int64_t TimerToneOutput::NowTickLocked() { return clock_.NextMusicTick(); }

}  // namespace dawn
