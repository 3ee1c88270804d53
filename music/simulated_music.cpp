#include "music/simulated_music.h"

#include <algorithm>

#include "music/clock.h"
#include "music/pause.h"

namespace dawn {

void SimulatedToneOutput::TakeNextAtEnd() {
  now_ticks_ = queue_.end_tick();
  if (auto taken = queue_.TakeNext()) entry_starts_.push_back({now_ticks_, *taken});
}

void SimulatedToneOutput::Add(const NoteEntry& entry) {
  if (stopped_) return;
  while (queue_.full()) {
    Start();
    TakeNextAtEnd();
  }
  queue_.Add(entry);
}

void SimulatedToneOutput::Start() {
  if (stopped_) return;
  if (auto taken = queue_.Start(now_ticks_)) entry_starts_.push_back({now_ticks_, *taken});
}

void SimulatedToneOutput::WaitUntilPlayedOut() {
  while (queue_.playing()) TakeNextAtEnd();
}

void SimulatedToneOutput::StopSound() {
  stopped_ = true;
  queue_.Clear();
}

void SimulatedToneOutput::AdvanceTo(std::int64_t tick) {
  while (queue_.playing() && queue_.end_tick() <= tick) TakeNextAtEnd();
  now_ticks_ = std::max(now_ticks_, tick);
}

void SimulatedMusicServices::PlayMusic(std::string_view music) {
  player_.PlayMusic(music);
  request_return_ticks_.push_back(output_.now_ticks());
}

void SimulatedMusicServices::SleepSeconds(std::int32_t seconds) {
  const std::int64_t start = output_.now_ticks();
  const std::int64_t start_counts = start * kPitCountsPerMusicTick;
  const std::int64_t deadline_counts = PauseDeadlineCounts(start_counts, seconds);
  std::int64_t end = deadline_counts / kPitCountsPerMusicTick;
  for (std::int64_t key : key_ticks_) {
    if (key > start && key < end) end = key;
  }
  output_.AdvanceTo(end);
  pause_end_ticks_.push_back(output_.now_ticks());
}

void SimulatedMusicServices::EndProgram() {
  output_.StopSound();
  end_tick_ = output_.now_ticks();
}

MusicTimeline SimulatedMusicServices::timeline() const {
  return MusicTimeline{request_return_ticks_, output_.entry_starts(), pause_end_ticks_, end_tick_};
}

MusicTimeline SimulateMusic(std::span<const std::string_view> strings) {
  SimulatedMusicServices services;
  for (std::string_view music : strings) services.PlayMusic(music);
  return services.timeline();
}

}  // namespace dawn
