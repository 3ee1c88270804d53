#include "host/pulse_output.h"

#include <algorithm>
#include <span>

#include "host/lost_device.h"
#include "host/silenced_stderr.h"

namespace dawn {
namespace {

// A server whose reports run ahead is read this often, on a timer of the
// show's own, so that the readings fall at every moment of its cycle
// (HeardFloor); each reading wakes the process twice.
constexpr auto kReadingInterval = std::chrono::milliseconds(97);
// Until HeardFloor has its fill of them (at the start, and after a stop).
constexpr auto kFirstReadingsInterval = std::chrono::milliseconds(11);
// Reports that lie no further apart than this are each as good as the
// lowest of them (PulseAudio's lie within a few samples).
constexpr Samples kExactScatter{24};
// The stream starts with this much silence (and plays once it has it), in
// which HeardFloor has its fill of readings before the first note is heard.
constexpr auto kLead = std::chrono::milliseconds(250);
// Until the music starts the stream holds only that lead, and looks this
// often: the rest of the buffer is the music's, not silence before it. The
// server asked for that rest at the start, and PulseAudio asks again only
// once the lead has run dry; the look writes the music's first piece before
// that, and ends with that write (the music starts with the stream: once a
// show).
constexpr auto kMusicPoll = std::chrono::milliseconds(2);
// As long without a write request, a playing stream counts as lost: the
// server asks for a piece about every half second while it plays.
constexpr auto kStallLimit = std::chrono::milliseconds(2000);
// How long a stop waits for the server to say it has corked the stream.
constexpr auto kCorkWait = std::chrono::milliseconds(200);

// 16-bit: each half-second piece is then one block of libpulse's pool, and
// the server says once when it is done with it (each such message is a
// wake-up too).
const pa_sample_spec kSpec{PA_SAMPLE_S16NE, static_cast<std::uint32_t>(PulseOutput::kRate.hz()), 1};
constexpr std::size_t kFrameBytes = sizeof(std::int16_t);

pa_usec_t Microseconds(std::chrono::milliseconds duration) {
  return static_cast<pa_usec_t>(duration.count()) * PA_USEC_PER_MSEC;
}

}  // namespace

std::unique_ptr<PulseOutput> PulseOutput::Open(NoteTimer& timer, Clock& clock) {
  std::unique_ptr<PulseOutput> output(new PulseOutput(timer, clock));
  SilencedStderr silenced;
  if (!output->Connect()) return nullptr;
  return output;
}

PulseOutput::~PulseOutput() { StopSound(); }

template <typename Done>
bool PulseOutput::WaitLocked(Done done, std::chrono::milliseconds timeout) {
  timed_out_ = false;
  pa_time_event* timer =
      pa_context_rttime_new(context_, pa_rtclock_now() + Microseconds(timeout), &OnTimeout, this);
  while (!done() && !timed_out_) pa_threaded_mainloop_wait(loop_);
  if (timer != nullptr) pa_threaded_mainloop_get_api(loop_)->time_free(timer);
  return done();
}

void PulseOutput::FinishLocked(pa_operation* operation, std::chrono::milliseconds timeout) {
  if (operation == nullptr) return;
  WaitLocked([&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, timeout);
  pa_operation_unref(operation);
}

bool PulseOutput::Connect() {
  loop_ = pa_threaded_mainloop_new();
  if (loop_ == nullptr) return false;
  pa_proplist* properties = pa_proplist_new();
  pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Dawn Over Ridgeway");
  pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "dawn-over-ridgeway");
  pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "game");
  context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Dawn Over Ridgeway",
                                          properties);
  pa_proplist_free(properties);
  if (context_ == nullptr) return false;
  pa_context_set_state_callback(context_, &OnContextState, this);
  if (pa_threaded_mainloop_start(loop_) < 0) return false;

  pa_threaded_mainloop_lock(loop_);
  const auto deadline = std::chrono::steady_clock::now() + kConnectTimeout;
  auto left = [&] {
    return std::max(std::chrono::milliseconds(1),
                    std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now()));
  };
  bool ready = pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
               WaitLocked(
                   [&] {
                     const pa_context_state_t state = pa_context_get_state(context_);
                     return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
                   },
                   left()) &&
               pa_context_get_state(context_) == PA_CONTEXT_READY;
  if (ready) {
    stream_ = pa_stream_new(context_, "Music", &kSpec, nullptr);
    ready = stream_ != nullptr;
  }
  if (ready) {
    pa_stream_set_state_callback(stream_, &OnStreamState, this);
    pa_stream_set_write_callback(stream_, &OnWrite, this);
    const Samples target = kRate.SamplesIn(kTargetBuffer);
    pa_buffer_attr buffer{};
    buffer.maxlength = static_cast<std::uint32_t>(-1);
    buffer.tlength = static_cast<std::uint32_t>(target.count() * kFrameBytes);
    buffer.prebuf = static_cast<std::uint32_t>(kRate.SamplesIn(kLead).count() * kFrameBytes);
    // The servers let themselves hold what the buffer has beyond two requests.
    buffer.minreq = static_cast<std::uint32_t>((target - kServerHold).count() / 2 * kFrameBytes);
    buffer.fragsize = static_cast<std::uint32_t>(-1);
    ready = pa_stream_connect_playback(stream_, nullptr, &buffer, PA_STREAM_NOFLAGS, nullptr,
                                       nullptr) >= 0 &&
            WaitLocked(
                [&] {
                  const pa_stream_state_t state = pa_stream_get_state(stream_);
                  return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
                },
                left()) &&
            pa_stream_get_state(stream_) == PA_STREAM_READY;
  }
  if (ready) {
    synth_.emplace(kRate.hz());
    rendered_.reserve(pa_context_get_tile_size(context_, &kSpec) / kFrameBytes);
    timer_.UseTimedDevice(kRate);
    first_sample_ = timer_.rendered_samples();
    attached_ = true;
    watch_ = pa_context_rttime_new(
        context_, pa_rtclock_now() + Microseconds(kFirstReadingsInterval), &OnWatch, this);
    music_poll_ = pa_context_rttime_new(context_, pa_rtclock_now() + Microseconds(kMusicPoll),
                                        &OnMusicPoll, this);
    RenderLocked(static_cast<std::size_t>(kRate.SamplesIn(kLead).count()) * kFrameBytes);
  }
  pa_threaded_mainloop_unlock(loop_);
  return ready;
}

