#pragma once

// The private PulseAudio daemon the tests and benchmarks play through
// (scripts/pulse-daemon.sh), and recordings of its null sink's monitor timed
// on the steady clock.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/child_process.h"

namespace dawn::testing {

// The private daemon's null sink, as the script exports it: PULSE_SERVER and
// DAWN_PULSE_SINK (its clients take PULSE_CLIENTCONFIG, no autospawn, from the
// environment themselves).
struct PulseSink {
  std::string server;
  std::string name;
  std::string monitor() const { return name + ".monitor"; }
};

// The sink when its daemon answers and has it; else nullopt and why not. Never
// a user's own daemon: without DAWN_PULSE_SINK there is no sink to play on.
// `variable`: the one naming the sink (scripts/pulse-daemon.sh also names a
// second sink, DAWN_PULSE_BESIDE_SINK, for what plays beside the show).
std::optional<PulseSink> FindPulseSink(std::string& why_not,
                                       const char* variable = "DAWN_PULSE_SINK");

// A sound server of a case's own, started by one of the scripts
// (scripts/pulse-daemon.sh: PulseAudio; scripts/pipewire-daemon.sh: PipeWire,
// WirePlumber and pipewire-pulse) with everything under `dir`, and stopped by
// the script, by the servers' pids, when it goes (or at Stop). Its clients
// reach it through `environment()`.
class OwnSoundServer {
 public:
  // nullopt, and why not, when the script fails or its server does not answer.
  static std::optional<OwnSoundServer> Start(const std::string& script, const std::string& dir,
                                             std::string& why_not);
  OwnSoundServer(OwnSoundServer&& other) noexcept;
  OwnSoundServer& operator=(OwnSoundServer&&) = delete;
  ~OwnSoundServer();

  // The servers go away (their pids are sent SIGTERM); false when the
  // script said otherwise. Idempotent.
  bool Stop();

  const PulseSink& sink() const { return sink_; }
  const PulseSink& beside_sink() const { return beside_; }
  // PULSE_SERVER and PULSE_CLIENTCONFIG (no autospawn), as the script exports them.
  const std::vector<std::pair<std::string, std::string>>& environment() const {
    return environment_;
  }

 private:
  OwnSoundServer() = default;

  std::string script_;
  std::string dir_;
  bool running_ = false;
  PulseSink sink_;
  PulseSink beside_;
  std::vector<std::pair<std::string, std::string>> environment_;
};

// When a chunk of a recording arrived, and how many samples had come with it
// and before it.
struct ChunkArrival {
  SteadyTime arrival{};
  std::size_t samples_so_far = 0;
};

// A recording on the steady clock: sample n was captured at
// origin + n * seconds_per_sample.
struct SampleClock {
  SteadyTime origin{};
  double seconds_per_sample = 0;

  double SampleAt(SteadyTime time) const;  // fractional
  SteadyTime TimeOf(double sample) const;
};

// A chunk's last sample was captured no later than the chunk arrived, so each
// chunk bounds the clock from above; the clock is the line through the lowest
// bound of each second of the recording (at least three seconds; a shorter one
// gets the nominal rate under all its bounds).
SampleClock FitSampleClock(std::span<const ChunkArrival> chunks, int sample_rate_hz);

// A sink's monitor recorded by parec (float, mono) from construction to Stop().
// A thread reads parec's output as it comes (parec asks for a small latency)
// and notes when each chunk arrived, which places the recording on the steady
// clock (FitSampleClock: a sink's sample clock need not keep exactly to it).
class MonitorRecording {
 public:
  // Throws std::runtime_error when parec cannot be started.
  MonitorRecording(const PulseSink& sink, int sample_rate_hz, int latency_ms = 4);
  ~MonitorRecording();
  MonitorRecording(const MonitorRecording&) = delete;
  MonitorRecording& operator=(const MonitorRecording&) = delete;

  // Whether samples have started to arrive within the timeout.
  bool WaitForSamples(std::chrono::milliseconds timeout);
  // Ends parec by its pid, reads what it still had, and waits for it.
  void Stop();

  // After Stop().
  const std::vector<float>& samples() const { return samples_; }
  int sample_rate_hz() const { return sample_rate_hz_; }
  // What parec said on stderr, and whether it ended on its own before Stop().
  std::string ParecMessages() const;
  bool parec_ended_early() const { return parec_ended_early_; }
  const SampleClock& clock() const { return clock_; }
  // The (fractional) sample captured at `time`.
  double SampleAt(SteadyTime time) const { return clock_.SampleAt(time); }
  // How much faster than the nominal rate the sink's samples came by the
  // steady clock, in parts per million.
  double fast_ppm() const { return (1 / (clock_.seconds_per_sample * sample_rate_hz_) - 1) * 1e6; }
  // How long after the map chunks arrived, in ms: the median and the least
  // (below zero where a chunk arrived before the line said its samples were captured).
  double median_arrival_lag_ms() const { return median_lag_ms_; }
  double lowest_arrival_lag_ms() const { return lowest_lag_ms_; }

 private:
  void ReadLoop();
  void Analyze();

  int sample_rate_hz_;
  std::optional<ChildProcess> parec_;
  std::string stderr_path_;
  std::thread reader_;
  bool stopped_ = false;
  bool parec_ended_early_ = false;

  mutable std::mutex mutex_;
  std::vector<float> samples_;        // guarded by mutex_ while the reader runs
  std::vector<ChunkArrival> chunks_;  // likewise
  bool reader_done_ = false;          // likewise

  SampleClock clock_;
  double median_lag_ms_ = 0;
  double lowest_lag_ms_ = 0;
};

}  // namespace dawn::testing
