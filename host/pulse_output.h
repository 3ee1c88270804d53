#pragma once

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "host/heard_floor.h"
#include "host/sound_device.h"
#include "music/clock.h"
#include "music/note_timer.h"
#include "music/square_synth.h"
#include "music/time_units.h"

namespace dawn {

// The show as a client of a sound server that speaks PulseAudio's protocol
// (PulseAudio itself, or PipeWire through pipewire-pulse), through libpulse on
// a thread of its own. The stream's write requests render from the note
// timer, and the server's own timing says when each sample is heard: the
// timer's loop follows those readings. The buffer is long, for a busy machine,
// and written in large pieces; a stop corks it at once, an end also flushes
// it. A server that goes away, or stops asking for samples, hands the timer
// over to the clock.
//
// What the client costs is its wake-ups. A server whose reports hold at any
// moment (PulseAudio's) is read once with each write request, two a second;
// one whose reports run up to a block ahead (PipeWire's) is read ten times a
// second, at moments of no pattern against its cycle (HeardFloor). Which one
// it is the first readings say, at the start and after each stop.
class PulseOutput final : public SoundDevice {
 public:
  static constexpr SampleRate kRate{48'000};
  // What the server keeps buffered for the stream: a second, so that the
  // server asks for a piece about twice a second. A stop or an end is heard
  // at once whatever the server holds (it corks, or flushes, the stream).
  static constexpr std::chrono::milliseconds kTargetBuffer{1000};
  // What the server itself may hold once it has taken samples from the
  // buffer: the sink's own latency at PulseAudio, the graph's quantum at
  // PipeWire (which plays what it has taken however the stream is corked,
  // and reports the stream a quantum ahead while it plays it: HeardFloor).
  // It asks for the rest of the buffer in two pieces, each of them a wake-up.
  static constexpr Samples kServerHold{512};
  // How long a server may take to answer and start the stream.
  static constexpr std::chrono::milliseconds kConnectTimeout{2000};

  // Connects to the server the environment names (PULSE_SERVER, else the
  // user's own), never starting one, and makes the stream `timer`'s time
  // source. Nothing libpulse prints while opening reaches fd 2. nullptr when
  // no server answers in time or the stream does not start.
  static std::unique_ptr<PulseOutput> Open(NoteTimer& timer, Clock& clock);

  ~PulseOutput() override;
  PulseOutput(const PulseOutput&) = delete;
  PulseOutput& operator=(const PulseOutput&) = delete;

  // Flushes the stream (the server drops what it holds) and corks it, then
  // disconnects. Thread-safe, idempotent.
  void StopSound() override;
  // Ctrl-Z: corks the stream, which the server stops at once, keeping what
  // is buffered; fg uncorks it, and it goes on where it was.
  void Pause() override;
  void Resume() override;
  // Flushes the stream, and once the server says where its buffer now
  // starts, goes on writing there.
  void Cut() override;

 private:
  PulseOutput(NoteTimer& timer, Clock& clock) : timer_(timer), clock_(clock) {}
  bool Connect();
  // With the loop's lock held: waits on it until `done` or `timeout`.
  template <typename Done>
  bool WaitLocked(Done done, std::chrono::milliseconds timeout);
  // Runs `operation` to its end or for at most `timeout`, lock held.
  void FinishLocked(pa_operation* operation, std::chrono::milliseconds timeout);
  // Renders and writes `bytes` of samples (what the server asks for).
  void WriteLocked(std::size_t bytes);
  void RenderLocked(std::size_t bytes);
  void LoseLocked();
  // The server's latest report of its timing, to the timer.
  void ObserveLocked();
  // After a flush: where the stream's samples now start.
  void RecountLocked();
  // Asks the server for its timing (OnTiming has the answer).
  void RequestTimingLocked();
  // The watch's next look, `after` from now.
  void ArmWatchLocked(std::chrono::milliseconds after);
  void WatchLocked();

  static void OnContextState(pa_context* context, void* user);
  static void OnStreamState(pa_stream* stream, void* user);
  static void OnWrite(pa_stream* stream, std::size_t bytes, void* user);
  static void OnTiming(pa_stream* stream, int success, void* user);
  static void OnWatch(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                      void* user);
  static void OnMusicPoll(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                          void* user);
  static void OnTimeout(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                        void* user);
  static void OnDone(pa_stream* stream, int success, void* user);

  NoteTimer& timer_;
  Clock& clock_;
  std::mutex mutex_;  // held through each of StopSound, Pause and Resume
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  pa_time_event* watch_ = nullptr;
  pa_time_event* music_poll_ = nullptr;  // until the music starts
  // The rest: the loop's thread's, or guarded by the loop's lock.
  std::optional<SquareSynth> synth_;
  std::vector<float> rendered_;  // what is being written, before it is 16-bit
  Samples first_sample_;  // the device's, of the stream's first byte
  bool attached_ = false;  // the timer runs on this stream
  bool paused_ = false;
  bool closing_ = false;
  bool lost_ = false;
  bool timed_out_ = false;
  // The server's reports hold at any moment: one with each write will do.
  bool exact_ = false;
  // Flushed: first_sample_ waits for the server's write index.
  bool recounting_ = false;
  int writes_ = 0;  // counted up to a started stream's
  HeardFloor floor_{kRate};
};

}  // namespace dawn