void PulseOutput::ObserveLocked() {
  // The server's own report: when it made it, it was playing the sample at
  // its read index less what its sink still held.
  const pa_timing_info* info = pa_stream_get_timing_info(stream_);
  if (info == nullptr || info->read_index_corrupt != 0 || info->playing == 0) return;
  const std::int64_t read_frames = info->read_index / static_cast<std::int64_t>(kFrameBytes);
  const Samples heard =
      first_sample_ + Samples(read_frames) -
      kRate.SamplesIn(std::chrono::microseconds(static_cast<std::int64_t>(info->sink_usec)));
  timeval now{};
  pa_gettimeofday(&now);
  const pa_usec_t age =
      pa_timeval_cmp(&now, &info->timestamp) > 0 ? pa_timeval_diff(&now, &info->timestamp) : 0;
  const ShowTime at =
      clock_.Now() - FloorToPitCounts(std::chrono::microseconds(static_cast<std::int64_t>(age)));
  if (exact_) {
    timer_.Observe(heard, at);
    return;
  }
  timer_.Observe(floor_.Add(heard, Seconds(at.time_since_epoch())), at);
  if (floor_.full() && floor_.scatter() <= kExactScatter) {
    exact_ = true;
    ArmWatchLocked(kStallLimit);
  }
}

void PulseOutput::RequestTimingLocked() {
  if (pa_operation* timing = pa_stream_update_timing_info(stream_, &OnTiming, this)) {
    pa_operation_unref(timing);
  }
}

void PulseOutput::ArmWatchLocked(std::chrono::milliseconds after) {
  if (watch_ != nullptr)
    pa_context_rttime_restart(context_, watch_, pa_rtclock_now() + Microseconds(after));
}

