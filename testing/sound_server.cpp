/*
 * Finds or starts a PulseAudio server for tests and records what a sink plays, with a clock that
 * relates sample numbers to steady time. FindPulseSink checks a server named by the environment,
 * while OwnSoundServer runs a script to start one and stops it again when destroyed.
 * MonitorRecording has a thread collect samples and arrival times from parec under a mutex. Stop
 * ends that thread and only then fits the clock, so the clock and lag figures have their final
 * values after Stop.
 */
#include "testing/sound_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace dawn::testing {
namespace {

using namespace std::chrono_literals;

// A file that cannot be opened reads as an empty string, so error messages built from it simply
// lack the detail.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The process id keeps test processes running side by side apart; within one process the path
// depends on the name alone. An empty TMPDIR counts as unset.
std::string TempFile(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/dawn_" +
         std::to_string(getpid()) + "_" + name;
}

}  // namespace

std::optional<PulseSink> FindPulseSink(std::string& why_not, const char* variable) {
  const char* sink = std::getenv(variable);
  const char* server = std::getenv("PULSE_SERVER");
  if (sink == nullptr || *sink == '\0' || server == nullptr || *server == '\0') {
    why_not = std::string("no private PulseAudio daemon: ") + variable +
              " and PULSE_SERVER are not set (test.sh starts one; by hand: eval "
              "\"$(scripts/pulse-daemon.sh start build-test/pulse)\")";
    return std::nullopt;
  }
  PulseSink found{server, sink};
  const std::string errors = TempFile("pactl.err");
  // Asks the server for its info first, so that a dead daemon and a missing sink give different
  // reasons. The command's errors go to a file, which has to be read into why_not before it is
  // removed.
  const auto info = RunCommand({"pactl", "--server=" + found.server, "info"}, 5s, errors);
  if (!info || !info->status.exited || info->status.exit_code != 0) {
    why_not = "the PulseAudio daemon at " + found.server + " does not answer (pactl info: " +
              (info ? ReadFile(errors) : std::string("could not run or timed out")) + ")";
    std::remove(errors.c_str());
    return std::nullopt;
  }
  std::remove(errors.c_str());
  const auto sinks =
      RunCommand({"pactl", "--server=" + found.server, "list", "short", "sinks"}, 5s);
  std::istringstream lines(sinks ? sinks->output : "");
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string index;
    std::string name;
    // The second field of each line is the sink's name, and it must match exactly. If the listing
    // could not be run there are no lines, and the sink is reported as missing.
    if (fields >> index >> name && name == found.name) return found;
  }
  why_not = "the PulseAudio daemon at " + found.server + " has no sink " + found.name;
  return std::nullopt;
}

std::optional<OwnSoundServer> OwnSoundServer::Start(const std::string& script,
                                                   const std::string& dir, std::string& why_not) {
  const std::string errors = TempFile("server.err");
  const auto run = RunCommand({script, "start", dir}, 60s, errors);
  if (!run || !run->status.exited || run->status.exit_code != 0) {
    why_not = script + " start " + dir + " failed: " + ReadFile(errors);
    std::remove(errors.c_str());
    return std::nullopt;
  }
  std::remove(errors.c_str());
  OwnSoundServer server;
  server.script_ = script;
  server.dir_ = dir;
  // Set before the output is parsed: if the exports turn out incomplete, the early return destroys
  // this object, and its destructor stops the server just started.
  server.running_ = true;
  // Lines of the form: export NAME='value'
  std::istringstream lines(run->output);
  std::string sink_name;
  std::string beside_name;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t equals = line.find('=');
    if (line.rfind("export ", 0) != 0 || equals == std::string::npos) continue;
    // "export " is 7 characters long. In export PULSE_SERVER='x' the equals sign is at 19, so the
    // name is the 12 characters from 7 on. Only the first equals sign splits, so the value may
    // contain more.
    const std::string name = line.substr(7, equals - 7);
    std::string value = line.substr(equals + 1);
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
      value = value.substr(1, value.size() - 2);
    }
    if (name == "DAWN_PULSE_SINK") {
      sink_name = value;
    } else if (name == "DAWN_PULSE_BESIDE_SINK") {
      beside_name = value;
    } else {
      // Both sinks live on the same server. The two sink names are kept out of environment_; every
      // other export goes into it, this one included.
      if (name == "PULSE_SERVER") server.sink_.server = server.beside_.server = value;
      server.environment_.emplace_back(name, value);
    }
  }
  server.sink_.name = sink_name;
  server.beside_.name = beside_name;
  // The second sink is optional: a missing name for it leaves beside_.name empty and is no
  // failure.
  if (server.sink_.server.empty() || sink_name.empty()) {
    why_not = script + " start " + dir + " exported no server or sink: " + run->output;
    return std::nullopt;
  }
  return server;
}

