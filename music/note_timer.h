#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "music/clock.h"
#include "music/delay_locked_loop.h"
#include "music/mml.h"
#include "music/note_queue.h"
#include "music/ring.h"
#include "music/square_synth.h"

namespace dawn {

// One queue entry as it started to sound.
struct EntryStart {
  std::int64_t tick = 0;
  NoteEntry entry;
  friend bool operator==(const EntryStart&, const EntryStart&) = default;
};

// The music timer: the background note queue, the lock that makes adding and
// taking exclude each other, and the condition the show's thread waits on.
// One time source drives it at a time:
// - the clock (steady or simulated): each entry ends at its tick on the clock
//   and the next is taken then, by whoever looks next; no thread of its own;
// - a sound device: its callback takes entries at the exact sample of their
//   tick and synthesizes them. The show's thread sees a place freed only when
//   the entry taken is heard, so that pictures come on the audible beat.
// A device that goes away hands over to the clock at the tick it had reached.
class NoteTimer {
 public:
  explicit NoteTimer(Clock& clock) : clock_(clock) {}
  NoteTimer(const NoteTimer&) = delete;
  NoteTimer& operator=(const NoteTimer&) = delete;

  // The show's thread only.
  // Queues an entry. While the queue is full it starts playing (if off) and
  // waits for room. After StopSound it queues nothing.
  void Add(const NoteEntry& entry);
  // Starts playing if it is off and something is queued.
  void Start();
  // Waits until the queue has played out (and been heard).
  void WaitUntilPlayedOut();
  // True when Add would have to wait.
  bool Full();
  bool Playing();

  // Any thread.
  // Stops the tone at once, discards every queued entry, wakes any waiter.
  // On a device the tone stops at the music tick heard now, or at the next
  // sample it renders if it has rendered past that.
  void StopSound();
  // A signal is ending the process: as StopSound, and from now on the show's
  // thread waits for good wherever it waits, so that it draws nothing more.
  void Freeze();
  // Blocks the calling thread for good once frozen; else returns at once.
  void WaitForeverIfFrozen();
  // Wakes every waiter to look at the clock again (it went on after a stop).
  void Wake();

  // The sound device's side.
  // From now on the device's callback is the timer. `latency_samples`: how
  // long after its callback a sample is heard.
  void UseDevice(int sample_rate_hz, std::int64_t latency_samples);
  // The callback: renders `out` (the next samples of the stream) with `synth`.
  void Render(SquareSynth& synth, std::span<float> out);
  // While paused (the process is being stopped, or has just gone on) the
  // device's callback waits and the music stands still. On going on, the
  // next callback comes with the phase it had, as if the stop had not been.
  void PauseDevice(bool paused);
  // The callback's first step: returns once the device may go on.
  void WaitWhileDevicePaused();
  // The device has stopped: the clock takes over from the tick the device had
  // reached, as of its last callback. The device stays silent.
  void LoseDevice();
  bool device_lost();
  // The clock's time of the device's last callback (or of UseDevice).
  std::int64_t last_callback_counts();
  std::int64_t rendered_samples();

  // Simulation and tests (one thread): every entry taken from now on, with the
  // tick at which it started to sound, is added to `starts`.
  void RecordEntryStarts(std::vector<EntryStart>* starts) { starts_ = starts; }
  // The queue as of the clock's time now.
  const NoteQueue& QueueNow();

 private:
  enum class Source : std::uint8_t { kClock, kDevice };

  std::int64_t CountsOfTick(std::int64_t tick) const {
    return origin_counts_ + tick * kPitCountsPerMusicTick;
  }
  // Brings the queue up to now: the clock source takes every entry whose time
  // has come; the device source forgets the takes that have been heard.
  void CatchUpLocked();
  void TakeDueEntriesLocked();
  void ForgetHeardTakesLocked();
  // When the device's `sample` is heard, on the clock, in seconds.
  double HeardSecondsLocked(std::int64_t sample) const;
  std::int64_t NextHeardTakeCountsLocked() const;
  // Device source: the first tick it can still sound, the tick heard now or,
  // when it has rendered past that, the first tick it has not rendered.
  std::int64_t FirstPlayableTickLocked() const;
  void HoldWhileFrozenLocked(std::unique_lock<std::mutex>& lock);
  // Waits (lock held) for the next change: an entry ending on the clock, a
  // take being heard, or a signal.
  void WaitLocked(std::unique_lock<std::mutex>& lock);
  void StartLocked();
  void Taken(std::int64_t tick, const NoteEntry& entry);
  bool FullLocked();
  bool PlayedOutLocked();

  Clock& clock_;
  std::mutex mutex_;
  std::condition_variable changed_;
  NoteQueue queue_;
  bool stopped_ = false;
  bool frozen_ = false;
  std::uint64_t takes_ = 0;  // entries taken after one ended, as the show's thread has seen them
  Source source_ = Source::kClock;
  std::int64_t origin_counts_ = 0;  // the clock's time of tick 0 (clock source)

  // Device source.
  int sample_rate_hz_ = 0;
  std::int64_t latency_samples_ = 0;
  std::int64_t rendered_samples_ = 0;
  std::int64_t last_callback_counts_ = 0;
  bool lost_ = false;
  std::int64_t stop_sample_ = -1;  // a stop the device has not yet rendered up to
  bool device_paused_ = false;
  bool resuming_ = false;  // the first callback after a stop is still to come
  std::int64_t resume_phase_counts_ = 0;
  std::int64_t resume_at_counts_ = 0;
  static constexpr int kRateBeforeAnyDeviceHz = 48'000;  // UseDevice gives the device's
  DelayLockedLoop loop_{kRateBeforeAnyDeviceHz};
  // Samples at which entries were taken but not yet heard, oldest first. At
  // most one per place in the queue.
  Ring<std::int64_t, NoteQueue::kCapacity + 1> unheard_;

  std::vector<EntryStart>* starts_ = nullptr;
};

}  // namespace dawn
