#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "music/clock.h"
#include "music/clock_source.h"
#include "music/device_source.h"
#include "music/mml.h"
#include "music/note_queue.h"
#include "music/square_synth.h"
#include "music/time_source.h"
#include "music/time_units.h"

namespace dawn {

// The music timer: the background note queue, the lock that makes adding and
// taking exclude each other, and the condition the show's thread waits on.
// One time source drives it at a time: the clock (ClockSource) or a sound
// device (DeviceSource). A device that goes away hands over to the clock at
// the tick it had reached.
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
  // Starts playing if it is off and something is queued, then waits until
  // the music's start is heard (at once without a device that plays ahead).
  void StartAndWaitUntilHeard();
  // True when Add would have to wait.
  bool Full();
  bool Playing();

  // Any thread.
  // Stops the tone at once, discards every queued entry, wakes any waiter.
  // On a device the tone stops at the music tick heard now, or at the next
  // sample it renders if it has rendered past that.
  void StopSound();
  // After StopSound, for the show played again (--loop): the timer takes
  // entries again, on the source it has, from where that source stands (a
  // device goes on with its stream). Frozen, it stays stopped.
  void Restart();
  // A signal is ending the process: as StopSound, and from now on the show's
  // thread waits for good wherever it waits, so that it draws nothing more.
  void Freeze();
  // Blocks the calling thread for good once frozen; else returns at once.
  void WaitForeverIfFrozen();
  // Wakes every waiter to look at the clock again (it went on after a stop).
  void Wake();

  // The sound device's side.
  // From now on the device's callback is the timer. `latency`: how long
  // after its callback a sample is heard.
  void UseDevice(SampleRate rate, Samples latency);
  // As UseDevice, for a device that says itself when its samples are heard:
  // `Observe` as often as it knows.
  void UseTimedDevice(SampleRate rate);
  // The device's sample `heard` was heard at the clock's `time`.
  void Observe(Samples heard, ShowTime time);
  // The callback: renders `out` (the next samples of the stream) with `synth`.
  void Render(SquareSynth& synth, std::span<float> out);
  // While paused (the process is being stopped, or has just gone on) the
  // device's callback waits and the music stands still. On going on, the
  // next callback comes with the phase it had, as if the stop had not been.
  void PauseDevice(bool paused);
  // The callback's first step: returns once the device may go on.
  void WaitWhileDevicePaused();
  // The device has stopped: the clock takes over at the pace the device was
  // heard (before it was, from the tick it had reached as of its last
  // callback). The device stays silent.
  void LoseDevice();
  bool device_lost();
  // The clock's time of the device's last callback (or of UseDevice).
  ShowTime last_callback();
  Samples rendered_samples();

  // Simulation and tests (one thread): every entry taken from now on, with the
  // tick at which it started to sound, is added to `starts`.
  void RecordEntryStarts(std::vector<EntryStart>* starts) { starts_ = starts; }
  // The queue as of the clock's time now.
  const NoteQueue& QueueNow();

 private:
  // Brings the queue up to now, as the source says.
  void CatchUpLocked();
  void HoldWhileFrozenLocked(std::unique_lock<std::mutex>& lock);
  // Waits (lock held) for the next change: an entry ending on the clock, a
  // take being heard, or a signal.
  void WaitLocked(std::unique_lock<std::mutex>& lock);
  void StartLocked();
  bool FullLocked();
  bool PlayedOutLocked();
  bool OnDeviceLocked() const { return source_ == &device_; }

  Clock& clock_;
  std::mutex mutex_;
  std::condition_variable changed_;
  NoteQueue queue_;
  bool stopped_ = false;
  bool frozen_ = false;
  std::uint64_t takes_ =
      0;  // places freed after an entry ended, as the show's thread has seen them
  ClockSource clock_source_{clock_};
  DeviceSource device_{clock_};
  TimeSource* source_ = &clock_source_;
  bool lost_ = false;
  std::vector<EntryStart>* starts_ = nullptr;
  std::optional<MusicTicks> start_tick_;  // of the music's last start
  bool waiting_for_start_ = false;         // the show's thread waits until it is heard
  std::vector<MusicTicks> lost_takes_;     // LoseDevice's, kept to spare allocations
};

}  // namespace dawn