OwnSoundServer::OwnSoundServer(OwnSoundServer&& other) noexcept
    : script_(std::move(other.script_)),
      dir_(std::move(other.dir_)),
      running_(std::exchange(other.running_, false)),
      sink_(std::move(other.sink_)),
      beside_(std::move(other.beside_)),
      environment_(std::move(other.environment_)) {}

OwnSoundServer::~OwnSoundServer() { Stop(); }

bool OwnSoundServer::Stop() {
  if (!running_) return true;
  // Cleared before the script runs, so a failed stop is reported once and not tried again by the
  // destructor; later calls return true.
  running_ = false;
  const auto run = RunCommand({script_, "stop", dir_}, 30s);
  return run && run->status.exited && run->status.exit_code == 0;
}

MonitorRecording::MonitorRecording(const PulseSink& sink, int sample_rate_hz, int latency_ms)
    : sample_rate_hz_(sample_rate_hz),
      stderr_path_(TempFile("parec.err")),
      clock_{SteadyTime{}, 1.0 / sample_rate_hz} {
  ChildOptions parec;
  parec.argv = {"parec",
                "--server=" + sink.server,
                "--device=" + sink.monitor(),
                "--raw",
                "--format=float32le",
                "--channels=1",
                "--rate=" + std::to_string(sample_rate_hz),
                "--latency-msec=" + std::to_string(latency_ms),
                "--client-name=dawn-monitor"};
  parec.search = PathSearch::kYes;
  parec.in = Stream::Null();
  parec.out = Stream::Pipe();
  parec.err = Stream::File(stderr_path_);
  parec.signals = ChildSignals::kDefault;
  parec_ = ChildProcess::Start(parec);
  if (!parec_) throw std::runtime_error(std::string("cannot start parec: ") + std::strerror(errno));
  // Started last, as ReadLoop uses parec_ at once.
  reader_ = std::thread([this] { ReadLoop(); });
}

MonitorRecording::~MonitorRecording() {
  // Stop must come first: it ends parec and joins the thread that uses this object. The message
  // file stays until here so that ParecMessages can still be called after Stop.
  Stop();
  std::remove(stderr_path_.c_str());
}

void MonitorRecording::ReadLoop() {
  std::vector<char> buffer(1 << 16);
  std::size_t carried = 0;  // bytes of a sample cut in two by the pipe
  while (true) {
    const ssize_t got = read(parec_->stdout_fd(), buffer.data() + carried, buffer.size() - carried);
    // Taken right after the read and before the lock, so that waiting for the mutex does not count
    // as arrival delay.
    const SteadyTime arrival = std::chrono::steady_clock::now();
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    const std::size_t bytes = carried + static_cast<std::size_t>(got);
    const std::size_t whole = bytes / sizeof(float);
    {
      std::scoped_lock lock(mutex_);
      const std::size_t before = samples_.size();
      samples_.resize(before + whole);
      std::memcpy(samples_.data() + before, buffer.data(), whole * sizeof(float));
      // The count is cumulative, so the chunk's newest sample has index samples_so_far - 1. A read
      // that completes no sample adds no chunk.
      if (whole > 0) chunks_.push_back({arrival, samples_.size()});
    }
    carried = bytes - whole * sizeof(float);
    // Moves the cut sample's bytes to the front, where the next read continues it. With 10 bytes
    // in the buffer, 2 floats are stored and 2 bytes carried over.
    std::memmove(buffer.data(), buffer.data() + whole * sizeof(float), carried);
  }
  std::scoped_lock lock(mutex_);
  reader_done_ = true;
}

// Polls every 2 ms until at least one sample is there. Samples are checked before reader_done_, so
// a recording that has already ended still counts if it got any. A timeout of zero returns false
// without looking.
bool MonitorRecording::WaitForSamples(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::scoped_lock lock(mutex_);
      if (!samples_.empty()) return true;
      if (reader_done_) return false;
    }
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

void MonitorRecording::Stop() {
  if (stopped_) return;
  stopped_ = true;
  // With a deadline of now this only asks whether parec has already exited by itself, which must
  // be known before Terminate ends it.
  if (parec_->Wait(std::chrono::steady_clock::now())) {
    parec_ended_early_ = true;
  } else {
    parec_->Terminate(5s);
  }
  // The reader uses the pipe until its loop ends, so the join comes before the close. After it no
  // other thread touches the samples, and Analyze can read the chunks without the lock.
  reader_.join();
  parec_->CloseStdout();
  Analyze();
}

