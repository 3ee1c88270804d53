#include "app/simulated_show.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "music/square_synth.h"

namespace dawn {
namespace {

// Runs `wait`; a wait that could never end says which call it was.
template <typename Wait>
void Awaiting(const std::string& call, Wait wait) {
  try {
    wait();
  } catch (const std::logic_error& error) {
    throw std::logic_error(call + " waits for ever: " + error.what());
  }
}

// The tick EndProgram ran at, or, for a timeline that never got there, the
// end of the last entry.
MusicTicks EndTick(const MusicTimeline& timeline) {
  if (timeline.end_tick >= 0) return MusicTicks(timeline.end_tick);
  if (timeline.entry_starts.empty()) return MusicTicks(0);
  const EntryStart& last = timeline.entry_starts.back();
  return MusicTicks(last.tick + last.entry.duration_ticks);
}

}  // namespace

SimulatedShow::SimulatedShow(std::optional<SampleRate> sound)
    : services_(clock_, timer_, OutputHooks(*this, screen_, timer_)) {
  timer_.RecordEntryStarts(&entry_starts_);
  if (sound) device_.emplace(clock_, timer_, *sound);
}

void SimulatedShow::PlayMusic(std::string_view music) {
  music_.push_back(music);
  Awaiting("PlayMusic(\"" + std::string(music) + "\")", [&] { services_.PlayMusic(music); });
  request_return_ticks_.push_back(now_ticks());
}

void SimulatedShow::SleepSeconds(std::int32_t seconds) {
  Awaiting("SleepSeconds(" + std::to_string(seconds) + ")",
           [&] { services_.SleepSeconds(seconds); });
  pause_end_ticks_.push_back(now_ticks());
}

void SimulatedShow::EndProgram() {
  Awaiting("EndProgram()", [&] { services_.EndProgram(); });
}

void SimulatedShow::Present(const TextScreen& screen) {
  if (!pictures_.empty() && SameScreen(pictures_.back().screen, screen)) return;
  pictures_.push_back({screen, now_ticks()});
}

void SimulatedShow::End(const TextScreen& /*screen*/) { end_tick_ = now_ticks(); }

const std::vector<EntryStart>& SimulatedShow::entry_starts() {
  timer_.QueueNow();  // the entries taken up to now
  return entry_starts_;
}

MusicTimeline SimulatedShow::timeline() {
  return MusicTimeline{request_return_ticks_, entry_starts(), pause_end_ticks_, end_tick_};
}

PresentedShow SimulatedShow::presented() { return PresentedShow{pictures_, timeline(), music_}; }

const std::vector<float>& SimulatedShow::RenderUntil(Samples count) {
  if (!device_) throw std::logic_error("a simulated show without sound renders no samples");
  device_->RenderUntil(count);
  return device_->samples();
}

PresentedShow PresentShow() {
  SimulatedShow show;
  show.Run();
  return show.presented();
}

TextScreen OpeningPicture() { return PresentShow().pictures.front().screen; }

std::int64_t ShowEndMicroseconds(const MusicTimeline& timeline) {
  return (MicrosecondsOfTicks(EndTick(timeline)) + kSoundStop).count();
}

std::vector<std::int16_t> ShowSamples(SampleRate rate) {
  SimulatedShow show(rate);
  show.Run();
  // The synth's output lags its input: render that much further and drop as
  // much from the front, so that sample n is what sounds from tick time n.
  const Samples latency(SquareSynth::kLatencySamples);
  const Samples total = rate.SampleOf(EndTick(show.timeline())) + rate.SamplesIn(kSoundStop);
  const std::vector<float>& rendered = show.RenderUntil(total + latency);
  std::vector<std::int16_t> samples(static_cast<std::size_t>(total.count()));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = ToPcm16(rendered[i + static_cast<std::size_t>(latency.count())]);
  }
  return samples;
}

}  // namespace dawn
