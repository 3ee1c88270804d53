/*
 * Turns a presented show and its samples into a video of constant frame rate. VideoFile walks the
 * frames in order, giving the encoder first the sound of each frame and then its picture, which
 * VideoFrameAt finds from the due ticks. An encoder failure ends the walk with no file and the
 * reason in `error`.
 */
#include "app/video.h"

#include <algorithm>
#include <vector>

#include "host/video_encoder.h"
#include "screen/vga_presenter.h"

namespace dawn {
namespace {

// Whether picture `picture` is up by the moment of frame `frame`.
bool UpBy(const PresentedPicture& picture, std::int64_t frame) {
  return MusicTicks(picture.due_tick) <= VideoFrames(frame);
}

}  // namespace

std::int64_t VideoFrameCount(const PresentedShow& show) {
  // Rounded up, so a show that ends partway through a frame still gets that frame.
  return std::chrono::ceil<VideoFrames>(std::chrono::microseconds(ShowEndMicroseconds(show.timeline)))
      .count();
}

VideoFrame VideoFrameAt(const PresentedShow& show, std::int64_t frame) {
  // The binary search needs the pictures in order of due tick. With due ticks 0, 100, 100 and 250,
  // a frame at tick 120 finds index 3 and so shows picture 2, the later of the two due together.
  const auto later = std::partition_point(
      show.pictures.begin(), show.pictures.end(),
      [&](const PresentedPicture& picture) { return UpBy(picture, frame); });
  const std::size_t picture =
      later == show.pictures.begin()
          ? 0
          : static_cast<std::size_t>(later - show.pictures.begin()) - 1;
  const TextScreen& screen = show.pictures[picture].screen;
  // The phase counts from the start of the video, not from the picture's due tick, so a new
  // picture does not restart it.
  return {picture, VisibleVgaPhase(screen, std::chrono::duration_cast<VgaTime>(VideoFrames(frame)))};
}

// Both ends are computed from frame 0, so rounding never adds up and each range ends where the
// next begins.
FrameSamples SamplesOfFrame(std::int64_t frame, SampleRate rate) {
  return {rate.SamplesIn(VideoFrames(frame)), rate.SamplesIn(VideoFrames(frame + 1))};
}

std::optional<std::string> VideoFile(const PresentedShow& show,
                                     std::span<const std::int16_t> samples, SampleRate rate,
                                     const Cp437Font& font,
                                     const std::function<void(const VideoProgress&)>& progress,
                                     std::string& error) {
  // VideoFrameAt indexes the pictures even when none is due yet, so it needs at least one.
  if (show.pictures.empty()) {
    error = "the show presented no picture";
    return std::nullopt;
  }
  const std::unique_ptr<VideoEncoder> encoder = VideoEncoder::Open(
      {.width = kVgaWidthPx,
       .height = kVgaHeightPx,
       .frames_per_second = kVideoFramesPerSecond,
       .sample_rate_hz = rate.hz()},
      error);
  if (!encoder) return std::nullopt;

  VgaPresenter presenter(font);
  std::optional<VideoFrame> drawn;
  const std::int64_t frame_count = VideoFrameCount(show);
  const auto sample_count = static_cast<std::int64_t>(samples.size());
  for (std::int64_t frame = 0; frame < frame_count; ++frame) {
    const FrameSamples sound = SamplesOfFrame(frame, rate);
    const std::int64_t first = std::min(sound.first.count(), sample_count);
    // The last frame takes all the samples left: with 1000 samples and a last range of 900 to 980,
    // it adds 900 to 1000.
    const std::int64_t end =
        frame + 1 == frame_count ? sample_count : std::min(sound.end.count(), sample_count);
    if (!encoder->AddSamples(samples.subspan(static_cast<std::size_t>(first),
                                             static_cast<std::size_t>(end - first)),
                             error)) {
      return std::nullopt;
    }
    const VideoFrame content = VideoFrameAt(show, frame);
    // `drawn` starts empty and equals no frame, so the first one is always drawn.
    if (content == drawn) {
      if (!encoder->RepeatFrame(error)) return std::nullopt;
    } else {
      presenter.Draw(show.pictures[content.picture].screen, content.phase);
      if (!encoder->AddFrame(presenter.picture(), error)) return std::nullopt;
      drawn = content;
    }
    if (progress) progress({frame + 1, frame_count});
  }
  return encoder->Finish(error);
}

}  // namespace dawn