void PulseOutput::WriteLocked(std::size_t bytes) {
  if (!attached_ || closing_ || lost_ || paused_ || recounting_) return;
  // Silence written before the music starts would hold its first note back.
  if (music_poll_ != nullptr) {
    if (!timer_.Playing()) return;
    pa_threaded_mainloop_get_api(loop_)->time_free(music_poll_);
    music_poll_ = nullptr;
  }
  RenderLocked(bytes);
  if (exact_) {
    RequestTimingLocked();
    ArmWatchLocked(kStallLimit);
  }
}

void PulseOutput::RenderLocked(std::size_t bytes) {
  while (bytes >= kFrameBytes) {
    void* data = nullptr;
    std::size_t piece = bytes;
    if (pa_stream_begin_write(stream_, &data, &piece) < 0 || data == nullptr) return;
    piece -= piece % kFrameBytes;
    if (piece == 0) {
      pa_stream_cancel_write(stream_);
      return;
    }
    rendered_.resize(piece / kFrameBytes);
    timer_.Render(*synth_, rendered_);
    std::transform(rendered_.begin(), rendered_.end(), static_cast<std::int16_t*>(data), ToPcm16);
    if (pa_stream_write(stream_, data, piece, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
    bytes -= piece;
  }
  if (writes_ < kCallsOfAStartedOutput) ++writes_;
}

void PulseOutput::LoseLocked() {
  if (lost_ || closing_ || !attached_) return;
  lost_ = true;
  timer_.LoseDevice();
  // Whatever the server still holds would come late: it stays silent.
  if (stream_ != nullptr && PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) {
    if (pa_operation* cork = pa_stream_cork(stream_, 1, nullptr, nullptr)) pa_operation_unref(cork);
  }
}

void PulseOutput::OnContextState(pa_context* context, void* user) {
  auto* self = static_cast<PulseOutput*>(user);
  if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) self->LoseLocked();
  pa_threaded_mainloop_signal(self->loop_, 0);
}

void PulseOutput::OnStreamState(pa_stream* stream, void* user) {
  auto* self = static_cast<PulseOutput*>(user);
  if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) self->LoseLocked();
  pa_threaded_mainloop_signal(self->loop_, 0);
}

void PulseOutput::OnWrite(pa_stream* /*stream*/, std::size_t bytes, void* user) {
  static_cast<PulseOutput*>(user)->WriteLocked(bytes);
}

void PulseOutput::OnTiming(pa_stream* /*stream*/, int success, void* user) {
  auto* self = static_cast<PulseOutput*>(user);
  if (success == 0 || !self->attached_ || self->closing_ || self->lost_ || self->paused_) return;
  if (self->recounting_) {
    self->RecountLocked();
    return;
  }
  self->ObserveLocked();
}

void PulseOutput::RecountLocked() {
  // The flush put the server's write index back to what it had played: the
  // next sample rendered goes there.
  const pa_timing_info* info = pa_stream_get_timing_info(stream_);
  if (info == nullptr || info->write_index_corrupt != 0) {
    RequestTimingLocked();
    return;
  }
  first_sample_ = timer_.rendered_samples() -
                  Samples(info->write_index / static_cast<std::int64_t>(kFrameBytes));
  recounting_ = false;
  const std::size_t writable = pa_stream_writable_size(stream_);
  if (writable != static_cast<std::size_t>(-1)) WriteLocked(writable);
}

void PulseOutput::OnWatch(pa_mainloop_api* /*api*/, pa_time_event* /*event*/,
                          const struct timeval* /*tv*/, void* user) {
  static_cast<PulseOutput*>(user)->WatchLocked();
}

void PulseOutput::WatchLocked() {
  ArmWatchLocked(exact_ ? kStallLimit : floor_.full() ? kReadingInterval : kFirstReadingsInterval);
  if (closing_ || lost_ || paused_) return;
  if (!exact_) RequestTimingLocked();
  // On the show's clock, which stands still while the process is stopped.
  if (SilentForTooLong(ToNanoseconds(clock_.Now() - timer_.last_callback()), writes_,
                       kStallLimit)) {
    LoseLocked();
  }
}