double SampleClock::SampleAt(SteadyTime time) const {
  return std::chrono::duration<double>(time - origin).count() / seconds_per_sample;
}

SteadyTime SampleClock::TimeOf(double sample) const {
  return origin + std::chrono::duration_cast<SteadyTime::duration>(
                      std::chrono::duration<double>(sample * seconds_per_sample));
}

// A sample cannot arrive before it was played, so each arrival minus the sample's nominal offset
// is an upper bound on the time of sample 0. At 48000 Hz, a chunk ending at sample 4800 that
// arrives 0.5 s after the first gives 0.5 - 0.1 = 0.4 s. Low bounds come from the least delayed
// chunks, so only the lowest in each second is used.
SampleClock FitSampleClock(std::span<const ChunkArrival> chunks, int sample_rate_hz) {
  const double rate = sample_rate_hz;
  if (chunks.empty()) return {SteadyTime{}, 1 / rate};
  // Each chunk's bound on the time of sample 0 at the nominal rate, in
  // seconds from the first chunk's arrival.
  const SteadyTime first_arrival = chunks.front().arrival;
  auto bound_of = [&](const ChunkArrival& chunk) {
    return std::chrono::duration<double>(chunk.arrival - first_arrival).count() -
           static_cast<double>(chunk.samples_so_far - 1) / rate;
  };
  // The lowest bound of every second of the recording, and the line through
  // them: a sink's sample clock can run a little off the steady clock (a
  // PulseAudio null sink counts its time in whole microseconds a block), and
  // over a minute that adds up to milliseconds.
  const auto window = static_cast<std::size_t>(sample_rate_hz);
  std::vector<std::pair<double, double>> lowest;  // (sample, bound); sample < 0: none yet
  for (const ChunkArrival& chunk : chunks) {
    // A count of zero has no newest sample, and subtracting 1 from it would wrap around.
    if (chunk.samples_so_far == 0) continue;
    const std::size_t w = (chunk.samples_so_far - 1) / window;
    // A chunk may skip whole seconds; those are filled with -1 and erased after the loop.
    if (lowest.size() <= w) lowest.resize(w + 1, {-1, 0});
    if (lowest[w].first < 0 || bound_of(chunk) < lowest[w].second) {
      lowest[w] = {static_cast<double>(chunk.samples_so_far - 1), bound_of(chunk)};
    }
  }
  std::erase_if(lowest, [](const auto& point) { return point.first < 0; });
  double slope = 0;
  double intercept = 0;
  if (chunks.back().samples_so_far >= 3 * window && lowest.size() >= 3) {
    double mean_x = 0;
    double mean_y = 0;
    for (const auto& [x, y] : lowest) {
      mean_x += x;
      mean_y += y;
    }
    mean_x /= static_cast<double>(lowest.size());
    mean_y /= static_cast<double>(lowest.size());
    double sxx = 0;
    double sxy = 0;
    for (const auto& [x, y] : lowest) {
      sxx += (x - mean_x) * (x - mean_x);
      sxy += (x - mean_x) * (y - mean_y);
    }
    // Least squares: the line passes through the mean of the points, so single bounds may lie
    // below it.
    slope = sxy / sxx;
    intercept = mean_y - slope * mean_x;
  } else {
    // Too short to tell a rate: the nominal one, under every bound.
    intercept = lowest.empty() ? 0 : lowest.front().second;
    for (const auto& point : lowest) intercept = std::min(intercept, point.second);
  }
  return {first_arrival + std::chrono::duration_cast<SteadyTime::duration>(
                              std::chrono::duration<double>(intercept)),
          1 / rate + slope};
}

void MonitorRecording::Analyze() {
  // With nothing recorded, the clock keeps its nominal rate and default origin from the
  // constructor.
  if (chunks_.empty()) return;
  clock_ = FitSampleClock(chunks_, sample_rate_hz_);
  std::vector<double> lags_ms;
  for (const ChunkArrival& chunk : chunks_) {
    const SteadyTime mapped = clock_.TimeOf(static_cast<double>(chunk.samples_so_far - 1));
    lags_ms.push_back(std::chrono::duration<double, std::milli>(chunk.arrival - mapped).count());
  }
  std::sort(lags_ms.begin(), lags_ms.end());
  // For an even number of chunks this is the upper of the two middle values: the third of four.
  median_lag_ms_ = lags_ms[lags_ms.size() / 2];
  lowest_lag_ms_ = lags_ms.front();
}

std::string MonitorRecording::ParecMessages() const { return ReadFile(stderr_path_); }

}  // namespace dawn::testing
