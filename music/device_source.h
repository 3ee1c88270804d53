#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "music/clock.h"
#include "music/delay_locked_loop.h"
#include "music/note_queue.h"
#include "music/ring.h"
#include "music/square_synth.h"
#include "music/time_source.h"

namespace dawn {

// The buffer every host asks its sound device for. Pictures follow the heard
// beat whatever the buffer, so it is chosen for cost and for how soon Ctrl-C
// is heard: a callback every 21 ms at 48 kHz. (At 2048 frames the sound took
// up to 47 ms to stop; 4096 frames would cost least.)
inline constexpr Samples kHostBufferFrames{1024};

// The note timer's time source on a sound device: its callback takes entries
// at the exact sample of their tick and synthesizes them. It renders ahead of
// what is heard, so each take is kept as its sample until the delay-locked
// loop over the callback times says that sample is being heard; only then is
// the place free for the show's thread. That puts every picture on the
// audible beat, whatever the buffer size.
class DeviceSource final : public TimeSource {
 public:
  explicit DeviceSource(Clock& clock) : clock_(clock) {}

  // The stream's sample 0 is music tick 0, and it starts at `tick`.
  // `latency`: how long after its callback a sample is heard.
  void Begin(SampleRate rate, Samples latency, MusicTicks tick);
  // As Begin, for a device that tells when its samples are heard (Observe):
  // its callbacks' times say nothing of it.
  void BeginTimed(SampleRate rate, MusicTicks tick);
  // The device's own timing: its sample `heard` was heard at the clock's
  // `time`. True when that placed the stream afresh.
  bool Observe(Samples heard, ShowTime time);
  // When the device's `sample` is heard, on the clock; Clock::kNever while
  // that is not known yet.
  ShowTime HeardAt(Samples sample) const;

  std::uint64_t CatchUp(NoteQueue& queue, std::vector<EntryStart>* starts) override;
  ShowTime NextChange(const NoteQueue& queue) const override;
  // The tick heard now, or, where the device has rendered past it, the first
  // tick it has not rendered.
  std::int64_t StartTick() const override;
  std::size_t held_places() const override { return unheard_.size(); }
  // At the tick heard now; a device that has rendered past it (a live one
  // always has) stops at the next sample it renders.
  void Stop(NoteQueue& queue) override;

  // The callback, on the audio thread: notes its time (and, after a stop, a
  // phase that came back late); renders `out` from `queue` unless `silent`.
  // Returns how often it changed the queue.
  int Render(NoteQueue& queue, SquareSynth& synth, std::span<float> out, bool silent, bool stopped);
  // Ctrl-Z and fg: keeps the time until the next callback, so that it comes
  // as long after the resume.
  void Pause(bool paused);
  bool paused() const { return paused_; }
  // Going on after a stop, until the first callback: the clock's time it is due.
  bool resuming() const { return resuming_; }
  ShowTime resume_at() const { return resume_at_; }
  // Where the clock takes over from a device that has gone: music tick
  // `tick` falls at the clock's `time`; `held` are the ticks of the takes
  // not yet heard, which the clock frees at their times, and `never_heard`
  // the takes forgotten, freed at once.
  struct Handover {
    MusicTicks tick{0};
    ShowTime time{};
    std::uint64_t never_heard = 0;
  };
  // The device has gone: a pending stop discards the queue now. Once it has
  // been heard, the music goes on at the pace it had: from the tick heard now,
  // its takes freed when they would have been heard. Before that, from where
  // the stream had got to as of its last callback.
  Handover Lose(NoteQueue& queue, std::vector<MusicTicks>& held);
  SampleRate rate() const { return rate_; }

  ShowTime last_callback() const { return last_callback_; }
  Samples rendered_samples() const { return rendered_samples_; }

 private:
  static constexpr SampleRate kRateBeforeBegin{48'000};  // Begin gives the device's

  // When the device's `sample` is heard, on the clock.
  Seconds HeardTime(Samples sample) const;
  // The music tick being heard now (only while the loop is locked).
  std::int64_t HeardTick() const;

  Clock& clock_;
  bool timed_ = false;  // Observe places the stream, not the callbacks
  SampleRate rate_ = kRateBeforeBegin;
  Samples latency_;
  Samples rendered_samples_;
  ShowTime last_callback_{};
  bool paused_ = false;
  bool resuming_ = false;  // the first callback after a stop is still to come
  PitCounts resume_phase_{0};
  ShowTime resume_at_{};
  std::optional<Samples> stop_sample_;  // a stop the device has not yet rendered up to
  DelayLockedLoop loop_{kRateBeforeBegin};
  // Samples at which entries were taken but not yet heard, oldest first. At
  // most one per place in the queue.
  Ring<Samples, NoteQueue::kCapacity + 1> unheard_;
};

}  // namespace dawn