void PulseOutput::OnMusicPoll(pa_mainloop_api* api, pa_time_event* event,
                              const struct timeval* /*tv*/, void* user) {
  auto* self = static_cast<PulseOutput*>(user);
  if (self->lost_) {
    api->time_free(event);
    self->music_poll_ = nullptr;
    return;
  }
  pa_context_rttime_restart(self->context_, event, pa_rtclock_now() + Microseconds(kMusicPoll));
  const std::size_t writable = pa_stream_writable_size(self->stream_);
  if (writable != static_cast<std::size_t>(-1)) self->WriteLocked(writable);
}

void PulseOutput::OnTimeout(pa_mainloop_api* /*api*/, pa_time_event* /*event*/,
                            const struct timeval* /*tv*/, void* user) {
  auto* self = static_cast<PulseOutput*>(user);
  self->timed_out_ = true;
  pa_threaded_mainloop_signal(self->loop_, 0);
}

void PulseOutput::OnDone(pa_stream* /*stream*/, int /*success*/, void* user) {
  pa_threaded_mainloop_signal(static_cast<PulseOutput*>(user)->loop_, 0);
}

void PulseOutput::Pause() {
  std::scoped_lock serial(mutex_);
  if (loop_ == nullptr) return;
  pa_threaded_mainloop_lock(loop_);
  if (attached_ && !closing_ && !lost_ && !paused_) {
    paused_ = true;
    FinishLocked(pa_stream_cork(stream_, 1, &OnDone, this), kCorkWait);
  }
  pa_threaded_mainloop_unlock(loop_);
}

void PulseOutput::Resume() {
  std::scoped_lock serial(mutex_);
  if (loop_ == nullptr) return;
  pa_threaded_mainloop_lock(loop_);
  if (paused_) {
    paused_ = false;
    // The stream stood still: what it is, the first readings say again.
    floor_.Clear();
    exact_ = false;
    if (attached_ && !closing_ && !lost_) {
      ArmWatchLocked(kFirstReadingsInterval);
      if (pa_operation* uncork = pa_stream_cork(stream_, 0, nullptr, nullptr)) {
        pa_operation_unref(uncork);
      }
      const std::size_t writable = pa_stream_writable_size(stream_);
      if (writable != static_cast<std::size_t>(-1)) WriteLocked(writable);
    }
  }
  pa_threaded_mainloop_unlock(loop_);
}

void PulseOutput::Cut() {
  std::scoped_lock serial(mutex_);
  if (loop_ == nullptr) return;
  pa_threaded_mainloop_lock(loop_);
  if (attached_ && !closing_ && !lost_ && !paused_ && !recounting_ && music_poll_ == nullptr) {
    if (pa_operation* flush = pa_stream_flush(stream_, nullptr, nullptr)) {
      pa_operation_unref(flush);
    }
    recounting_ = true;
    // What the synth was sounding belonged to what was dropped: it would be
    // heard as a click of a tone, the fade of its end.
    synth_.emplace(kRate.hz());
    // The readings jump by what was dropped: they start afresh.
    floor_.Clear();
    exact_ = false;
    ArmWatchLocked(kFirstReadingsInterval);
    RequestTimingLocked();
  }
  pa_threaded_mainloop_unlock(loop_);
}

void PulseOutput::StopSound() {
  std::scoped_lock serial(mutex_);
  if (loop_ == nullptr) return;
  SilencedStderr silenced;
  pa_threaded_mainloop_lock(loop_);
  if (closing_) {
    pa_threaded_mainloop_unlock(loop_);
    return;
  }
  closing_ = true;
  if (stream_ != nullptr && PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) {
    // The server drops what it holds, and the sound stops at once.
    if (pa_operation* flush = pa_stream_flush(stream_, nullptr, nullptr)) {
      pa_operation_unref(flush);
    }
    FinishLocked(pa_stream_cork(stream_, 1, &OnDone, this), kCorkWait);
  }
  for (pa_time_event** event : {&watch_, &music_poll_}) {
    if (*event != nullptr) pa_threaded_mainloop_get_api(loop_)->time_free(*event);
    *event = nullptr;
  }
  if (stream_ != nullptr) {
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_latency_update_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }
  if (context_ != nullptr) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }
  pa_threaded_mainloop_unlock(loop_);
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
  loop_ = nullptr;
}

}  // namespace dawn
